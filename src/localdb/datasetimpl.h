#pragma once
// Internals shared by the Dataset sources: exact-lookup indexes and the row-position cache.
#include "localdb/dataset.h"

namespace vanta::db {

std::size_t hashValue(const Value& v);
// Null first; numbers numerically; text by bytes.
int compareValues(const Value& a, const Value& b);

struct Dataset::Impl {
    struct Index {
        std::string name;
        int field = -1;
        // value hash -> records; candidates are checked against the values themselves
        std::unordered_multimap<std::size_t, std::uint32_t> map;
    };
    std::vector<Index> indexes;
    mutable std::vector<std::uint32_t> pos; // record -> view index
    mutable bool posDirty = true;

    static void unindex(Index& ix, std::uint32_t rec, const Value& v)
    {
        auto [b, e] = ix.map.equal_range(hashValue(v));
        for (auto it = b; it != e; ++it)
            if (it->second == rec) {
                ix.map.erase(it);
                return;
            }
    }
};

} // namespace vanta::db
