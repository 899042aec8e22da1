/*
 * Keeps the settlement parts in step, every value rounded to cents: recompute sets the amount to
 * collect from the line total and lets the follower part take the rest, the leave handlers let one
 * part take what a typed part leaves, and refusal checks the result.
 */
#include "documents/cashplan.h"

#include "documents/linedatasets.h"

namespace vanta::documents {

void CashPlan::recompute(double totalAmount)
{
    net = roundCents(totalAmount - discount + extra);
    // Example: net 100, increase 30, decrease 10 with Follower::Cash gives cash 60; with
    // Follower::Increase and cash 60 it gives increase 30.
    if (follower == Follower::Cash)
        cash = roundCents(net - increase - decrease);
    else
        increase = roundCents(net - cash - decrease);
}

void CashPlan::increaseLeft() { decrease = roundCents(net - cash - increase); }

void CashPlan::decreaseLeft() { increase = roundCents(net - cash - decrease); }

void CashPlan::cashLeft() { increase = roundCents(net - cash - decrease); }

std::optional<std::string> CashPlan::refusal(double totalAmount) const
{
    if (roundCents(totalAmount - discount + extra) < 0)
        return std::string(kDueBelowZero);
    if (cash < 0)
        return std::string(kCashBelowZero);
    return std::nullopt;
}

// Zero cash gives account 0 even when an account is chosen.
std::int64_t accountAfterCash(double cash, std::int64_t current, std::int64_t configured, std::int64_t fallback)
{
    if (cash == 0)
        return 0;
    if (current > 0)
        return current;
    return configured != 0 ? configured : fallback;
}

} // namespace vanta::documents
