#pragma once
// The rules of a refund at the till: a collected sale is taken back in part or in full, never
// more goods than it held (counting its earlier returns), never more money than it brought in,
// serial-numbered goods only under the serial numbers sold. The plan that passes is what the
// sales return (SB) stores: the sale's customer, warehouses and prices, the original number in
// 原始单号.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vanta::documents {

inline constexpr const char* kRefundKind = "SB";
inline constexpr const char* kRefundTypeName = "销售退货单";

// One line of the sale as stored.
struct SoldLine {
    std::int64_t goodsId = 0;
    std::string goodsName;
    std::int64_t warehouseId = 0;
    std::string warehouseName;
    std::string unit;
    double quantity = 0;
    double price = 0;
    double cost = 0;
    bool serialManaged = false;
};

struct SoldSerial {
    std::int64_t goodsId = 0;
    std::string serial;
};

// The sale a refund is asked for, as the server (online) or the local documents (offline) hold it.
struct SaleRecord {
    std::string number;
    std::string typeName;       // 单据类型
    bool collected = false;     // paid at a till (or stored on the server as a completed sale)
    std::int64_t customerId = -1;
    std::string customerName;
    std::int64_t salesmanId = 0;
    std::string salesmanName;
    std::int64_t keeperId = 0;
    std::string keeperName;
    double totalAmount = 0;     // 合计金额: the lines' amounts
    double received = 0;        // 实收金额: what the sale brought in (after discount and extra income)
    std::vector<SoldLine> lines;
    std::vector<SoldSerial> serials;
};

struct ReturnedQuantity {
    std::int64_t goodsId = 0;
    std::int64_t warehouseId = 0;
    double quantity = 0;
};

// A sales return already made against the sale.
struct EarlierReturn {
    std::string number;
    double refunded = 0; // its 实收金额
    std::vector<ReturnedQuantity> lines;
    std::vector<SoldSerial> serials;
};

// What the cashier marked on one line of the sale.
struct ReturnRequest {
    std::size_t line = 0; // index into SaleRecord::lines
    double quantity = 0;
    std::vector<std::string> serials;
};

struct RefundLine {
    SoldLine sold;       // goods, warehouse, unit, price and cost as sold
    double quantity = 0; // taken back
    double amount = 0;   // quantity x price, to the cent
};

struct RefundPlan {
    std::vector<RefundLine> lines;
    std::vector<SoldSerial> serials; // serial numbers taken back
    double goodsAmount = 0;          // sum of the lines' amounts
    double discount = 0;             // the sale's discount share of these lines
    double refund = 0;               // cash paid back: goodsAmount - discount
};

// A refund either has a plan or is refused with the message the cashier sees.
struct RefundCheck {
    std::optional<RefundPlan> plan;
    std::string refusal;
};

// Refusals of the sale itself, before any line is marked (not a sale, a return, not collected);
// nullopt when the sale may be refunded.
std::optional<std::string> refusalOfSale(const SaleRecord& sale);

// How much of each sale line may still be taken back: the quantity sold of its goods in its
// warehouse less the earlier returns of them, given to the sale's lines in order.
std::vector<double> returnableQuantities(const SaleRecord& sale, const std::vector<EarlierReturn>& earlier);

// What the sale may still pay back: its 实收金额 less the earlier returns' refunds.
double refundableAmount(const SaleRecord& sale, const std::vector<EarlierReturn>& earlier);

// Checks the marked lines and makes the plan. The refund is the lines' amounts less the sale's
// discount in the same proportion; a refund that takes the last goods back pays exactly what is
// left of what the sale brought in, so rounding never leaves or takes a cent.
RefundCheck planRefund(const SaleRecord& sale, const std::vector<EarlierReturn>& earlier,
                       const std::vector<ReturnRequest>& requests);

} // namespace vanta::documents
