// The failed-login throttle: free failures, answers held ever longer, pairs and addresses apart,
// one check at a time for a pair that keeps failing, and never a right password turned away.
#include "loginthrottle.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vanta::gateway::LoginPolicy;
using vanta::gateway::LoginThrottle;

TEST(GatewayLoginThrottle, FailuresOfAPairAreHeldEverLongerAndTheRightPasswordClearsThem)
{
    LoginPolicy policy;
    policy.freePerPair = 3;
    policy.freePerAddress = 100;
    policy.step = 1s;
    policy.maxDelay = 2s;
    LoginThrottle t(policy);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.failed("Demo", "10.0.0.1"), LoginThrottle::Clock::duration::zero());
    int failures = 0;
    EXPECT_EQ(t.failed("DEMO", "10.0.0.1", &failures), 1s);
    EXPECT_EQ(failures, 4);
    EXPECT_EQ(t.failed("demo", "10.0.0.1"), 2s);
    EXPECT_EQ(t.failed("demo", "10.0.0.1"), 2s); // at most maxDelay
    // The same name from another address is another pair; the right password clears the pair.
    EXPECT_EQ(t.failed("demo", "10.0.0.2"), LoginThrottle::Clock::duration::zero());
    t.succeeded("demo", "10.0.0.1");
    EXPECT_EQ(t.failed("demo", "10.0.0.1"), LoginThrottle::Clock::duration::zero());
}

TEST(GatewayLoginThrottle, AnAddressGuessingManyNamesHasItsFailuresHeld)
{
    LoginPolicy policy;
    policy.freePerPair = 100;
    policy.freePerAddress = 3;
    policy.step = 1s;
    LoginThrottle t(policy);
    for (int i = 0; i < 3; ++i)
        t.failed("user" + std::to_string(i), "10.0.0.9");
    EXPECT_EQ(t.failed("someone", "10.0.0.9"), 1s);
    EXPECT_EQ(t.failed("someone", "10.0.0.10"), LoginThrottle::Clock::duration::zero());
    // A new name from that address is still checked at once.
    EXPECT_TRUE(t.beginCheck("clerk", "10.0.0.9"));
    EXPECT_TRUE(t.beginCheck("clerk", "10.0.0.9"));
}

TEST(GatewayLoginThrottle, APairThatFailedHasOneCheckAtATimeOthersAreNotHeld)
{
    LoginThrottle t;
    // Without failures, as many at once as come (tills of one name behind one address).
    ASSERT_TRUE(t.beginCheck("demo", "10.0.0.1"));
    ASSERT_TRUE(t.beginCheck("demo", "10.0.0.1"));
    t.endCheck("demo", "10.0.0.1");
    t.endCheck("demo", "10.0.0.1");
    t.failed("demo", "10.0.0.1");
    ASSERT_TRUE(t.beginCheck("demo", "10.0.0.1"));
    EXPECT_FALSE(t.beginCheck("Demo", "10.0.0.1"));
    EXPECT_TRUE(t.beginCheck("demo", "10.0.0.2"));
    EXPECT_TRUE(t.beginCheck("clerk", "10.0.0.1"));
    t.endCheck("demo", "10.0.0.1");
    EXPECT_TRUE(t.beginCheck("demo", "10.0.0.1"));
}
