/*
 * Holds a dataset's records either as rows of loose values in a CellStore or in a compact column
 * store. In compact mode a record gets a loose copy the first time it is written, and looseOf_
 * points to that copy. view_ and base_ both list record numbers, and the cursor cur_ indexes view_
 * together with the bof_/eof_ flags. The Browse, Edit and Insert states decide whether a write
 * backs the row up, whether post() records original values and how hash indexes are updated. Every
 * change reaches listeners through notify().
 */
#include "localdb/dataset.h"
#include "localdb/datasetimpl.h"

#include "base/error.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>
#include <numeric>
#include <thread>

#include <sqlcipher/sqlite3.h>
#include <sys/mman.h>

namespace vanta::db {

namespace {

// Returned by reference-free copy when the cursor has no row, so reading an empty dataset yields
// Null rather than throwing.
const Value kNull;

} // namespace

// ---- cell storage ----

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a block stays with the ordinary allocator.
constexpr std::size_t kLargeCells = std::size_t(8) << 20;
} // namespace

// Blocks under 8 MiB use operator new. Larger ones are rounded up to whole 2 MiB pages and aligned
// to them: 9 MiB becomes 10 MiB.
void* allocateCells(std::size_t bytes)
{
    if (bytes < kLargeCells)
        return ::operator new(bytes);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, rounded, MADV_HUGEPAGE); // a hint only: without huge pages it works as before
#endif
    return p;
}

// bytes must be the size given to allocateCells, because the size alone picks the matching
// release, either operator delete or free.
void freeCells(void* p, std::size_t bytes) noexcept
{
    if (bytes < kLargeCells)
        ::operator delete(p);
    else
        std::free(p);
}

// Slices the block into records of width cells and ignores a trailing partial record. For example,
// 10 cells at width 3 give records at 0, 3 and 6, and cell 9 is unused. A width of 0 is treated as
// 1.
void CellStore::adopt(CellVector block, std::size_t width)
{
    if (block.empty())
        return;
    width = std::max<std::size_t>(width, 1);
    for (std::size_t at = 0; at + width <= block.size(); at += width)
        records_.push_back(block.data() + at);
    blocks_.push_back(std::move(block)); // moving a vector keeps its storage where it is
}

Value* CellStore::append(std::size_t width)
{
    width = std::max<std::size_t>(width, 1);
    // A block is only resized within its reserved capacity, so earlier record pointers into it
    // stay valid.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < width) {
        // a fresh block with room for a few more inserts; a full one is never grown (that would move it)
        blocks_.emplace_back().reserve(64 * width);
    }
    auto& b = blocks_.back();
    b.resize(b.size() + width);
    records_.push_back(b.data() + b.size() - width);
    return records_.back();
}

// Drops records from the end by shrinking the last block by width per record. This holds only if
// those records were appended last with the same width.
void CellStore::truncate(std::size_t count, std::size_t width)
{
    width = std::max<std::size_t>(width, 1);
    while (records_.size() > count) {
        auto& b = blocks_.back();
        b.resize(b.size() - width);
        if (b.empty())
            blocks_.pop_back();
        records_.pop_back();
    }
}

void CellStore::clear()
{
    records_.clear();
    blocks_.clear();
}

// ---- RowView and Field ----

RowView::RowView(const Dataset& ds, std::uint32_t record)
    : ds_(&ds), loose_(ds.looseValues(record)), record_(record)
{
}

// A record with a loose copy is read from it; otherwise the value is rebuilt from the compact
// column.
Value RowView::value(int field) const
{
    if (loose_)
        return loose_[field];
    return ds_->compact_.get(record_, static_cast<std::size_t>(field));
}

Value RowView::value(std::string_view name) const { return value(ds_->requireField(name)); }

std::string RowView::asString(std::string_view name) const
{
    int i = ds_->requireField(name);
    return valueAsString(value(i), ds_->fieldDef(i).type);
}

// Returns false for Null and non-text cells. out points into the stored cell and is valid only
// while that cell is unchanged.
bool RowView::text(int field, std::string_view& out) const
{
    if (loose_) {
        const std::string* s = std::get_if<std::string>(&loose_[field]);
        if (s)
            out = *s;
        return s != nullptr;
    }
    const CompactColumn& c = ds_->compact_.column(static_cast<std::size_t>(field));
    using K = CompactColumn::Kind;
    if (c.kind() == K::Boxed) {
        const std::string* s = std::get_if<std::string>(&c.boxed(record_));
        if (s)
            out = *s;
        return s != nullptr;
    }
    // Only Text and Shared columns hold text inline; any other kind, or a Null cell, has no text.
    if ((c.kind() != K::Text && c.kind() != K::Shared) || c.isNull(record_))
        return false;
    out = c.text(record_);
    return true;
}

