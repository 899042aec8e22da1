// The memory of answers in flight: waiting for room others give back, refusing when none will.
#include "answermemory.h"
#include "base/error.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using vanta::gateway::AnswerMemory;

TEST(GatewayAnswerMemory, AnAnswerWaitsForRoomAndIsRefusedWhenNoneWillCome)
{
    AnswerMemory pool(100);
    const auto soon = [] { return std::chrono::steady_clock::now() + 2s; };
    {
        AnswerMemory::Reservation a(pool), b(pool);
        a.grow(60, soon());
        // b waits until a gives its room back.
        std::thread release([&] {
            std::this_thread::sleep_for(100ms);
            a.shrink(0);
        });
        b.grow(90, soon());
        release.join();
        EXPECT_EQ(pool.inUse(), 90u);
        EXPECT_THROW(a.grow(101, soon()), vanta::Error); // never fits
    }
    EXPECT_EQ(pool.inUse(), 0u);
    // Two answers that hold room and both want more would wait for each other: the one holding
    // least is refused at once, and the other then gets its room.
    AnswerMemory::Reservation a(pool), b(pool);
    a.grow(45, soon());
    b.grow(40, soon());
    std::thread first([&] { a.grow(70, soon()); });
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(b.grow(70, soon()), AnswerMemory::GaveWay);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    b.shrink(0);
    first.join();
    EXPECT_EQ(a.held(), 70u);
    // The one that gave way waits until as much as it held is free again, or its deadline.
    EXPECT_FALSE(pool.waitForRoom(40, std::chrono::steady_clock::now() + 100ms));
    std::thread done([&] {
        std::this_thread::sleep_for(100ms);
        a.shrink(0);
    });
    EXPECT_TRUE(pool.waitForRoom(40, soon()));
    done.join();
}
