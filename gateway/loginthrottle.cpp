#include "loginthrottle.h"

#include <algorithm>
#include <cctype>

namespace vanta::gateway {
namespace {

std::string userKey(const std::string& user)
{
    // Login names match without regard to ASCII case, so their failures count together.
    std::string key = "u:";
    for (unsigned char c : user)
        key += static_cast<char>(std::tolower(c));
    return key;
}

} // namespace

void LoginThrottle::prune(Clock::time_point now)
{
    // Forget stale entries now and then, so the map cannot grow without end.
    if (entries_.size() > 10000)
        for (auto it = entries_.begin(); it != entries_.end();)
            it = now - it->second.last > policy_.forget ? entries_.erase(it) : std::next(it);
}

LoginThrottle::Entry& LoginThrottle::entry(const std::string& key, Clock::time_point now)
{
    Entry& e = entries_[key];
    if (e.failures > 0 && now - e.last > policy_.forget)
        e = Entry{};
    return e;
}

std::optional<LoginThrottle::Clock::duration> LoginThrottle::admit(const std::string& user, const std::string& address)
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    prune(now);
    Entry* keys[2] = {&entry(userKey(user), now), &entry("a:" + address, now)};
    const int free[2] = {policy_.freePerUser, policy_.freePerAddress};
    Clock::duration wait{};
    for (int i = 0; i < 2; ++i) {
        Entry& e = *keys[i];
        if (e.failures < free[i])
            continue;
        auto slot = std::max(now, e.next);
        if (slot - now > policy_.maxWait)
            return std::nullopt;
        wait = std::max(wait, slot - now);
    }
    for (int i = 0; i < 2; ++i) {
        Entry& e = *keys[i];
        if (e.failures < free[i])
            continue;
        auto step = std::min<Clock::duration>(policy_.step * (e.failures + 1 - free[i]), policy_.maxDelay);
        e.next = std::max(now, e.next) + step;
        e.last = now;
    }
    return wait;
}

int LoginThrottle::failed(const std::string& user, const std::string& address)
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    prune(now);
    Entry& u = entry(userKey(user), now);
    ++u.failures;
    u.last = now;
    Entry& a = entry("a:" + address, now);
    ++a.failures;
    a.last = now;
    return u.failures;
}

void LoginThrottle::succeeded(const std::string& user)
{
    std::lock_guard lock(mutex_);
    entries_.erase(userKey(user));
}

} // namespace vanta::gateway
