#pragma once
// The figures of a cashier's shift, worked out from the documents the cashier made on this till
// during the shift: collected POS sales, sales returns (refunds), receipts and payments. Every
// amount is kept in whole cents, so the figures add up to the cent whatever the documents hold.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vanta::shift {

// Money in whole cents.
using Cents = std::int64_t;

// An amount as stored (yuan) in whole cents, half a cent away from zero.
Cents centsOf(double yuan);
// "1234.50", "-10.00": two decimals, no grouping.
std::string formatCents(Cents cents);
// Reads "12.3", "-10", "0.05" (at most two decimals, no grouping) into cents; nullopt otherwise.
std::optional<Cents> parseCents(const std::string& text);

enum class DocKind { Sale, Refund, Receipt, Payment };

// One document of the shift with the amounts the figures take from it (yuan, as stored).
struct ShiftDocument {
    std::string number;
    DocKind kind = DocKind::Sale;
    bool fromServer = false; // the amounts are the server's copy rather than the local draft's
    double gross = 0;        // 合计金额: the lines' total
    double discount = 0;     // 优惠金额
    double extra = 0;        // 附加费用
    double amount = 0;       // 实收金额 of a goods document, 收款金额 of a money document
    double cash = 0;         // 现金: the cash part of a sale or refund
    double onAccount = 0;    // 应收: put on the customer's account (增往来)
    double fromDeposit = 0;  // 应付: taken from the customer's deposit (减定金)
};

struct ShiftFigures {
    int sales = 0;
    int refunds = 0;
    int receipts = 0;
    int payments = 0;
    Cents grossSales = 0;
    Cents discounts = 0;
    Cents extraIncome = 0;
    Cents refundAmount = 0;
    Cents receiptAmount = 0;
    Cents paymentAmount = 0;
    Cents cashIn = 0;  // cash parts of sales and receipts
    Cents cashOut = 0; // cash parts of refunds and payments
    Cents onAccount = 0;
    Cents fromDeposit = 0;
    Cents openingFloat = 0;
    Cents expectedCash = 0; // float + cash in - cash out
    int serverDocuments = 0;
    int localDocuments = 0;
};

// The local drafts with the server's copies put in their place: a server row replaces the draft
// of the same number, and every number counts once (a draft listed twice, or a sale that was
// uploaded and is also on the server, is one document). Order: the drafts' order.
std::vector<ShiftDocument> mergeDocuments(const std::vector<ShiftDocument>& local,
                                          const std::vector<ShiftDocument>& server);

// Sums the documents (each amount rounded to cents first, so the figures are sums of what the
// documents show) and works out the cash that should be in the drawer.
ShiftFigures computeFigures(const std::vector<ShiftDocument>& documents, Cents openingFloat);

// The counted cash: pieces per denomination, or one sum typed instead.
inline constexpr std::array<Cents, 8> kDenominations = {10000, 5000, 2000, 1000, 500, 100, 50, 10};
// Captions of the denominations as the till shows them: 100 … 0.1 (元).
const std::array<const char*, 8>& denominationCaptions();

struct CashCount {
    std::array<int, 8> pieces{};  // in the order of kDenominations
    std::optional<Cents> total;   // typed as one sum; wins over the pieces
    Cents cents() const;
    // "100×3 50×1 0.1×4" for the record; empty when counted as one sum or nothing counted.
    std::string describe() const;
};

} // namespace vanta::shift
