#pragma once
// The memory that table query answers in flight may take together. An answer reserves room before
// it grows; past the ceiling it waits for others to finish (up to its deadline) or is refused, so
// no mix of statements grows the gateway beyond the ceiling. Answers that hold room and all wait
// for more would wait for each other: the one holding least gives way instead (GaveWay), so the
// others go on; it may wait for room (waitForRoom) and build its answer again.
#include "base/error.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vanta::gateway {

class AnswerMemory {
public:
    explicit AnswerMemory(std::size_t ceiling) : ceiling_(ceiling) {}
    std::size_t ceiling() const { return ceiling_; }

    // An answer gave its room back so that others holding room could go on.
    struct GaveWay : Error {
        using Error::Error;
    };
    // Waits until bytes would fit beside what others hold; false when the deadline, a stop or
    // gone() came first.
    bool waitForRoom(std::size_t bytes, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& gone = {});

    // The room of one answer, given back when it goes.
    class Reservation {
    public:
        explicit Reservation(AnswerMemory& pool) : pool_(pool) {}
        ~Reservation() { resize(0); }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        // Makes the reservation bytes in all, waiting for room until the deadline (or while
        // gone() says no); throws vanta::Error when there is none by then, or never can be, and
        // GaveWay when it had to give its room to others waiting for more.
        void grow(std::size_t bytes, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& gone = {});
        // Keeps only bytes (never waits).
        void shrink(std::size_t bytes)
        {
            if (bytes < held_)
                resize(bytes);
        }
        std::size_t held() const { return held_; }

    private:
        void resize(std::size_t bytes);
        AnswerMemory& pool_;
        std::size_t held_ = 0;
        bool victim_ = false; // to give up its room: all holders were waiting
    };

    std::size_t inUse() const
    {
        std::lock_guard lock(mutex_);
        return used_;
    }

private:
    const std::size_t ceiling_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t used_ = 0;
    int holders_ = 0;                     // reservations holding room
    std::vector<Reservation*> waiting_;   // of them, those waiting for more
};

} // namespace vanta::gateway
