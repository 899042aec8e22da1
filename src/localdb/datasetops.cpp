// Dataset: filter, sort, lookup and the change log (batch work against a table).
#include "base/error.h"
#include "localdb/dataset.h"
#include "localdb/datasetimpl.h"

#include <algorithm>
#include <numeric>

namespace vanta::db {

// Hashes a value so that values which compare equal fall in the same index bucket. Zero is folded
// so that +0.0 and -0.0 hash alike, and strings hash through string_view. Any value that is none
// of the three kinds shares one fixed constant.
std::size_t hashValue(const Value& v)
{
    if (auto i = std::get_if<std::int64_t>(&v))
        return std::hash<std::int64_t>()(*i);
    if (auto d = std::get_if<double>(&v))
        return std::hash<double>()(*d == 0 ? 0.0 : *d);
    if (auto s = std::get_if<std::string>(&v))
        return std::hash<std::string_view>()(*s);
    return 0x9e3779b97f4a7c15ull;
}

// Orders two values and always returns -1, 0 or 1. Null sorts lowest, strings or integers of the
// same kind compare directly, a pair with a string compares as text, and the rest compares as
// doubles. For example, int 3 against double 2.5 becomes 3.0 > 2.5 and gives 1.
int compareValues(const Value& a, const Value& b)
{
    bool an = isNull(a), bn = isNull(b);
    // Two Nulls are equal, and a single Null sorts first.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (a.index() == b.index()) {
        if (auto s = std::get_if<std::string>(&a)) {
            int c = s->compare(std::get<std::string>(b));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (auto i = std::get_if<std::int64_t>(&a)) {
            auto j = std::get<std::int64_t>(b);
            return *i < j ? -1 : (*i > j ? 1 : 0);
        }
    }
    // A mixed pair compares as text, so 10 against "9" compares "10" with "9" and gives -1.
    if (std::holds_alternative<std::string>(a) || std::holds_alternative<std::string>(b)) {
        int c = valueAsString(a, FieldType::Text).compare(valueAsString(b, FieldType::Text));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Doubles of the same kind also end up here, next to int/double mixes.
    double x = valueAsDouble(a), y = valueAsDouble(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

namespace {

// Lowers ASCII letters only. Bytes outside A-Z, including the bytes of multibyte characters, pass
// through unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Quotes an SQL identifier and doubles any inner quote, so a"b becomes "a""b".
std::string quoteName(const std::string& name)
{
    std::string r = "\"";
    for (char c : name) {
        r += c;
        if (c == '"')
            r += '"';
    }
    return r + "\"";
}

} // namespace

// ---- cells ----

std::size_t Dataset::hashCell(std::uint32_t rec, int field) const
{
    // A record with loose Values is hashed from them; otherwise the compact column hashes its own
    // cell.
    if (const Value* v = looseValues(rec))
        return hashValue(v[field]);
    return compact_.column(static_cast<std::size_t>(field)).hash(rec);
}

// Uses the same split as hashCell: the loose Value is compared directly, or the compact column
// compares its cell in place.
bool Dataset::cellEquals(std::uint32_t rec, int field, const Value& value) const
{
    if (const Value* v = looseValues(rec))
        return v[field] == value;
    return compact_.column(static_cast<std::size_t>(field)).equals(rec, value);
}

// Gives the same -1/0/1 order as compareValues, but avoids building Values where it can.
int Dataset::compareCells(std::uint32_t a, std::uint32_t b, int field) const
{
    const Value* va = looseValues(a);
    const Value* vb = looseValues(b);
    if (va && vb)
        return compareValues(va[field], vb[field]);
    if (!va && !vb) {
        // Both compact: a column of one kind compares without building values.
        const CompactColumn& c = compact_.column(static_cast<std::size_t>(field));
        using K = CompactColumn::Kind;
        // Nulls go first, which matches compareValues.
        const bool an = c.isNull(a), bn = c.isNull(b);
        if (an || bn)
            return an == bn ? 0 : (an ? -1 : 1);
        switch (c.kind()) {
        case K::Int:
            return c.integer(a) < c.integer(b) ? -1 : (c.integer(a) > c.integer(b) ? 1 : 0);
        case K::Real:
            return c.real(a) < c.real(b) ? -1 : (c.real(a) > c.real(b) ? 1 : 0);
        case K::Text:
        case K::Shared: {
            const int r = c.text(a).compare(c.text(b));
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        // Other column kinds fall through to the general path below.
        default:
            break;
        }
    }
    // Mixed storage (one loose record, one compact) and unhandled column kinds build both cells
    // and use the general ordering.
    return compareValues(cell(a, field), cell(b, field));
}

// Returns a copy of the record's cells in field order, taken from its loose Values or built cell
// by cell from the compact store.
std::vector<Value> Dataset::rowValues(std::uint32_t rec) const
{
    if (const Value* v = looseValues(rec))
        return std::vector<Value>(v, v + fields_.size());
    std::vector<Value> out;
    out.reserve(fields_.size());
    for (std::size_t f = 0; f < fields_.size(); ++f)
        out.push_back(compact_.get(rec, f));
    return out;
}

// ---- filter and sort ----

void Dataset::rebuildView()
{
    // Rebuilds view_ from base_ by keeping the records that pass the filter, then sorting.
    // stable_sort keeps base_ order among rows with equal keys.
    view_.clear();
    if (filter_) {
        view_.reserve(base_.size());
        for (auto rec : base_)
            if (filter_(RowView(*this, rec)))
                view_.push_back(rec);
    } else {
        view_ = base_;
    }
    if (sortField_ >= 0) {
        const int f = sortField_;
        auto cmp = [&](std::uint32_t a, std::uint32_t b) {
            return compareCells(a, b, f) < 0;
        };
        if (sortDesc_)
            std::stable_sort(view_.begin(), view_.end(), [&](auto a, auto b) { return cmp(b, a); });
        else
            std::stable_sort(view_.begin(), view_.end(), cmp);
    }
    // The record-to-row map is rebuilt lazily by the next viewPositions call.
    impl_->posDirty = true;
}

void Dataset::setFilter(Predicate p)
{
    checkBrowse();
    // Listeners get AboutToReset before any state changes and Reset once the new view is in place.
    notify(Notify::AboutToReset, 0);
    filter_ = std::move(p);
    rebuildView();
    // The cursor goes to the first row, not back to the row it was on; an empty view gives -1 with
    // eof set.
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    notify(Notify::Reset, 0);
}

// An empty Predicate turns filtering off in rebuildView.
void Dataset::clearFilter() { setFilter(Predicate()); }

Dataset::Predicate Dataset::containsText(std::string_view name, const std::string& text, bool caseSensitive) const
{
    // The field is resolved once here, and its index is cached in the closure.
    const int at = requireField(name);
    std::string needle = text;
    if (!caseSensitive)
        std::transform(needle.begin(), needle.end(), needle.begin(), lowerAscii);
    // A needle without ASCII letters matches the same either way: the plain search is the faster.
    const bool folded = !caseSensitive && std::any_of(needle.begin(), needle.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // The field's position is kept; it is looked up again only for a dataset whose fields differ.
    return [name = std::string(name), at, needle, folded](const RowView& r) {
        const Dataset& ds = r.dataset();
        int i = at;
        // The name is looked up again when the cached index is out of range or now names a
        // different field.
        if (i >= ds.fieldCount() || ds.fields_[static_cast<std::size_t>(i)].name != name)
            i = ds.fieldIndex(name);
        if (i < 0)
            return false;
        std::string_view s;
        std::string conv;
        // r.text supplies a view of the text when it can. Otherwise the value is converted using
        // the field's type, and Null never matches.
        if (!r.text(i, s)) {
            const Value v = r.value(i);
            if (isNull(v))
                return false;
            conv = valueAsString(v, ds.fieldDef(i).type);
            s = conv;
        }
        if (!folded)
            return s.find(needle) != std::string_view::npos;
        // Each row character is lowered and compared with a needle character that is already
        // lowered.
        return std::search(s.begin(), s.end(), needle.begin(), needle.end(),
                   [](char a, char b) { return lowerAscii(a) == b; })
            != s.end();
    };
}

Dataset::Predicate Dataset::equals(std::string_view name, const Value& v) const
{
    requireField(name);
    // The field is looked up by name for every row, so the predicate also works on a dataset whose
    // fields are arranged differently.
    return [name = std::string(name), v](const RowView& r) {
        const Dataset& ds = r.dataset();
        int i = ds.fieldIndex(name);
        if (i < 0)
            return false;
        const Value x = r.value(i);
        // Values of the same kind compare directly, so a Null key matches Null cells here.
        if (x.index() == v.index())
            return x == v;
        if (isNull(x) || isNull(v))
            return false;
        // Otherwise the wanted value is coerced to the field's type, so "42" on an integer field
        // becomes 42 and matches 42. A text that cannot convert matches no row.
        try {
            return coerce(v, ds.fieldDef(i).type) == x;
        } catch (const Error&) {
            return false;
        }
    };
}

void Dataset::setSort(std::string_view name, bool descending)
{
    int f = requireField(name);
    checkBrowse();
    // 0 is only a placeholder; it is read only when cur_ >= 0.
    const std::uint32_t rec = cur_ >= 0 ? view_[static_cast<size_t>(cur_)] : 0;
    notify(Notify::AboutToReset, 0);
    sortField_ = f;
    sortDesc_ = descending;
    rebuildView();
    // The cursor stays on the same row of data.
    if (cur_ >= 0)
        cur_ = static_cast<int>(viewPositions()[rec]);
    notify(Notify::Reset, 0);
}

void Dataset::clearSort()
{
    checkBrowse();
    const std::uint32_t rec = cur_ >= 0 ? view_[static_cast<size_t>(cur_)] : 0;
    notify(Notify::AboutToReset, 0);
    sortField_ = -1;
    rebuildView();
    if (cur_ >= 0)
        cur_ = static_cast<int>(viewPositions()[rec]);
    notify(Notify::Reset, 0);
}

// Gives, for example, "Name DESC", or an empty string when the view is unsorted.
std::string Dataset::sortText() const
{
    if (sortField_ < 0)
        return {};
    return fields_[static_cast<size_t>(sortField_)].name + (sortDesc_ ? " DESC" : " ASC");
}

// ---- lookup ----

const std::vector<std::uint32_t>& Dataset::viewPositions() const
{
    // Maps each record id to its row in view_, with UINT32_MAX for records not in view. The map is
    // sized by status_, so any record id can index it.
    if (impl_->posDirty) {
        impl_->pos.assign(status_.size(), UINT32_MAX);
        for (size_t i = 0; i < view_.size(); ++i)
            impl_->pos[view_[i]] = static_cast<std::uint32_t>(i);
        impl_->posDirty = false;
    }
    return impl_->pos;
}

void Dataset::addIndex(std::string_view name)
{
    checkBrowse();
    // Adding a name twice does nothing. Indexes are keyed by field name so they can be resolved
    // again after the fields change.
    for (auto& ix : impl_->indexes)
        if (ix.name == name)
            return;
    impl_->indexes.push_back({std::string(name), -1, {}});
    rebuildIndex(impl_->indexes.size() - 1);
}

void Dataset::rebuildIndex(std::size_t which)
{
    auto& ix = impl_->indexes[which];
    ix.field = fieldIndex(ix.name);
    // A name that matches no field leaves an empty map, and findRow skips that index.
    ix.map.reset(ix.field < 0 ? 0 : base_.size());
    if (ix.field < 0)
        return;
    for (auto rec : base_)
        ix.map.add(rec, hashCell(rec, ix.field));
}

// built marks indexes that are already current; they are skipped unless their field no longer
// resolves.
void Dataset::rebuildIndexes(const std::vector<bool>* built)
{
    // One pass over the records for every index: a record's cells are fetched once.
    std::vector<std::pair<RecordHash*, int>> live;
    for (std::size_t i = 0; i < impl_->indexes.size(); ++i) {
        auto& ix = impl_->indexes[i];
        ix.field = fieldIndex(ix.name);
        if (built && i < built->size() && (*built)[i] && ix.field >= 0)
            continue;
        ix.map.reset(ix.field < 0 ? 0 : base_.size());
        if (ix.field >= 0)
            live.emplace_back(&ix.map, ix.field);
    }
    if (live.empty())
        return;
    for (auto rec : base_)
        for (auto& [map, field] : live)
            map->add(rec, hashCell(rec, field));
}

// Returns the 1-based view row of the first row whose cells equal every key, or 0 when none do.
// Keys are coerced to their fields' types first.
int Dataset::findRow(const Keys& keys) const
{
    if (view_.empty() || keys.empty())
        return 0;
    std::vector<std::pair<int, Value>> want;
    try {
        for (const auto& [name, v] : keys) {
            int f = requireField(name);
            want.emplace_back(f, coerce(v, fields_[static_cast<size_t>(f)].type));
        }
    } catch (const Error&) {
        return 0; // a key that cannot be a value of its field matches nothing
    }
    auto matches = [&](std::uint32_t rec) {
        return std::all_of(want.begin(), want.end(), [&](const auto& k) { return cellEquals(rec, k.first, k.second); });
    };
    // Only the first index on a key field is used. Its bucket is scanned and the lowest view
    // position among matching records wins, which gives the same answer as the linear scan.
    for (const auto& ix : impl_->indexes) {
        auto k = std::find_if(want.begin(), want.end(), [&](const auto& w) { return w.first == ix.field; });
        if (ix.field < 0 || k == want.end())
            continue;
        const auto& pos = viewPositions();
        std::uint32_t best = UINT32_MAX;
        ix.map.forEach(hashValue(k->second), [&](std::uint32_t rec) {
            // A record outside the view has position UINT32_MAX, which is never below best, so it
            // is skipped.
            if (pos[rec] < best && matches(rec))
                best = pos[rec];
        });
        return best == UINT32_MAX ? 0 : static_cast<int>(best) + 1;
    }
    // With no usable index, rows are scanned in view order.
    for (size_t i = 0; i < view_.size(); ++i)
        if (matches(view_[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

bool Dataset::locate(const Keys& keys)
{
    checkBrowse();
    int n = findRow(keys);
    // The cursor does not move when nothing matches.
    if (n == 0)
        return false;
    moveTo(n);
    return true;
}

// ---- change log ----

bool Dataset::hasChanges() const
{
    // There are changes when any record has saved originals or records were added beyond those
    // opened. Deletions alone are found by scanning status_.
    if (!original_.empty() || status_.size() > openedCount_)
        return true;
    return std::any_of(status_.begin(), status_.end(), [](RecStatus s) { return s == RecStatus::Deleted; });
}

void Dataset::discardAll()
{
    // An inactive dataset has nothing to discard.
    if (state_ == State::Inactive)
        return;
    notify(Notify::AboutToReset, 0);
    editBackup_.clear();
    if (compactMode_) {
        // The compact cells are the rows as opened: the Values of edited records just go.
        cells_.clear();
        looseOf_.assign(openedCount_, kCompact);
    } else {
        // Drops the rows of added records and moves each saved original back over its edited
        // cells.
        cells_.truncate(openedCount_, fields_.size());
        for (auto& [rec, values] : original_)
            std::move(values.begin(), values.end(), writable(rec));
    }
    // Records past openedCount_ disappear, and base_ becomes 0..openedCount_-1 again, which
    // restores deleted rows.
    status_.assign(openedCount_, RecStatus::Unchanged);
    original_.clear();
    base_.resize(openedCount_);
    std::iota(base_.begin(), base_.end(), 0u);
    state_ = State::Browse;
    // Indexes and view are both rebuilt from the restored base_.
    rebuildIndexes();
    rebuildView();
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    notify(Notify::Reset, 0);
}

// Writes deletions, then modifications, then insertions, using only the fields the table also has.
// The change log is left as it is. A delete or update that does not touch exactly one row throws
// an Error, and the statements run before it stay run.
void Dataset::applyUpdates(Connection& conn, const std::string& table)
{
    checkBrowse();
    const auto columns = conn.columnNames(table);
    // An empty column list is treated as a missing table.
    if (columns.empty())
        throw Error("数据表“" + table + "”不存在。");
    std::vector<int> cols; // dataset fields the table has
    for (int f = 0; f < fieldCount(); ++f)
        if (std::find(columns.begin(), columns.end(), fields_[static_cast<size_t>(f)].name) != columns.end())
            cols.push_back(f);
    if (cols.empty())
        throw Error("数据表“" + table + "”没有数据集的字段。");
    const std::string qt = quoteName(table);

    // One stored row matching every original value (Null matches Null).
    std::string where = " WHERE rowid = (SELECT rowid FROM " + qt + " WHERE ";
    for (size_t i = 0; i < cols.size(); ++i)
        where += (i ? " AND " : "") + quoteName(fields_[static_cast<size_t>(cols[i])].name) + " IS ?";
    where += " LIMIT 1)";
    auto originalOf = [&](std::uint32_t rec) {
        auto it = original_.find(rec);
        // Uses the saved originals when present, and otherwise the current cells, as for a record
        // deleted without being edited.
        return it != original_.end() ? it->second : rowValues(rec);
    };
    auto mustChange = [&](int changed) {
        if (changed != 1)
            throw Error("数据已被修改或删除，不能保存。");
    };

    // Only opened records can exist in the table to be deleted or updated.
    for (std::uint32_t rec = 0; rec < openedCount_; ++rec) {
        if (status_[rec] != RecStatus::Deleted)
            continue;
        const std::vector<Value> orig = originalOf(rec);
        std::vector<Value> params;
        for (int f : cols)
            params.push_back(orig[f]);
        mustChange(conn.execute("DELETE FROM " + qt + where, params));
    }
    for (std::uint32_t rec = 0; rec < openedCount_; ++rec) {
        if (status_[rec] != RecStatus::Modified)
            continue;
        const std::vector<Value> orig = originalOf(rec);
        const std::vector<Value> now = rowValues(rec);
        std::string set;
        std::vector<Value> params;
        // Only changed columns go into SET, and the WHERE parameters follow. A change to b among
        // fields a and b gives the parameters [new b, old a, old b].
        for (int f : cols)
            if (!(orig[f] == now[f])) {
                set += (set.empty() ? "" : ", ") + quoteName(fields_[static_cast<size_t>(f)].name) + " = ?";
                params.push_back(now[f]);
            }
        // An edit that put every value back issues no statement.
        if (set.empty())
            continue;
        for (int f : cols)
            params.push_back(orig[f]);
        mustChange(conn.execute("UPDATE " + qt + " SET " + set + where, params));
    }
    // Records at or past openedCount_ are added rows, inserted in base_ order.
    for (auto rec : base_) {
        if (rec < openedCount_)
            continue;
        const std::vector<Value> now = rowValues(rec);
        std::string names, marks;
        std::vector<Value> params;
        for (int f : cols) {
            if (isNull(now[f]))
                continue; // the column's default applies
            names += (names.empty() ? "" : ", ") + quoteName(fields_[static_cast<size_t>(f)].name);
            marks += marks.empty() ? "?" : ", ?";
            params.push_back(now[f]);
        }
        if (params.empty())
            conn.execute("INSERT INTO " + qt + " DEFAULT VALUES");
        else
            conn.execute("INSERT INTO " + qt + " (" + names + ") VALUES (" + marks + ")", params);
    }
}

// Makes the current rows the new opened state. Records are renumbered in base_ order, view_ keeps
// its order under the new ids, and the indexes are rebuilt.
void Dataset::acceptChanges()
{
    checkBrowse();
    const size_t nf = fields_.size();
    if (compactMode_) {
        // The current rows become the compact rows as opened.
        CompactColumns all(nf);
        // newId maps old ids to new ones, so base_ [0,2,5] gives 0→0, 2→1 and 5→2.
        std::vector<std::uint32_t> newId(status_.size(), UINT32_MAX);
        for (size_t i = 0; i < base_.size(); ++i) {
            const std::vector<Value> v = rowValues(base_[i]);
            // A dataset with no fields still has to count each row.
            if (nf == 0)
                all.endEmptyRow();
            else
                all.pushRow(v.data());
            newId[base_[i]] = static_cast<std::uint32_t>(i);
        }
        all.shrink();
        compact_ = std::move(all);
        cells_.clear();
        openedCount_ = static_cast<std::uint32_t>(base_.size());
        looseOf_.assign(openedCount_, kCompact);
        status_.assign(openedCount_, RecStatus::Unchanged);
        original_.clear();
        std::iota(base_.begin(), base_.end(), 0u);
        // rebuildView draws view_ from base_, so its ids have entries in newId.
        for (auto& rec : view_)
            rec = newId[rec];
        impl_->posDirty = true;
        rebuildIndexes();
        return;
    }
    CellVector block;
    // Some room left for rows inserted later.
    block.reserve((base_.size() + base_.size() / 16 + 16) * nf);
    std::vector<std::uint32_t> newId(status_.size(), UINT32_MAX);
    for (size_t i = 0; i < base_.size(); ++i) {
        Value* v = writable(base_[i]);
        // Cells are moved out of their records, and those records are dropped by cells_.clear()
        // just below.
        std::move(v, v + nf, std::back_inserter(block));
        newId[base_[i]] = static_cast<std::uint32_t>(i);
    }
    cells_.clear();
    cells_.adopt(std::move(block), nf);
    openedCount_ = static_cast<std::uint32_t>(base_.size());
    status_.assign(openedCount_, RecStatus::Unchanged);
    original_.clear();
    std::iota(base_.begin(), base_.end(), 0u);
    for (auto& rec : view_)
        rec = newId[rec];
    impl_->posDirty = true;
    rebuildIndexes();
}

} // namespace vanta::db
