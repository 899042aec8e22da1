#pragma once
// Internals shared by the Dataset sources: exact-lookup indexes and the row-position cache.
#include "base/error.h"
#include "localdb/dataset.h"

#include <cstdint>
#include <vector>

namespace vanta::db {

std::size_t hashValue(const Value& v);
// Null first; numbers numerically; text by bytes.
int compareValues(const Value& a, const Value& b);

// An exact-lookup index over the records: a head per hash bucket and a link per record, so
// building it for a few hundred thousand rows allocates three arrays and nothing per row.
// Lookups yield the records whose value has the same hash; the caller compares the values.
class RecordHash {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Empty, with buckets for about expected records.
    void reset(std::size_t expected)
    {
        shift_ = 64 - bitsFor(expected);
        heads_.assign(std::size_t(1) << (64 - shift_), kNone);
        next_.clear();
        hashes_.clear();
        count_ = 0;
    }
    void add(std::uint32_t rec, std::size_t hash)
    {
        if (heads_.empty())
            reset(16);
        if (rec >= next_.size()) {
            next_.resize(rec + 1 + rec / 8, kNone);
            hashes_.resize(next_.size());
        }
        if (count_ + 1 > heads_.size() / 2)
            grow();
        link(rec, hash);
        ++count_;
    }
    void remove(std::uint32_t rec, std::size_t hash)
    {
        if (heads_.empty())
            return;
        for (std::uint32_t* at = &heads_[bucket(hash)]; *at != kNone; at = &next_[*at])
            if (*at == rec) {
                *at = next_[rec];
                next_[rec] = kNone;
                --count_;
                return;
            }
    }
    template <class F>
    void forEach(std::size_t hash, F&& f) const
    {
        if (heads_.empty())
            return;
        for (std::uint32_t r = heads_[bucket(hash)]; r != kNone; r = next_[r])
            if (hashes_[r] == hash)
                f(r);
    }

private:
    static int bitsFor(std::size_t expected)
    {
        int bits = 4;
        while (bits < 31 && (std::size_t(1) << bits) < 2 * expected)
            ++bits;
        return bits;
    }
    // Fibonacci hashing: the high bits of the product, so sequential ids spread evenly.
    std::size_t bucket(std::size_t hash) const
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void link(std::uint32_t rec, std::size_t hash)
    {
        hashes_[rec] = hash;
        const std::size_t b = bucket(hash);
        next_[rec] = heads_[b];
        heads_[b] = rec;
    }
    void grow()
    {
        std::vector<std::uint32_t> old = std::move(heads_);
        shift_ -= 1;
        heads_.assign(old.size() * 2, kNone);
        for (std::uint32_t r : old)
            while (r != kNone) {
                const std::uint32_t after = next_[r];
                link(r, hashes_[r]);
                r = after;
            }
    }

    std::vector<std::uint32_t> heads_; // bucket -> first record, or kNone
    std::vector<std::uint32_t> next_;  // record -> next record of its bucket, or kNone
    std::vector<std::size_t> hashes_;  // record -> hash of its value while held
    std::size_t count_ = 0;
    int shift_ = 60;
};

struct Dataset::Impl {
    struct Index {
        std::string name;
        int field = -1;
        RecordHash map;
    };
    std::vector<Index> indexes;
    mutable std::vector<std::uint32_t> pos; // record -> view index
    mutable bool posDirty = true;

    static void unindex(Index& ix, std::uint32_t rec, const Value& v) { ix.map.remove(rec, hashValue(v)); }
};

// Value conversions shared by the reading and the editing of a dataset.
// Converts without throwing: values that do not fit the type are kept as they are.
inline Value tryCoerce(const Value& v, FieldType type)
{
    try {
        return coerce(v, type);
    } catch (const Error&) {
        return v;
    }
}

inline bool needsCoerce(const Value& v, FieldType type)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::Boolean:
        return !std::holds_alternative<std::int64_t>(v) && !isNull(v);
    case FieldType::Double:
        return !std::holds_alternative<double>(v) && !isNull(v);
    case FieldType::Text:
    case FieldType::Date:
        return !std::holds_alternative<std::string>(v) && !isNull(v);
    }
    return false;
}

inline FieldType typeOfValue(const Value& v)
{
    return std::holds_alternative<std::int64_t>(v) ? FieldType::Integer
        : std::holds_alternative<double>(v)        ? FieldType::Double
                                                   : FieldType::Text;
}

} // namespace vanta::db
