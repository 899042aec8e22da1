#pragma once
// The settlement of a goods document: the amount to collect after discount and extra income
// (NE_Money) and how it is paid, in cash (NEMoney), on the customer's account (NEAdd) and from the
// customer's deposit (NEDel); and the account the cash goes to. The goods editor and the POS
// window keep the same plan and differ only in which part follows the amount to collect.
#include <cstdint>
#include <optional>
#include <string>

namespace vanta::documents {

inline constexpr const char* kDueBelowZero = "优惠不能超过商品金额与附加收入之和：收款金额不能小于 0。";
inline constexpr const char* kCashBelowZero = "现金款不能小于 0：增往来与减定金之和不能超过收款金额。";

struct CashPlan {
    // The part that takes what the others leave when the amount to collect changes: the account
    // part in the goods editor (cash is what the customer says he pays now), the cash part at
    // the till (a sale is paid in cash unless the cashier says otherwise).
    enum class Follower { Increase, Cash };

    explicit CashPlan(Follower follower = Follower::Increase) : follower(follower) {}

    Follower follower;
    double discount = 0; // NE_Del
    double extra = 0;    // NE_Add
    double net = 0;      // NE_Money: amount to collect
    double cash = 0;     // NEMoney: cash part
    double increase = 0; // NEAdd: added to the customer's account
    double decrease = 0; // NEDel: taken from the customer's deposit

    // The line total, the discount or the extra income changed: the amount to collect follows
    // the line total and the follower part takes the rest. Every part in whole cents.
    void recompute(double totalAmount);
    // Leaving NEAdd: the deposit part takes the rest.
    void increaseLeft();
    // Leaving NEDel: the account part takes the rest.
    void decreaseLeft();
    // Leaving NEMoney: the account part takes the rest.
    void cashLeft();
    // Leaving the account with `account` chosen: true when the cash part is still to be typed
    // (an account but no cash).
    bool cashToEnter(std::int64_t account) const { return account > 0 && cash == 0; }
    // Why the plan cannot stand for a line total: an amount to collect below 0 (a discount
    // larger than the goods and the extra income) or a cash part below 0. nullopt when it can.
    std::optional<std::string> refusal(double totalAmount) const;
};

// The account after the cash field was left: none (0) without cash; the chosen one when there is
// one; else the configured collection account when it is not 0, else the fallback (the account
// list's current row).
std::int64_t accountAfterCash(double cash, std::int64_t current, std::int64_t configured, std::int64_t fallback);

} // namespace vanta::documents
