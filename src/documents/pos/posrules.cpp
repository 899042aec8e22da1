#include "documents/pos/posrules.h"

#include "base/number.h"
#include "session/session.h"

#include <cmath>

namespace vanta::documents {

void PosCashPlan::recompute(double totalAmount)
{
    net = totalAmount - discount + extra;
    cash = net - increase - decrease;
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
    change = std::round((cash - due) * 100) / 100;
    if (change == 0)
        change = 0; // no "-0"
}

bool CashCollection::collect(double cash, Session& session)
{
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
