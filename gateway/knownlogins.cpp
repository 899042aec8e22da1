/*
 * Remembers recent right passwords per login name and address as a keyed libsodium generic hash of
 * name, address and password, together with the Known data and an expiry. remember and recognise
 * compute the digest before taking mutex_ and do the lookup under it. The map key is the
 * length-prefixed name and address without the password, so each pair holds one entry and a new
 * password replaces the old one.
 */
#include "knownlogins.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace vanta::gateway {
namespace {

// Each field with its length first, so no two different triples give the same bytes.
void appendField(std::string& out, const std::string& field)
{
    // Four length bytes, low byte first: "ab" gives 02 00 00 00 then 'a' 'b'.
    const auto n = static_cast<std::uint32_t>(field.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((n >> shift) & 0xff));
    out += field;
}

} // namespace

KnownLogins::KnownLogins(Clock::duration lifetime, std::size_t capacity) : lifetime_(lifetime), capacity_(capacity)
{
    // sodium_init may be called again safely; only a negative result means the library cannot
    // start.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    // A random key for each instance, so digests cannot be matched across restarts.
    crypto_generichash_keygen(key_.data());
}

std::string KnownLogins::keyOf(const std::string& user, const std::string& address)
{
    std::string key;
    appendField(key, user);
    appendField(key, address);
    return key;
}

KnownLogins::Digest KnownLogins::digestOf(const std::string& user, const std::string& address,
                                          const std::string& password) const
{
    // The password is the third field, after the name and address, so it never enters the map key.
    std::string input = keyOf(user, address);
    appendField(input, password);
    Digest digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                       key_.data(), key_.size());
    sodium_memzero(input.data(), input.size()); // the password's copy goes no further
    return digest;
}

void KnownLogins::remember(const std::string& user, const std::string& address, const std::string& password,
                           const Known& known, Clock::time_point now)
{
    const Digest digest = digestOf(user, address, password);
    std::lock_guard lock(mutex_);
    const std::string key = keyOf(user, address);
    // Eviction happens only for a new pair at capacity. Expired entries go first; if the map is
    // still full, the entry expiring soonest goes, which with one fixed lifetime is the oldest
    // remembered.
    if (entries_.size() >= capacity_ && !entries_.count(key)) {
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.expires <= now ? entries_.erase(it) : std::next(it);
        if (entries_.size() >= capacity_)
            entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return a.second.expires < b.second.expires;
            }));
    }
    // Overwrites any earlier entry for the pair and restarts its lifetime.
    entries_[key] = Entry{digest, known, now + lifetime_};
}

std::optional<KnownLogins::Known> KnownLogins::recognise(const std::string& user, const std::string& address,
                                                         const std::string& password, Clock::time_point now)
{
    const Digest digest = digestOf(user, address, password);
    std::lock_guard lock(mutex_);
    auto it = entries_.find(keyOf(user, address));
    if (it == entries_.end())
        return std::nullopt;
    // An expired entry is removed when it is looked up.
    if (it->second.expires <= now) {
        entries_.erase(it);
        return std::nullopt;
    }
    // A constant-time comparison, so the time taken does not depend on how much of the digest
    // matched.
    if (sodium_memcmp(it->second.digest.data(), digest.data(), digest.size()) != 0)
        return std::nullopt;
    return it->second.known;
}

void KnownLogins::forget(const std::string& user, const std::string& address)
{
    std::lock_guard lock(mutex_);
    entries_.erase(keyOf(user, address));
}

} // namespace vanta::gateway
