// Upper-case money words: the worked table, the 万 clean-up, and amounts off whole fen.
#include "base/error.h"
#include "printing/moneywords.h"

#include <gtest/gtest.h>

using vanta::MoneyToUpper;

TEST(MoneyToUpper, WritesEveryWorkedAmount)
{
    struct Case { double amount; const char* words; };
    const Case cases[] = {
        {0, "整"},
        {0.07, "柒分"},
        {0.5, "伍角整"},
        {0.1 + 0.2, "叁角整"},
        {1, "壹元整"},
        {10.05, "壹拾元零伍分"},
        {10.5, "壹拾元零伍角整"},
        {12.34, "壹拾贰元叁角肆分"},
        {100, "壹佰元整"},
        {101, "壹佰零壹元整"},
        {1000.5, "壹仟元零伍角整"},
        {1005, "壹仟零伍元整"},
        {1010, "壹仟零壹拾元整"},
        {10000, "壹万元整"},
        {100000.07, "壹拾万元零柒分"},
        {20000000, "贰仟万元整"},
        {100000000, "壹亿元整"},
        {100010000, "壹亿零壹万元整"},
        {123456789.12, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
        {1000000001, "壹拾亿零壹元整"},
        {200000000000, "贰仟亿元整"},
        // The stray 万 after 亿 goes when positions 10 to 7 are all zero.
        {10000000000, "壹佰亿元整"},
        {999999999999.99, "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MoneyToUpper(c.amount), c.words) << "amount " << c.amount;
}

TEST(MoneyToUpper, RoundsToWholeFenAndSignsNegativeAmounts)
{
    struct Case { double amount; const char* words; };
    const Case cases[] = {
        {12.345, "壹拾贰元叁角伍分"},   // quantity times price leaves fractions of a fen
        {2.004, "贰元整"},
        {0.996, "壹元整"},
        {1.005, "壹元零壹分"},        // 100.5 fen after the 15-digit writing rounds up
        {-97, "负玖拾柒元整"},        // a return
        {-0.5, "负伍角整"},
        {-0.004, "整"},               // rounds to nothing: no sign word
        {1e-9, "整"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MoneyToUpper(c.amount), c.words) << "amount " << c.amount;
}

TEST(MoneyToUpper, RefusesAmountsWithoutUnitWords)
{
    EXPECT_THROW(MoneyToUpper(1e12), vanta::Error);
    EXPECT_THROW(MoneyToUpper(-1e12), vanta::Error);
    EXPECT_THROW(MoneyToUpper(std::numeric_limits<double>::quiet_NaN()), vanta::Error);
    EXPECT_THROW(MoneyToUpper(std::numeric_limits<double>::infinity()), vanta::Error);
}
