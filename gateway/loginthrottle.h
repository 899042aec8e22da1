#pragma once
// Failed logins, counted per login name and client address together (the pair) and per client
// address. Every attempt's password is checked and a right one is accepted at once; past a few
// free failures a failure's answer is held back, each one step longer than the last, so guessing
// slows down steadily. A pair that keeps failing gets one check at a time: its further attempts
// meanwhile are turned away, and nobody else waits for them.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace vanta::gateway {

struct LoginPolicy {
    int freePerPair = 5;       // failures of one name from one address before answers are held back
    int freePerAddress = 20;   // failures of any names from one address before answers are held back
    std::chrono::milliseconds step{25};       // added to the hold with each further failure
    std::chrono::milliseconds maxDelay{3000}; // longest hold
    std::chrono::minutes forget{15};          // failures older than this no longer count
    int checksPerFailingPair = 1;             // checks under way at once for a pair that has failed
};

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginThrottle(LoginPolicy policy = {}) : policy_(policy) {}

    // Takes a check for an attempt; false when the pair has failed before and already has its
    // checks under way (the attempt is turned away). Every true is followed by endCheck.
    bool beginCheck(const std::string& user, const std::string& address);
    void endCheck(const std::string& user, const std::string& address);
    // Records a failed attempt; returns how long its answer is held back. failures receives the
    // pair's failures that now count.
    Clock::duration failed(const std::string& user, const std::string& address, int* failures = nullptr);
    // The right password: the pair's failures are forgotten (the address's stay).
    void succeeded(const std::string& user, const std::string& address);

private:
    struct Entry {
        int failures = 0;
        int checking = 0;
        Clock::time_point last;
    };
    Entry& entry(const std::string& key, Clock::time_point now);
    void prune(Clock::time_point now);

    LoginPolicy policy_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace vanta::gateway
