#pragma once
// Compact cell storage for big detached lists: the cells column by column, numbers unboxed, the
// text of a column in one arena, a column of few distinct texts (warehouse names, units, places)
// as codes into its shared strings, Null as one bit. A 200 000-row goods list takes a fraction
// of what a Value per cell takes, and reading a cell builds nothing.
#include "localdb/connection.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vanta::db {

class CompactColumn {
public:
    // Null: no value yet (every row Null); Boxed: values of several kinds, kept as they are.
    enum class Kind : std::uint8_t { Null, Int, Real, Text, Shared, Boxed };

    Kind kind() const { return kind_; }
    std::size_t size() const { return rows_; }
    bool isNull(std::size_t row) const
    {
        if (kind_ == Kind::Null)
            return true;
        if (kind_ == Kind::Boxed)
            return db::isNull(boxed_[row]);
        return (nulls_[row >> 6] >> (row & 63)) & 1u;
    }
    std::int64_t integer(std::size_t row) const { return ints_[row]; }
    double real(std::size_t row) const { return reals_[row]; }
    // The text of a Text or Shared cell.
    std::string_view text(std::size_t row) const
    {
        if (kind_ == Kind::Shared) {
            const std::uint32_t c = codes_[row];
            return std::string_view(shared_.data() + sharedOffsets_[c], sharedOffsets_[c + 1] - sharedOffsets_[c]);
        }
        return std::string_view(arena_.data() + offsets_[row], offsets_[row + 1] - offsets_[row]);
    }
    const Value& boxed(std::size_t row) const { return boxed_[row]; }
    Value get(std::size_t row) const;
    // Same as hashValue(get(row)) and get(row) == v, without building the value.
    std::size_t hash(std::size_t row) const;
    bool equals(std::size_t row, const Value& v) const;

    void pushNull();
    void pushInt(std::int64_t v);
    void pushReal(double v);
    void pushText(std::string_view v);
    void push(const Value& v);
    // Appends every row of other (of any kind).
    void append(const CompactColumn& other);
    // Number of distinct shared strings (Shared columns).
    std::size_t sharedCount() const { return sharedOffsets_.empty() ? 0 : sharedOffsets_.size() - 1; }
    // Bytes held by the column.
    std::size_t bytes() const;
    // Gives back spare room once the column is complete.
    void shrink();

private:
    void setNullBit(bool null);
    void becomeBoxed();
    void becomeText();
    void startKind(Kind k);

    Kind kind_ = Kind::Null;
    std::size_t rows_ = 0;
    std::vector<std::uint64_t> nulls_;     // bit per row (not for Null and Boxed)
    std::vector<std::int64_t> ints_;       // Int
    std::vector<double> reals_;            // Real
    std::string arena_;                    // Text: the texts one after another
    std::vector<std::uint32_t> offsets_;   // Text: row -> start in arena_ (rows + 1 entries)
    std::string shared_;                   // Shared: the distinct texts one after another
    std::vector<std::uint32_t> sharedOffsets_; // Shared: code -> start in shared_ (codes + 1 entries)
    std::vector<std::uint32_t> codes_;     // Shared: row -> code
    std::unique_ptr<std::unordered_map<std::string, std::uint32_t>> lookup_; // Shared, while building
    std::vector<Value> boxed_;             // Boxed
};

// The columns of a list, all of one length.
class CompactColumns {
public:
    explicit CompactColumns(std::size_t width = 0) : columns_(width) {}
    std::size_t width() const { return columns_.size(); }
    std::size_t rows() const { return columns_.empty() ? rows_ : columns_.front().size(); }
    CompactColumn& column(std::size_t c) { return columns_[c]; }
    const CompactColumn& column(std::size_t c) const { return columns_[c]; }
    Value get(std::size_t row, std::size_t c) const { return columns_[c].get(row); }
    // A row of Values, in field order.
    void pushRow(const Value* values);
    // Counts a row of a list without columns.
    void endEmptyRow() { ++rows_; }
    // Appends the rows of other (same width).
    void append(const CompactColumns& other);
    void shrink();
    std::size_t bytes() const;
    void clear() { *this = CompactColumns(); }

private:
    std::vector<CompactColumn> columns_;
    std::size_t rows_ = 0; // only for a list without columns
};

} // namespace vanta::db
