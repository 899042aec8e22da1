/*
 * Stores a list's cells column by column and changes a column's layout as values arrive. A column
 * starts as Null and takes Int, Real or Shared from its first non-null value. It moves from Shared
 * to Text when its distinct texts grow too many, and falls back to Boxed Values when kinds mix.
 * get, hash and equals read every layout and test the null bit before any stored value. append
 * copies whole arrays when the layouts line up and pushes row by row otherwise; shrink ends
 * building.
 */
#include "localdb/compactcells.h"

#include "base/error.h"

#include <functional>

namespace vanta::db {

namespace {

// A text column keeps shared strings while its values repeat: past this many distinct values,
// and more than one distinct value in four rows, it moves to one arena of its own.
constexpr std::size_t kSharedLimit = 4096;

// Returned by hash for every Null cell, to match hashValue of a Null Value.
constexpr std::size_t kNullHash = 0x9e3779b97f4a7c15ull; // hashValue of Null

std::size_t hashText(std::string_view s) { return std::hash<std::string_view>()(s); }

} // namespace

// ---- reading ----

Value CompactColumn::get(std::size_t row) const
{
    switch (kind_) {
    case Kind::Null:
        return Value();
    case Kind::Boxed:
        return boxed_[row];
    default:
        break;
    }
    if (isNull(row))
        return Value();
    switch (kind_) {
    case Kind::Int:
        return Value(ints_[row]);
    case Kind::Real:
        return Value(reals_[row]);
    default:
        return Value(std::in_place_type<std::string>, text(row));
    }
}

std::size_t CompactColumn::hash(std::size_t row) const
{
    if (kind_ == Kind::Boxed) {
        const Value& v = boxed_[row];
        if (auto i = std::get_if<std::int64_t>(&v))
            return std::hash<std::int64_t>()(*i);
        // -0.0 and 0.0 compare equal, so both are hashed as 0.0 to keep equal values on equal
        // hashes.
        if (auto d = std::get_if<double>(&v))
            return std::hash<double>()(*d == 0 ? 0.0 : *d);
        if (auto s = std::get_if<std::string>(&v))
            return hashText(*s);
        return kNullHash;
    }
    if (isNull(row))
        return kNullHash;
    switch (kind_) {
    case Kind::Int:
        return std::hash<std::int64_t>()(ints_[row]);
    case Kind::Real:
        return std::hash<double>()(reals_[row] == 0 ? 0.0 : reals_[row]);
    default:
        return hashText(text(row));
    }
}

bool CompactColumn::equals(std::size_t row, const Value& v) const
{
    if (kind_ == Kind::Boxed)
        return boxed_[row] == v;
    if (isNull(row))
        return db::isNull(v);
    // A value of another alternative never matches: an Int cell 5 against the double 5.0 gives
    // false.
    switch (kind_) {
    case Kind::Int: {
        auto i = std::get_if<std::int64_t>(&v);
        return i && *i == ints_[row];
    }
    case Kind::Real: {
        auto d = std::get_if<double>(&v);
        return d && *d == reals_[row];
    }
    default: {
        auto s = std::get_if<std::string>(&v);
        return s && std::string_view(*s) == text(row);
    }
    }
}

// ---- building ----

void CompactColumn::setNullBit(bool null)
{
    // A new 64-bit word starts at each row that is a multiple of 64, so row 64 adds the second
    // word and uses its bit 0. It must run before rows_ is incremented.
    if ((rows_ & 63) == 0)
        nulls_.push_back(0);
    if (null)
        nulls_.back() |= std::uint64_t(1) << (rows_ & 63);
}

void CompactColumn::startKind(Kind k)
{
    // Every row so far was Null: they stay Null in the new kind.
    const std::size_t n = rows_;
    kind_ = k;
    rows_ = 0;
    nulls_.clear();
    switch (k) {
    case Kind::Int:
        ints_.reserve(n + 1024);
        break;
    case Kind::Real:
        reals_.reserve(n + 1024);
        break;
    case Kind::Text:
        offsets_.assign(1, 0);
        break;
    case Kind::Shared:
        sharedOffsets_.assign(1, 0);
        lookup_ = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
        break;
    default:
        break;
    }
    for (std::size_t i = 0; i < n; ++i)
        pushNull();
}

void CompactColumn::pushNull()
{
    switch (kind_) {
    case Kind::Null:
        break;
    case Kind::Int:
        setNullBit(true);
        ints_.push_back(0);
        break;
    case Kind::Real:
        setNullBit(true);
        reals_.push_back(0);
        break;
    case Kind::Text:
        setNullBit(true);
        // A null text row gets an empty span, since its end offset equals the previous one.
        offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
        break;
    case Kind::Shared:
        setNullBit(true);
        // Code 0 is only a placeholder; readers test the null bit before they use it.
        codes_.push_back(0);
        break;
    case Kind::Boxed:
        boxed_.emplace_back();
        break;
    }
    ++rows_;
}

void CompactColumn::pushInt(std::int64_t v)
{
    if (kind_ == Kind::Null)
        startKind(Kind::Int);
    // Any other kind, Real included, makes the column Boxed: an integer is never widened into
    // another unboxed layout.
    if (kind_ != Kind::Int) {
        becomeBoxed();
        boxed_.emplace_back(v);
        ++rows_;
        return;
    }
    setNullBit(false);
    ints_.push_back(v);
    ++rows_;
}

void CompactColumn::pushReal(double v)
{
    if (kind_ == Kind::Null)
        startKind(Kind::Real);
    if (kind_ != Kind::Real) {
        becomeBoxed();
        boxed_.emplace_back(v);
        ++rows_;
        return;
    }
    setNullBit(false);
    reals_.push_back(v);
    ++rows_;
}

void CompactColumn::pushText(std::string_view v)
{
    if (kind_ == Kind::Null)
        startKind(Kind::Shared);
    // Shared turns to Text once it holds at least kSharedLimit distinct texts and more than one
    // distinct text per four rows so far. With 5000 distinct texts at 16000 rows, 20000 > 16000
    // and it converts; at 30000 rows it stays Shared.
    if (kind_ == Kind::Shared && lookup_ && lookup_->size() >= kSharedLimit && lookup_->size() * 4 > rows_)
        becomeText();
    // Once shrink has dropped lookup_, a pushed text can't find the existing codes, so the column
    // goes to Text; append rebuilds lookup_ instead.
    if (kind_ == Kind::Shared && !lookup_) // complete and then added to: one arena from here on
        becomeText();
    if (kind_ == Kind::Shared) {
        // A new text gets the next code, equal to the number of distinct texts before it; a
        // repeated text reuses its code.
        auto [it, added] = lookup_->try_emplace(std::string(v), static_cast<std::uint32_t>(lookup_->size()));
        if (added) {
            shared_.append(v);
            sharedOffsets_.push_back(static_cast<std::uint32_t>(shared_.size()));
        }
        setNullBit(false);
        codes_.push_back(it->second);
        ++rows_;
        return;
    }
    if (kind_ == Kind::Text) {
        // Offsets are 32-bit, so the arena may not pass UINT32_MAX bytes.
        if (arena_.size() + v.size() > UINT32_MAX)
            throw Error("数据集的文字太多。");
        setNullBit(false);
        arena_.append(v);
        offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
        ++rows_;
        return;
    }
    becomeBoxed();
    boxed_.emplace_back(std::in_place_type<std::string>, v);
    ++rows_;
}

void CompactColumn::push(const Value& v)
{
    // Any alternative other than int64, double or string goes in as Null.
    if (auto i = std::get_if<std::int64_t>(&v))
        pushInt(*i);
    else if (auto d = std::get_if<double>(&v))
        pushReal(*d);
    else if (auto s = std::get_if<std::string>(&v))
        pushText(*s);
    else
        pushNull();
}

void CompactColumn::becomeText()
{
    if (kind_ != Kind::Shared)
        return;
    // Builds a fresh Text column by pushing every row again, then takes its place. The arena's
    // reserve of twice the shared text is only a starting size.
    CompactColumn t;
    t.startKind(Kind::Text);
    t.arena_.reserve(shared_.size() * 2);
    t.offsets_.reserve(rows_ + 1024);
    for (std::size_t r = 0; r < rows_; ++r) {
        if (isNull(r))
            t.pushNull();
        else
            t.pushText(text(r));
    }
    *this = std::move(t);
}

void CompactColumn::becomeBoxed()
{
    if (kind_ == Kind::Boxed)
        return;
    // The values are read with get before the reset drops the storage they come from. rows_ is
    // restored afterwards, since boxed_ now holds every row.
    std::vector<Value> values;
    values.reserve(rows_ + 1024);
    for (std::size_t r = 0; r < rows_; ++r)
        values.push_back(get(r));
    const std::size_t n = rows_;
    *this = CompactColumn();
    kind_ = Kind::Boxed;
    boxed_ = std::move(values);
    rows_ = n;
}

void CompactColumn::append(const CompactColumn& other)
{
    const std::size_t n = other.size();
    if (other.kind_ == Kind::Null) {
        for (std::size_t r = 0; r < n; ++r)
            pushNull();
        return;
    }
    // An empty Null column takes other's kind so that whole arrays can be copied. Shared is left
    // out because its codes index other's own string table.
    if (kind_ == Kind::Null && rows_ == 0 && other.kind_ != Kind::Shared) {
        *this = CompactColumn();
        kind_ = other.kind_;
        // copied below as the same kind
    }
    // When rows_ is a multiple of 64, every null word is full, so other's words line up bit for
    // bit.
    if (kind_ == other.kind_ && kind_ != Kind::Shared && (rows_ & 63) == 0) {
        // Same kind and the null bits line up: whole arrays appended.
        switch (kind_) {
        case Kind::Int:
            ints_.insert(ints_.end(), other.ints_.begin(), other.ints_.end());
            break;
        case Kind::Real:
            reals_.insert(reals_.end(), other.reals_.begin(), other.reals_.end());
            break;
        case Kind::Text: {
            if (offsets_.empty())
                offsets_.assign(1, 0);
            const auto base = static_cast<std::uint32_t>(arena_.size());
            if (arena_.size() + other.arena_.size() > UINT32_MAX)
                throw Error("数据集的文字太多。");
            arena_.append(other.arena_);
            // Other's leading 0 offset is skipped, and each of its end offsets is moved by the
            // length our arena had before the append.
            for (std::size_t r = 1; r < other.offsets_.size(); ++r)
                offsets_.push_back(base + other.offsets_[r]);
            break;
        }
        default:
            boxed_.insert(boxed_.end(), other.boxed_.begin(), other.boxed_.end());
            break;
        }
        if (kind_ != Kind::Boxed)
            nulls_.insert(nulls_.end(), other.nulls_.begin(), other.nulls_.end());
        rows_ += n;
        return;
    }
    // Anything else value by value (shared strings are looked up again, kinds are merged).
    if (kind_ == Kind::Shared && !lookup_) {
        lookup_ = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
        for (std::uint32_t c = 0; c + 1 < sharedOffsets_.size(); ++c)
            lookup_->emplace(std::string(shared_.data() + sharedOffsets_[c], sharedOffsets_[c + 1] - sharedOffsets_[c]), c);
    }
    for (std::size_t r = 0; r < n; ++r) {
        if (other.isNull(r)) {
            pushNull();
            continue;
        }
        // Each row goes through the push for other's kind, so kinds merge as in pushing: Real rows
        // appended to an Int column make it Boxed.
        switch (other.kind_) {
        case Kind::Int:
            pushInt(other.integer(r));
            break;
        case Kind::Real:
            pushReal(other.real(r));
            break;
        case Kind::Text:
        case Kind::Shared:
            pushText(other.text(r));
            break;
        default:
            push(other.boxed(r));
            break;
        }
    }
}

void CompactColumn::shrink()
{
    // Without lookup_, a later pushText turns a Shared column into Text.
    lookup_.reset();
    nulls_.shrink_to_fit();
    ints_.shrink_to_fit();
    reals_.shrink_to_fit();
    arena_.shrink_to_fit();
    offsets_.shrink_to_fit();
    shared_.shrink_to_fit();
    sharedOffsets_.shrink_to_fit();
    codes_.shrink_to_fit();
    boxed_.shrink_to_fit();
}

std::size_t CompactColumn::bytes() const
{
    std::size_t b = nulls_.capacity() * 8 + ints_.capacity() * 8 + reals_.capacity() * 8 + arena_.capacity() +
                    offsets_.capacity() * 4 + shared_.capacity() + sharedOffsets_.capacity() * 4 +
                    codes_.capacity() * 4 + boxed_.capacity() * sizeof(Value);
    // A string whose capacity is above 15 is counted as also holding heap storage of that capacity
    // plus its terminator.
    for (const auto& v : boxed_)
        if (auto s = std::get_if<std::string>(&v); s && s->capacity() > 15)
            b += s->capacity() + 1;
    return b;
}

// ---- CompactColumns ----

void CompactColumns::pushRow(const Value* values)
{
    // A list without columns only counts its rows. Otherwise the row count is the columns' length,
    // and values must hold width() entries.
    if (columns_.empty()) {
        ++rows_;
        return;
    }
    for (std::size_t c = 0; c < columns_.size(); ++c)
        columns_[c].push(values[c]);
}

void CompactColumns::append(const CompactColumns& other)
{
    if (other.width() != width())
        throw Error("数据集的字段数不符。");
    // With no columns, only the row count moves; with columns, each column's own length grows.
    if (columns_.empty())
        rows_ += other.rows_;
    for (std::size_t c = 0; c < columns_.size(); ++c)
        columns_[c].append(other.columns_[c]);
}

void CompactColumns::shrink()
{
    for (auto& c : columns_)
        c.shrink();
}

std::size_t CompactColumns::bytes() const
{
    std::size_t b = 0;
    for (const auto& c : columns_)
        b += c.bytes();
    return b;
}

} // namespace vanta::db
