// The failed-login throttle: free failures, ever later slots, the cap on waiting, names apart.
#include "loginthrottle.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vanta::gateway::LoginPolicy;
using vanta::gateway::LoginThrottle;

TEST(GatewayLoginThrottle, SlotsGrowPastTheFreeFailuresAndTheRightPasswordClearsThem)
{
    LoginPolicy policy;
    policy.freePerUser = 3;
    policy.freePerAddress = 100;
    policy.step = 1s;
    policy.maxDelay = 2s;
    policy.maxWait = 4s;
    LoginThrottle t(policy);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(t.admit("Demo", "10.0.0.1"), LoginThrottle::Clock::duration::zero());
        t.failed("Demo", "10.0.0.1");
    }
    // The fourth attempt is the first past the free ones: it goes now, the next waits a step.
    EXPECT_EQ(t.admit("demo", "10.0.0.2"), LoginThrottle::Clock::duration::zero());
    t.failed("demo", "10.0.0.2");
    auto second = t.admit("DEMO", "10.0.0.3");
    ASSERT_TRUE(second);
    EXPECT_GT(*second, 900ms);
    // Parallel attempts queue up behind each other until the queue is longer than allowed.
    auto third = t.admit("demo", "10.0.0.4");
    ASSERT_TRUE(third);
    EXPECT_GT(*third, *second + 900ms);
    EXPECT_FALSE(t.admit("demo", "10.0.0.5"));
    // Another name is not held back; the right password clears the name's failures.
    EXPECT_EQ(t.admit("clerk", "10.0.0.1"), LoginThrottle::Clock::duration::zero());
    t.succeeded("demo");
    EXPECT_EQ(t.admit("demo", "10.0.0.1"), LoginThrottle::Clock::duration::zero());
}

TEST(GatewayLoginThrottle, AnAddressGuessingManyNamesIsHeldBack)
{
    LoginPolicy policy;
    policy.freePerUser = 100;
    policy.freePerAddress = 3;
    policy.step = 1s;
    LoginThrottle t(policy);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(t.admit("user" + std::to_string(i), "10.0.0.9"));
        t.failed("user" + std::to_string(i), "10.0.0.9");
    }
    auto wait = t.admit("someone", "10.0.0.9");
    ASSERT_TRUE(wait);
    EXPECT_GT(*wait, 900ms);
    EXPECT_EQ(t.admit("someone", "10.0.0.10"), LoginThrottle::Clock::duration::zero());
}