// Int columns are read directly, with Null as 0. Other kinds go through valueAsInt on the full
// value.
std::int64_t RowView::integer(int field) const
{
    if (loose_)
        return valueAsInt(loose_[field]);
    {
        const CompactColumn& c = ds_->compact_.column(static_cast<std::size_t>(field));
        if (c.kind() == CompactColumn::Kind::Int)
            return c.isNull(record_) ? 0 : c.integer(record_);
    }
    return valueAsInt(value(field));
}

double RowView::number(int field) const
{
    if (loose_)
        return valueAsDouble(loose_[field]);
    {
        const CompactColumn& c = ds_->compact_.column(static_cast<std::size_t>(field));
        if (c.kind() == CompactColumn::Kind::Real)
            return c.isNull(record_) ? 0 : c.real(record_);
        if (c.kind() == CompactColumn::Kind::Int)
            return c.isNull(record_) ? 0 : static_cast<double>(c.integer(record_));
    }
    return valueAsDouble(value(field));
}

const std::string& Field::name() const { return ds_->fieldDef(index_).name; }
FieldType Field::type() const { return ds_->fieldDef(index_).type; }
Value Field::value() const { return ds_->value(index_); }
void Field::setValue(const Value& v) { ds_->setValue(index_, v); }

// ---- Dataset ----

Dataset::Dataset() : impl_(std::make_unique<Impl>()) {}
Dataset::~Dataset() = default;

// Indexing re-reads the size on each pass, so a listener added during a notification is called too
// without invalidating the loop.
void Dataset::notify(Notify n, int row)
{
    for (size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i].second(n, row);
}

int Dataset::addListener(Listener l)
{
    listeners_.emplace_back(nextListener_, std::move(l));
    // Ids only increase and are never reused within one dataset.
    return nextListener_++;
}

