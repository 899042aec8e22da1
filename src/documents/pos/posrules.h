#pragma once
// The POS sale window's own rules: the cash plan where the cash part follows the amount to
// collect, the cash collection (change, cash received, change given), the cash keys of the
// collection dialog.
#include <cstdint>
#include <optional>
#include <string>

namespace vanta {
class Session;
}

namespace vanta::documents {

inline constexpr const char* kPosTypeName = "销售单";
inline constexpr const char* kPosKind = "SO";
inline constexpr const char* kCashShort = "实收现金小于应收现金！";
inline constexpr const char* kDueBelowZero = "优惠不能超过商品金额与附加收入之和：收款金额不能小于 0。";
inline constexpr const char* kCashBelowZero = "现金款不能小于 0：增往来与减定金之和不能超过收款金额。";
inline constexpr const char* kSaleCollectedView = "此销售单已收款，只能查看和打印。";
// The largest quantity one POS line takes (exclusive); a quantity is always above 0.
inline constexpr double kPosQuantityLimit = 100000;
inline constexpr const char* kPosQuantityRange = "数量必须大于 0 且小于 100000。";
// The highest unit price a POS line takes (exclusive); a price is never below 0.
inline constexpr double kPosPriceLimit = 10000000;
inline constexpr const char* kPosPriceRange = "单价必须在 0 到 9999999.99 之间。";

// NE_Del, NE_Add, NE_Money and the settlement plan NEMoney / NEAdd / NEDel of the POS window.
struct PosCashPlan {
    double discount = 0; // NE_Del
    double extra = 0;    // NE_Add
    double net = 0;      // NE_Money: amount to collect
    double cash = 0;     // NEMoney: cash part
    double increase = 0; // NEAdd: added to the customer's account
    double decrease = 0; // NEDel: taken from the customer's deposit

    // Totals changed, or NE_Del / NE_Add / NE_Money left: the amount to collect follows the
    // line total and the cash part follows the amount to collect. Every part in whole cents.
    void recompute(double totalAmount);
    // Leaving NEAdd: the deposit part takes the rest.
    void increaseLeft();
    // Leaving NEDel: the account part takes the rest.
    void decreaseLeft();
    // Leaving NEMoney: the account part takes the rest.
    void cashLeft();
    // Why the plan cannot stand for a line total: an amount to collect below 0 (a discount
    // larger than the goods and the extra income) or a cash part below 0. nullopt when it can.
    std::optional<std::string> refusal(double totalAmount) const;
};

// The account after NEMoney was left: none (0) without cash; the chosen one when there is one;
// else "POS收款账号" when it is not 0, else the account list's current row.
std::int64_t posAccountAfterCash(double cash, std::int64_t current, std::int64_t posAccount,
                                 std::int64_t listAccount);

// The collection dialog's state: the due amount set by the caller, the change last worked out
// and whether the dialog closed by collecting.
struct CashCollection {
    double due = 0;
    double change = 0;
    bool collected = false;

    // Cash minus due, in whole cents, so that exact cash never falls short by a rounding rest.
    void computeChange(double cash);
    // When the cash covers the due amount: keeps cash received and change given (whole cents) in
    // the session, sets the collected flag and returns true. Otherwise records nothing and
    // returns false (the dialog warns kCashShort); a due amount below 0 is never collected.
    bool collect(double cash, Session& session);
};

// The number the cash field's text reads as; 0 for text that is not a number.
double cashValue(const std::string& text);
// The text a cash key puts into the field: the value with two decimals ("10.00").
std::string cashText(double value);

} // namespace vanta::documents
