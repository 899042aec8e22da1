// The POS window's cash plan, account default and the cash collection.
#include "documents/pos/posrules.h"
#include "session/session.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vanta;
using namespace vanta::documents;

TEST(CashPlanAtTheTill, CashFollowsTheAmountToCollectAndLeavingTheCashFillsTheAccount)
{
    CashPlan p(CashPlan::Follower::Cash);
    p.discount = 5;
    p.extra = 2;
    p.recompute(100);
    EXPECT_DOUBLE_EQ(p.net, 97);
    EXPECT_DOUBLE_EQ(p.cash, 97);
    p.cash = 60;
    p.cashLeft();
    EXPECT_DOUBLE_EQ(p.increase, 37);
    EXPECT_DOUBLE_EQ(p.decrease, 0);
    // A new line: the amount to collect grows, the cash part takes it, the account part stays.
    p.recompute(110);
    EXPECT_DOUBLE_EQ(p.net, 107);
    EXPECT_DOUBLE_EQ(p.cash, 70);
    EXPECT_DOUBLE_EQ(p.increase, 37);
    // The deposit part takes what the account part leaves, and the other way round.
    p.increase = 30;
    p.increaseLeft();
    EXPECT_DOUBLE_EQ(p.decrease, 7);
    p.decrease = 10;
    p.decreaseLeft();
    EXPECT_DOUBLE_EQ(p.increase, 27);
}

TEST(CashPlanAtTheTill, AccountAfterLeavingTheCash)
{
    struct Case {
        double cash;
        std::int64_t current, posAccount, list, expected;
    } cases[] = {
        {0, 4, 3, 9, 0},   // no cash: no account
        {10, 4, 3, 9, 4},  // chosen stays
        {10, 0, 3, 9, 3},  // POS收款账号
        {10, 0, 0, 9, 9},  // the list's row
    };
    for (const auto& c : cases)
        EXPECT_EQ(accountAfterCash(c.cash, c.current, c.posAccount, c.list), c.expected) << c.cash << c.current;
}

TEST(CashCollection, ChangeIsKeptOnlyWhenTheCashCovers)
{
    Session s;
    s.cashReceived = 1;
    s.changeGiven = 2;
    CashCollection c;
    c.due = 97;
    EXPECT_FALSE(c.collect(10, s));
    EXPECT_DOUBLE_EQ(c.change, -87);
    EXPECT_FALSE(c.collected);
    EXPECT_DOUBLE_EQ(s.cashReceived, 1);
    EXPECT_DOUBLE_EQ(s.changeGiven, 2);
    EXPECT_TRUE(c.collect(100, s));
    EXPECT_TRUE(c.collected);
    EXPECT_DOUBLE_EQ(s.cashReceived, 100);
    EXPECT_DOUBLE_EQ(s.changeGiven, 3);

    // Nothing due (all on account) collects with no change.
    CashCollection zero;
    EXPECT_TRUE(zero.collect(0, s));
    EXPECT_DOUBLE_EQ(s.changeGiven, 0);
}

TEST(CashCollection, ExactCashIsNeverShortByARoundingRest)
{
    Session s;
    CashCollection c;
    c.due = 0.1 + 0.2; // 0.30000000000000004 from the line arithmetic
    EXPECT_TRUE(c.collect(cashValue("0.30"), s));
    EXPECT_EQ(c.change, 0);
    EXPECT_FALSE(std::signbit(c.change));
}

TEST(CashCollection, CashFieldText)
{
    EXPECT_EQ(cashText(10), "10.00");
    EXPECT_DOUBLE_EQ(cashValue("10.00000"), 10);
    EXPECT_DOUBLE_EQ(cashValue("5000"), 5000);
    EXPECT_DOUBLE_EQ(cashValue(""), 0);
    EXPECT_DOUBLE_EQ(cashValue("abc"), 0);
}

// The till never pays out on a sale: the amount to collect and the cash part stay at 0 or above,
// and every part of the plan, the change and the cash received are whole cents.
TEST(CashPlanAtTheTill, NothingBelowZeroAndEverythingInWholeCents)
{
    struct Case {
        double total, discount, extra, increase, decrease;
        bool refused;
    } cases[] = {
        {7, 14, 0, 0, 0, true},   // discount larger than the goods
        {7, 9, 2, 0, 0, false},   // the extra income covers it: 0 to collect
        {7, 0, 0, 5, 3, true},    // account and deposit parts above the amount: cash below 0
        {7, 0, 0, 5, 2, false},
    };
    for (const auto& c : cases) {
        CashPlan p(CashPlan::Follower::Cash);
        p.discount = c.discount;
        p.extra = c.extra;
        p.increase = c.increase;
        p.decrease = c.decrease;
        p.recompute(c.total);
        EXPECT_EQ(p.refusal(c.total).has_value(), c.refused) << c.total << " " << c.discount;
    }
    CashPlan p(CashPlan::Follower::Cash);
    p.discount = 0.005;
    p.recompute(10.004);
    EXPECT_EQ(p.net, 10.0);
    EXPECT_EQ(p.cash, 10.0);

    Session s;
    CashCollection refund;
    refund.due = -7;
    EXPECT_FALSE(refund.collect(0, s)) << "a due amount below 0 is never paid out";
    EXPECT_FALSE(refund.collected);
    CashCollection c;
    c.due = 3329999.99667;
    EXPECT_TRUE(c.collect(3330000.004, s));
    EXPECT_EQ(s.cashReceived, 3330000.0);
    EXPECT_EQ(s.changeGiven, 0.0);
}
