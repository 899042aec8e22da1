#pragma once
// Failed logins, counted per login name and per client address. Past a few free failures every
// further attempt of that name or address gets a later slot, each one step longer than the last,
// so guessing passwords slows down steadily while the right password still gets through.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vanta::gateway {

struct LoginPolicy {
    int freePerUser = 5;
    int freePerAddress = 20;
    std::chrono::milliseconds step{25};      // added to the wait with each further failure
    std::chrono::milliseconds maxDelay{3000}; // longest step
    std::chrono::milliseconds maxWait{5000};  // a longer queue is refused at once
    std::chrono::minutes forget{15};          // failures older than this no longer count
};

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginThrottle(LoginPolicy policy = {}) : policy_(policy) {}

    // Takes a slot for an attempt: how long to wait before checking the password, or nullopt when
    // the wait would be longer than the policy allows (refuse without checking).
    std::optional<Clock::duration> admit(const std::string& user, const std::string& address);
    // Records a failed attempt; returns the failures of that login name that now count.
    int failed(const std::string& user, const std::string& address);
    void succeeded(const std::string& user);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point next;
        Clock::time_point last;
    };
    Entry& entry(const std::string& key, Clock::time_point now);
    void prune(Clock::time_point now);

    LoginPolicy policy_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace vanta::gateway
