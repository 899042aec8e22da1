/*
 * Counts failed logins per name-and-address pair and per address, in one map under mutex_. Keys
 * are prefixed "p:" or "a:", so the two kinds never collide. beginCheck and endCheck bracket a
 * password check and limit the checks running at once for a pair that has failed. failed returns a
 * delay that grows by policy_.step for each failure past the free allowance, on whichever count is
 * further over, capped at policy_.maxDelay.
 */
#include "loginthrottle.h"

#include "text.h"

#include <algorithm>
#include <cctype>

namespace vanta::gateway {
namespace {

std::string pairKey(const std::string& user, const std::string& address)
{
    // Login names match without regard to ASCII case, so their failures count together.
    return "p:" + address + "|" + lowerAscii(user);
}

std::string addressKey(const std::string& address)
{
    return "a:" + address;
}

} // namespace

// Sweeps only once the map holds more than 10000 entries, and keeps stale entries that still have
// a check running.
void LoginThrottle::prune(Clock::time_point now)
{
    // Forget stale entries now and then, so the map cannot grow without end.
    if (entries_.size() > 10000)
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.checking == 0 && now - it->second.last > policy_.forget ? entries_.erase(it) : std::next(it);
}

LoginThrottle::Entry& LoginThrottle::entry(const std::string& key, Clock::time_point now)
{
    Entry& e = entries_[key];
    // A failure count quiet for longer than policy_.forget starts over at zero; the running checks
    // are kept.
    if (e.failures > 0 && now - e.last > policy_.forget)
        e.failures = 0;
    return e;
}

bool LoginThrottle::beginCheck(const std::string& user, const std::string& address)
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    prune(now);
    Entry& p = entry(pairKey(user, address), now);
    // A pair with no failures is never limited. One with failures may have at most
    // checksPerFailingPair checks running at once.
    if (p.failures > 0 && p.checking >= policy_.checksPerFailingPair)
        return false;
    ++p.checking;
    p.last = now;
    return true;
}

void LoginThrottle::endCheck(const std::string& user, const std::string& address)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(pairKey(user, address));
    // The count of running checks never goes below zero.
    if (it != entries_.end() && it->second.checking > 0)
        --it->second.checking;
}

LoginThrottle::Clock::duration LoginThrottle::failed(const std::string& user, const std::string& address, int* failures)
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    prune(now);
    Entry& p = entry(pairKey(user, address), now);
    ++p.failures;
    p.last = now;
    Entry& a = entry(addressKey(address), now);
    ++a.failures;
    a.last = now;
    if (failures)
        *failures = p.failures;
    // With freePerPair 3 and freePerAddress 10, a pair's fifth failure with the address at 6 gives
    // over = max(2, -4) = 2, so the delay is 2 × step.
    const int over = std::max(p.failures - policy_.freePerPair, a.failures - policy_.freePerAddress);
    if (over <= 0)
        return Clock::duration::zero();
    return std::min<Clock::duration>(policy_.step * over, policy_.maxDelay);
}

void LoginThrottle::succeeded(const std::string& user, const std::string& address)
{
    std::lock_guard lock(mutex_);
    // Only the pair's count is cleared; the address's failures under other names stay. An absent
    // pair is created with zero failures.
    entries_[pairKey(user, address)].failures = 0;
}

} // namespace vanta::gateway
