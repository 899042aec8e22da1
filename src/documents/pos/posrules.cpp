#include "documents/pos/posrules.h"

#include "base/number.h"
#include "documents/linedatasets.h"
#include "session/session.h"


namespace vanta::documents {

void PosCashPlan::recompute(double totalAmount)
{
    net = roundCents(totalAmount - discount + extra);
    cash = roundCents(net - increase - decrease);
}

void PosCashPlan::increaseLeft() { decrease = roundCents(net - cash - increase); }
void PosCashPlan::decreaseLeft() { increase = roundCents(net - cash - decrease); }
void PosCashPlan::cashLeft() { increase = roundCents(net - cash - decrease); }

std::optional<std::string> PosCashPlan::refusal(double totalAmount) const
{
    if (roundCents(totalAmount - discount + extra) < 0)
        return std::string(kDueBelowZero);
    if (cash < 0)
        return std::string(kCashBelowZero);
    return std::nullopt;
}

std::int64_t posAccountAfterCash(double cash, std::int64_t current, std::int64_t posAccount,
                                 std::int64_t listAccount)
{
    if (cash == 0)
        return 0;
    if (current != 0)
        return current;
    return posAccount != 0 ? posAccount : listAccount;
}

void CashCollection::computeChange(double cash)
{
    change = roundCents(roundCents(cash) - roundCents(due));
}

bool CashCollection::collect(double cash, Session& session)
{
    // A due amount below 0 would pay out cash on a sale that brings nothing in.
    if (roundCents(due) < 0)
        return false;
    cash = roundCents(cash);
    computeChange(cash);
    if (change < 0)
        return false;
    session.cashReceived = cash;
    session.changeGiven = change;
    collected = true;
    return true;
}

double cashValue(const std::string& text)
{
    double v = 0;
    return number::parse(text, v) ? v : 0;
}

std::string cashText(double value)
{
    return number::fixed(value, 2);
}

} // namespace vanta::documents
