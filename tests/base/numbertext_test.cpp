// Numbers as text: only decimal text parses, and fixed decimals write every digit of large values.
#include "base/number.h"

#include <gtest/gtest.h>

#include <string>

using namespace vanta;

TEST(NumberText, OnlyDecimalTextParses)
{
    struct Case { std::string text; bool accepted; double value; };
    const Case cases[] = {
        {"1e3", true, 1000},          {"-.5", true, -0.5},          {"7.", true, 7},
        {" +12.5\t", true, 12.5},     {"0x10", false, 0},           {"0x1p3", false, 0},
        {" \n5", false, 0},           {"5\n", false, 0},            {"infinity", false, 0},
        // Text after a NUL byte was once ignored, so "0" and any bytes behind it parsed as 0.
        {std::string("0\0\0\0\0\0\0\0\0", 9), false, 0}, {std::string("12\0x", 4), false, 0},
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(number::parse(c.text, v), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(NumberText, FixedDecimalsWriteEveryDigitOfLargeValues)
{
    // Values past 63 characters were cut to a wrong number.
    const std::string big = number::fixed(1e300, 2);
    EXPECT_EQ(big.size(), 301u + 3u);
    EXPECT_EQ(big.substr(big.size() - 3), ".00");
    for (double v : {1e300, -1e60, 1.2345678901234e80, -0.5e45}) {
        double back = 0;
        ASSERT_TRUE(number::parse(number::fixed(v, 2), back)) << v;
        EXPECT_EQ(back, v);
    }
}
