/*
 * Keeps the bytes held by answers under one ceiling, with all counts guarded by mutex_ and waiters
 * woken through freed_. waitForRoom only waits and reserves nothing. Reservation::grow raises one
 * reservation's total; while it already holds room it joins waiting_, so a state where every
 * holder waits is spotted and the least-holding waiter is told to give way. resize, behind shrink
 * and the destructor, sets the total and wakes waiters.
 */
#include "answermemory.h"

#include "base/error.h"
#include "storage.h"

#include <algorithm>

namespace vanta::gateway {
namespace {

constexpr const char* kBusy = "服务器繁忙（查询结果占用的内存已达上限），请稍后重试。";

} // namespace

bool AnswerMemory::waitForRoom(std::size_t bytes, std::chrono::steady_clock::time_point deadline,
                               const std::function<bool()>& gone)
{
    std::unique_lock lock(mutex_);
    while (used_ + bytes > ceiling_) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || Storage::stopping() || (gone && gone()))
            return false;
        // The 50 ms cap rechecks the deadline, a stop and gone() even when no room is freed.
        freed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
    return true;
}

void AnswerMemory::Reservation::grow(std::size_t bytes, std::chrono::steady_clock::time_point deadline,
                                     const std::function<bool()>& gone)
{
    if (bytes <= held_)
        return;
    // More than the whole ceiling can never fit, so it is refused at once instead of waiting out
    // the deadline.
    if (bytes > pool_.ceiling_)
        throw Error("查询结果所需内存超过服务器上限，请缩小查询范围。");
    std::unique_lock lock(pool_.mutex_);
    const bool holding = held_ > 0;
    if (holding)
        pool_.waiting_.push_back(this);
    auto leave = [&] {
        if (holding)
            pool_.waiting_.erase(std::find(pool_.waiting_.begin(), pool_.waiting_.end(), this));
        victim_ = false;
    };
    // Waits in short steps, so a stop or a client that left ends the wait too.
    while (pool_.used_ - held_ + bytes > pool_.ceiling_) {
        const auto now = std::chrono::steady_clock::now();
        // Every holder waiting: nobody would give room back. The one holding least gives up.
        if (!pool_.waiting_.empty() && static_cast<int>(pool_.waiting_.size()) >= pool_.holders_) {
            auto least = std::min_element(pool_.waiting_.begin(), pool_.waiting_.end(),
                                          [](const Reservation* a, const Reservation* b) { return a->held_ < b->held_; });
            (*least)->victim_ = true;
            pool_.freed_.notify_all();
        }
        // leave() removes this reservation from waiting_ before the throw, so waiting_ keeps no
        // pointer to one that stopped waiting; held_ is left as it was.
        if (victim_ || now >= deadline || Storage::stopping() || (gone && gone())) {
            const bool gaveWay = victim_;
            leave();
            if (gaveWay)
                throw GaveWay(kBusy);
            throw Error(kBusy);
        }
        pool_.freed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
    leave();
    pool_.holders_ += !holding;
    pool_.used_ += bytes - held_;
    held_ = bytes;
}

void AnswerMemory::Reservation::resize(std::size_t bytes)
{
    {
        std::lock_guard lock(pool_.mutex_);
        // The holder count changes only when crossing zero: 0 to 500 adds one, 500 to 0 takes one,
        // 500 to 200 changes nothing.
        pool_.holders_ += (bytes > 0) - (held_ > 0);
        pool_.used_ -= held_;
        pool_.used_ += bytes;
        held_ = bytes;
    }
    pool_.freed_.notify_all();
}

} // namespace vanta::gateway