void Dataset::removeListener(int id)
{
    std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

int Dataset::fieldIndex(std::string_view name) const
{
    auto it = fieldByName_.find(std::string(name));
    return it == fieldByName_.end() ? -1 : it->second;
}

int Dataset::requireField(std::string_view name) const
{
    int i = fieldIndex(name);
    if (i < 0)
        throw Error("字段“" + std::string(name) + "”不存在。");
    return i;
}

Field Dataset::field(std::string_view name) { return Field(*this, requireField(name)); }

// Kept by name as well, and attached to the field's slot right away if the field already exists.
void Dataset::setFieldChange(std::string_view name, Handler h)
{
    changeByName_[std::string(name)] = h;
    if (int i = fieldIndex(name); i >= 0)
        fieldChange_[static_cast<size_t>(i)] = std::move(h);
}

// ---- values ----

Value Dataset::value(int field) const
{
    if (field < 0 || field >= fieldCount())
        throw Error("字段序号超出范围。");
    // cur_ is -1 only while view_ is empty.
    if (cur_ < 0)
        return kNull;
    return cell(view_[static_cast<size_t>(cur_)], field);
}

// The first write to a compact record copies its values into a new loose record and stores that
// record's number in looseOf_. For example, with two loose records, record 5 gets loose slot 2,
// and later writes reuse it.
Value* Dataset::writable(std::uint32_t rec)
{
    if (!compactMode_)
        return cells_.record(rec);
    std::uint32_t& l = looseOf_[rec];
    if (l != kCompact)
        return cells_.record(l);
    Value* v = cells_.append(fields_.size());
    for (std::size_t f = 0; f < fields_.size(); ++f)
        v[f] = compact_.get(rec, f);
    l = static_cast<std::uint32_t>(cells_.size() - 1);
    return v;
}

std::size_t Dataset::cellBytes() const
{
    // An estimate: each loose cell counts as one Value, and a string's buffer is added only when
    // its capacity exceeds 15.
    std::size_t b = compact_.bytes() + looseOf_.capacity() * 4;
    for (std::size_t r = 0; r < cells_.size(); ++r)
        for (std::size_t f = 0; f < fields_.size(); ++f) {
            b += sizeof(Value);
            if (auto s = std::get_if<std::string>(&cells_.record(r)[f]); s && s->capacity() > 15)
                b += s->capacity() + 1;
        }
    return b;
}

void Dataset::setValue(int field, const Value& v)
{
    if (field < 0 || field >= fieldCount())
        throw Error("字段序号超出范围。");
    if (state_ == State::Inactive)
        throw Error("数据集没有打开。");
    // Converting first means a failing conversion throws before the dataset enters Edit.
    Value converted = coerce(v, fields_[static_cast<size_t>(field)].type);
    if (state_ == State::Browse)
        edit();
    writable(view_[static_cast<size_t>(cur_)])[field] = std::move(converted);
    // Listeners hear of the change once the field's handlers have run, so what they read
    // (derived fields, running totals) is already consistent with the new value.
    try {
        fireChange(field);
    } catch (...) {
        notify(Notify::RowChanged, recNo());
        throw;
    }
    notify(Notify::RowChanged, recNo());
}

// firing_ stops recursion when a handler sets its own field. The flag is cleared on both the
// normal and the throwing path.
void Dataset::fireChange(int field)
{
    const auto f = static_cast<size_t>(field);
    if (!fieldChange_[f] || firing_[f])
        return;
    firing_[f] = 1;
    try {
        Handler h = fieldChange_[f]; // the handler may replace itself
        h(*this);
    } catch (...) {
        firing_[f] = 0;
        throw;
    }
    firing_[f] = 0;
}

// ---- cursor ----

void Dataset::checkBrowse()
{
    if (state_ == State::Edit || state_ == State::Insert)
        post();
}

void Dataset::first()
{
    checkBrowse();
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    notify(Notify::CursorMoved, recNo());
}

void Dataset::last()
{
    checkBrowse();
    cur_ = static_cast<int>(view_.size()) - 1;
    eof_ = true;
    bof_ = view_.empty();
    notify(Notify::CursorMoved, recNo());
}

void Dataset::next() { moveBy(1); }
void Dataset::prior() { moveBy(-1); }

// Returns how far the cursor actually moved. With 5 rows, cur_ 3 and n 4, the target 7 clamps to
// 4, eof_ is set and the result is 1. If eof_ is already set, forward moves do nothing and return
// 0.
int Dataset::moveBy(int n)
{
    checkBrowse();
    if (view_.empty())
        return 0;
    const int old = cur_;
    const int lastRow = static_cast<int>(view_.size()) - 1;
    if ((n > 0 && !eof_) || (n < 0 && !bof_)) {
        bof_ = eof_ = false;
        long target = static_cast<long>(cur_) + n;
        if (target > lastRow) {
            target = lastRow;
            eof_ = true;
        } else if (target < 0) {
            target = 0;
            bof_ = true;
        }
        cur_ = static_cast<int>(target);
    }
    notify(Notify::CursorMoved, recNo());
    return cur_ - old;
}

// n is 1-based and clamped into 1..recordCount().
void Dataset::moveTo(int n)
{
    checkBrowse();
    if (view_.empty())
        return;
    n = std::clamp(n, 1, recordCount());
    bof_ = eof_ = false;
    cur_ = n - 1;
    notify(Notify::CursorMoved, recNo());
}

// n is 1-based, and the row is read without moving the cursor.
RowView Dataset::row(int n) const
{
    if (n < 1 || n > recordCount())
        throw Error("行号超出范围。");
    return RowView(*this, view_[static_cast<size_t>(n - 1)]);
}

// ---- states ----

void Dataset::edit()
{
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    if (state_ == State::Inactive)
        throw Error("数据集没有打开。");
    // On an empty view, editing starts an append instead.
    if (view_.empty()) {
        append();
        return;
    }
    if (beforeEdit_)
        beforeEdit_(*this);
    const Value* v = writable(view_[static_cast<size_t>(cur_)]);
    // The backup is what cancel() restores and what post() compares against.
    editBackup_.assign(v, v + fields_.size());
    state_ = State::Edit;
    notify(Notify::CursorMoved, recNo());
}

void Dataset::insert() { startInsert(false); }
void Dataset::append() { startInsert(true); }

void Dataset::startInsert(bool atEnd)
{
    if (state_ == State::Inactive)
        throw Error("数据集没有打开。");
    checkBrowse();
    // The new record takes the next record number and goes at view position pos. It is placed in
    // base_ before the record that held pos, or at the end.
    const int pos = (atEnd || view_.empty()) ? recordCount() : cur_;
    const auto rec = static_cast<std::uint32_t>(status_.size());
    notify(Notify::AboutToInsert, pos + 1);
    cells_.append(fields_.size());
    if (compactMode_)
        looseOf_.push_back(static_cast<std::uint32_t>(cells_.size() - 1));
    status_.push_back(RecStatus::Inserted);
    if (pos < recordCount()) {
        auto at = std::find(base_.begin(), base_.end(), view_[static_cast<size_t>(pos)]);
        base_.insert(at, rec);
    } else {
        base_.push_back(rec);
    }
    view_.insert(view_.begin() + pos, rec);
    impl_->posDirty = true;
    // Kept so cancel() can return the cursor near where it was.
    insertReturn_ = cur_;
    cur_ = pos;
    bof_ = eof_ = false;
    state_ = State::Insert;
    notify(Notify::Inserted, pos + 1);
    notify(Notify::CursorMoved, recNo());
    if (afterInsert_)
        afterInsert_(*this);
}

void Dataset::post()
{
    if (state_ == State::Edit) {
        const auto rec = view_[static_cast<size_t>(cur_)];
        Value* v = writable(rec);
        // An unchanged row leaves status and indexes alone. On the first real change the original
        // values are kept, and later edits keep that first original.
        if (!std::equal(editBackup_.begin(), editBackup_.end(), v)) {
            if (status_[rec] == RecStatus::Unchanged) {
                original_[rec] = editBackup_;
                status_[rec] = RecStatus::Modified;
            }
            for (auto& ix : impl_->indexes) {
                // Only indexes whose field value changed are moved from the old hash to the new
                // one.
                if (ix.field < 0 || editBackup_[ix.field] == v[ix.field])
                    continue;
                Impl::unindex(ix, rec, editBackup_[ix.field]);
                ix.map.add(rec, hashValue(v[ix.field]));
            }
        }
        editBackup_.clear();
    } else if (state_ == State::Insert) {
        const auto rec = view_[static_cast<size_t>(cur_)];
        // An inserted record enters every field index only when posted.
        for (auto& ix : impl_->indexes)
            if (ix.field >= 0)
                ix.map.add(rec, hashCell(rec, ix.field));
    } else {
        return;
    }
    state_ = State::Browse;
    notify(Notify::RowChanged, recNo());
    notify(Notify::CursorMoved, recNo());
}

void Dataset::cancel()
{
    if (state_ == State::Edit) {
        std::copy(editBackup_.begin(), editBackup_.end(), writable(view_[static_cast<size_t>(cur_)]));
        editBackup_.clear();
        state_ = State::Browse;
        notify(Notify::RowChanged, recNo());
        notify(Notify::CursorMoved, recNo());
    } else if (state_ == State::Insert) {
        const int row = recNo();
        const auto rec = view_[static_cast<size_t>(cur_)];
        state_ = State::Browse;
        notify(Notify::AboutToRemove, row);
        view_.erase(view_.begin() + cur_);
        base_.erase(std::find(base_.begin(), base_.end(), rec));
        // The row being inserted is always the newest record.
        cells_.truncate(cells_.size() - 1, fields_.size());
        if (compactMode_)
            looseOf_.pop_back();
        status_.pop_back();
        impl_->posDirty = true;
        // For example, with insertReturn_ at 7 and 5 rows left, the cursor goes to row index 4.
        cur_ = view_.empty() ? -1 : std::clamp(insertReturn_, 0, recordCount() - 1);
        bof_ = eof_ = view_.empty();
        notify(Notify::Removed, row);
        notify(Notify::CursorMoved, recNo());
    }
}

// The record stays in storage marked Deleted and leaves only view_, base_ and the indexes.
void Dataset::remove()
{
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (view_.empty())
        throw Error("没有可删除的记录。");
    if (state_ == State::Edit)
        post(); // the handlers saw the edited values; delete what they counted
    if (beforeDelete_)
        beforeDelete_(*this);
    const int row = recNo();
    // A grid may move the cursor while it hears of the removal: the removed row is the one that
    // was current, and the cursor goes back to its place afterwards.
    const int at = cur_;
    const auto rec = view_[static_cast<size_t>(at)];
    for (auto& ix : impl_->indexes)
        if (ix.field >= 0)
            ix.map.remove(rec, hashCell(rec, ix.field));
    status_[rec] = RecStatus::Deleted;
    notify(Notify::AboutToRemove, row);
    view_.erase(std::find(view_.begin(), view_.end(), rec));
    base_.erase(std::find(base_.begin(), base_.end(), rec));
    impl_->posDirty = true;
    // The row after the removed one takes its place; when the last row was removed, the cursor
    // goes to the new last row.
    cur_ = view_.empty() ? -1 : std::min(at, recordCount() - 1);
    bof_ = eof_ = view_.empty();
    notify(Notify::Removed, row);
    notify(Notify::CursorMoved, recNo());
}

} // namespace vanta::db
