#pragma once
// Logins that succeeded lately, kept in memory only. Per login name and client address it holds a
// keyed digest of the password that was right there and the stored password hash it was right
// against. A till logging in again with that password is recognised by the digest at once, without
// the slow password check and without waiting behind the failures others cause with its name from
// its address. Nothing of it is written to disk or logged; the key is made afresh at each start,
// so a digest means nothing outside this process.
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vanta::gateway {

class KnownLogins {
public:
    using Clock = std::chrono::steady_clock;

    // lifetime: how long a right password is recognised after the check that found it right;
    // capacity: the most name/address pairs held (the oldest go first).
    explicit KnownLogins(Clock::duration lifetime = std::chrono::hours(12), std::size_t capacity = 10000);

    struct Known {
        long long userId = 0;
        std::string storedHash; // the stored hash the password was right against
    };

    // Remembers that password was right for the name from the address.
    void remember(const std::string& user, const std::string& address, const std::string& password, const Known& known,
                  Clock::time_point now = Clock::now());
    // What was remembered when password is the one found right for the name from the address
    // within the lifetime; the caller still checks the account is unchanged.
    std::optional<Known> recognise(const std::string& user, const std::string& address, const std::string& password,
                                   Clock::time_point now = Clock::now());
    // Drops what is remembered for the name from the address (its password or account changed).
    void forget(const std::string& user, const std::string& address);

private:
    using Digest = std::array<unsigned char, 32>;
    struct Entry {
        Digest digest;
        Known known;
        Clock::time_point expires;
    };
    Digest digestOf(const std::string& user, const std::string& address, const std::string& password) const;
    static std::string keyOf(const std::string& user, const std::string& address);

    Clock::duration lifetime_;
    std::size_t capacity_;
    std::array<unsigned char, 32> key_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace vanta::gateway
