#include "documents/pos/posrules.h"

#include "base/number.h"
#include "documents/linedatasets.h"
#include "session/session.h"


namespace vanta::documents {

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
