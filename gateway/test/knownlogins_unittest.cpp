// Logins remembered in memory: only the very password found right, for the same name from the same
// address, within the lifetime, is recognised; a forgotten or overflowing entry is checked anew.
#include "knownlogins.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vanta::gateway::KnownLogins;

TEST(GatewayKnownLogins, OnlyTheRightPasswordOfTheSameNameAndAddressIsRecognised)
{
    KnownLogins known(12h);
    const auto t0 = KnownLogins::Clock::now();
    known.remember("demo", "10.0.0.1", "demo123", {7, "$argon2id$hash"}, t0);
    struct Case {
        const char* user;
        const char* address;
        const char* password;
        bool recognised;
    } cases[] = {
        {"demo", "10.0.0.1", "demo123", true},
        {"demo", "10.0.0.1", "demo1234", false}, // another password
        {"demo", "10.0.0.1", "demo12", false},
        {"demo", "10.0.0.1", "", false},
        {"demo", "10.0.0.2", "demo123", false}, // another address
        {"Demo", "10.0.0.1", "demo123", false}, // the name as typed then
        {"demo10.0.0.1", "", "demo123", false}, // the fields do not run into each other
        {"boss", "10.0.0.1", "demo123", false},
    };
    for (const Case& c : cases) {
        auto hit = known.recognise(c.user, c.address, c.password, t0 + 1h);
        EXPECT_EQ(hit.has_value(), c.recognised) << c.user << "/" << c.address << "/" << c.password;
        if (hit) {
            EXPECT_EQ(hit->userId, 7);
            EXPECT_EQ(hit->storedHash, "$argon2id$hash");
        }
    }
}

TEST(GatewayKnownLogins, APasswordIsForgottenAfterItsLifetimeOrWhenToldOrCrowdedOut)
{
    KnownLogins known(12h, 2);
    const auto t0 = KnownLogins::Clock::now();
    known.remember("demo", "10.0.0.1", "demo123", {1, "h1"}, t0);
    EXPECT_TRUE(known.recognise("demo", "10.0.0.1", "demo123", t0 + 12h - 1s));
    EXPECT_FALSE(known.recognise("demo", "10.0.0.1", "demo123", t0 + 12h));
    EXPECT_FALSE(known.recognise("demo", "10.0.0.1", "demo123", t0)); // gone for good, not just late

    // A new right password replaces the old one.
    known.remember("demo", "10.0.0.1", "demo123", {1, "h1"}, t0);
    known.remember("demo", "10.0.0.1", "demo456", {1, "h2"}, t0 + 1s);
    EXPECT_FALSE(known.recognise("demo", "10.0.0.1", "demo123", t0 + 2s));
    EXPECT_EQ(known.recognise("demo", "10.0.0.1", "demo456", t0 + 2s)->storedHash, "h2");
    known.forget("demo", "10.0.0.1");
    EXPECT_FALSE(known.recognise("demo", "10.0.0.1", "demo456", t0 + 2s));

    // Past the capacity the oldest goes first.
    known.remember("a", "10.0.0.1", "pa", {2, "ha"}, t0);
    known.remember("b", "10.0.0.1", "pb", {3, "hb"}, t0 + 1s);
    known.remember("c", "10.0.0.1", "pc", {4, "hc"}, t0 + 2s);
    EXPECT_FALSE(known.recognise("a", "10.0.0.1", "pa", t0 + 3s));
    EXPECT_TRUE(known.recognise("b", "10.0.0.1", "pb", t0 + 3s));
    EXPECT_TRUE(known.recognise("c", "10.0.0.1", "pc", t0 + 3s));
}
