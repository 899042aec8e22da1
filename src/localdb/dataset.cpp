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

const Value kNull;

// Converts without throwing: values that do not fit the type are kept as they are.
Value tryCoerce(const Value& v, FieldType type)
{
    try {
        return coerce(v, type);
    } catch (const Error&) {
        return v;
    }
}

bool needsCoerce(const Value& v, FieldType type)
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

FieldType typeOfValue(const Value& v)
{
    return std::holds_alternative<std::int64_t>(v) ? FieldType::Integer
        : std::holds_alternative<double>(v)        ? FieldType::Double
                                                   : FieldType::Text;
}

} // namespace

// ---- cell storage ----

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this a block stays with the ordinary allocator.
constexpr std::size_t kLargeCells = std::size_t(8) << 20;
} // namespace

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

void freeCells(void* p, std::size_t bytes) noexcept
{
    if (bytes < kLargeCells)
        ::operator delete(p);
    else
        std::free(p);
}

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
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < width) {
        // a fresh block with room for a few more inserts; a full one is never grown (that would move it)
        blocks_.emplace_back().reserve(64 * width);
    }
    auto& b = blocks_.back();
    b.resize(b.size() + width);
    records_.push_back(b.data() + b.size() - width);
    return records_.back();
}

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
    if ((c.kind() != K::Text && c.kind() != K::Shared) || c.isNull(record_))
        return false;
    out = c.text(record_);
    return true;
}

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

void Dataset::notify(Notify n, int row)
{
    for (size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i].second(n, row);
}

int Dataset::addListener(Listener l)
{
    listeners_.emplace_back(nextListener_, std::move(l));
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

void Dataset::setFieldChange(std::string_view name, Handler h)
{
    changeByName_[std::string(name)] = h;
    if (int i = fieldIndex(name); i >= 0)
        fieldChange_[static_cast<size_t>(i)] = std::move(h);
}

// ---- opening ----

void Dataset::setStatement(const std::string& sql, const std::vector<Value>& params)
{
    sql_ = sql;
    params_ = params;
    parts_.clear();
}

void Dataset::openParts(Connection& conn, const std::string& sql, std::vector<std::vector<Value>> parts)
{
    if (parts.empty())
        throw Error("数据集查询没有分段参数。");
    sql_ = sql;
    params_ = parts.front();
    parts_ = std::move(parts);
    loadFrom(conn);
}

void Dataset::open(Connection& conn, const std::string& sql, const std::vector<Value>& params)
{
    setStatement(sql, params);
    loadFrom(conn);
}

void Dataset::reopen(Connection& conn)
{
    if (sql_.empty())
        throw Error("数据集没有查询语句。");
    loadFrom(conn);
}

void Dataset::requeryKeepRow(Connection& conn)
{
    int n = recNo();
    reopen(conn);
    first();
    if (n > 1)
        moveBy(n - 1);
}

namespace {

// One cell of the current row, read straight in the field's type where the stored value already
// has it (the common case: no Value built and converted afterwards). Anything else goes through
// the same conversion as before; values that do not fit the type are kept as they are.
void readCell(sqlite3_stmt* st, int c, FieldType type, bool known, CellVector& out)
{
    const int stored = sqlite3_column_type(st, c);
    switch (stored) {
    case SQLITE_NULL:
        out.emplace_back();
        return;
    case SQLITE_INTEGER:
        if (!known || type == FieldType::Integer || type == FieldType::Boolean) {
            out.emplace_back(std::in_place_type<std::int64_t>, sqlite3_column_int64(st, c));
            return;
        }
        if (type == FieldType::Double) {
            out.emplace_back(std::in_place_type<double>, static_cast<double>(sqlite3_column_int64(st, c)));
            return;
        }
        break;
    case SQLITE_FLOAT:
        if (!known || type == FieldType::Double) {
            out.emplace_back(std::in_place_type<double>, sqlite3_column_double(st, c));
            return;
        }
        break;
    default:
        if (!known || type == FieldType::Text || type == FieldType::Date || stored == SQLITE_BLOB) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            if (t)
                out.emplace_back(std::in_place_type<std::string>, t, n);
            else
                out.emplace_back(std::in_place_type<std::string>);
            if (known && stored == SQLITE_BLOB && needsCoerce(out.back(), type))
                out.back() = tryCoerce(out.back(), type);
            return;
        }
        break;
    }
    Value v;
    if (stored == SQLITE_INTEGER)
        v = static_cast<std::int64_t>(sqlite3_column_int64(st, c));
    else if (stored == SQLITE_FLOAT)
        v = sqlite3_column_double(st, c);
    else {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        v = t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string();
    }
    out.push_back(tryCoerce(v, type));
}

// readCell for compact storage: the same values, put straight into the field's column.
void readCompactCell(sqlite3_stmt* st, int c, FieldType type, bool known, CompactColumn& out)
{
    const int stored = sqlite3_column_type(st, c);
    switch (stored) {
    case SQLITE_NULL:
        out.pushNull();
        return;
    case SQLITE_INTEGER:
        if (!known || type == FieldType::Integer || type == FieldType::Boolean) {
            out.pushInt(sqlite3_column_int64(st, c));
            return;
        }
        if (type == FieldType::Double) {
            out.pushReal(static_cast<double>(sqlite3_column_int64(st, c)));
            return;
        }
        break;
    case SQLITE_FLOAT:
        if (!known || type == FieldType::Double) {
            out.pushReal(sqlite3_column_double(st, c));
            return;
        }
        break;
    default:
        if (!known || type == FieldType::Text || type == FieldType::Date || stored == SQLITE_BLOB) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            const std::string_view text = t ? std::string_view(t, n) : std::string_view();
            if (known && stored == SQLITE_BLOB && type != FieldType::Text && type != FieldType::Date)
                out.push(tryCoerce(Value(std::string(text)), type));
            else
                out.pushText(text);
            return;
        }
        break;
    }
    Value v;
    if (stored == SQLITE_INTEGER)
        v = static_cast<std::int64_t>(sqlite3_column_int64(st, c));
    else if (stored == SQLITE_FLOAT)
        v = sqlite3_column_double(st, c);
    else {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        v = t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string();
    }
    out.push(tryCoerce(v, type));
}

// The type an undeclared column takes from its values: that of its first value.
bool typeOfColumn(const CompactColumn& col, FieldType& type)
{
    using K = CompactColumn::Kind;
    switch (col.kind()) {
    case K::Null:
        return false;
    case K::Int:
        type = FieldType::Integer;
        return true;
    case K::Real:
        type = FieldType::Double;
        return true;
    case K::Text:
    case K::Shared:
        type = FieldType::Text;
        return true;
    case K::Boxed:
        for (std::size_t r = 0; r < col.size(); ++r)
            if (!isNull(col.boxed(r))) {
                type = typeOfValue(col.boxed(r));
                return true;
            }
        return false;
    }
    return false;
}

} // namespace

namespace {

// The rows of one statement as read: cells in blocks of whole rows.
struct ReadRows {
    std::vector<FieldDef> fields;
    std::vector<std::uint8_t> known; // per field: its type came from the declared column type
    std::vector<std::uint8_t> typed; // per field: declared, or taken from its first value
    std::vector<std::uint8_t> mixed; // per undeclared field: values of another type than the first
    std::vector<CellVector> blocks;
    bool compact = false;
    CompactColumns columns;          // compact: the cells column by column
};

// The rows of a statement straight into compact columns.
void readCompactRows(Statement& st, ReadRows& out)
{
    sqlite3_stmt* h = st.handle();
    const int nf = static_cast<int>(out.fields.size());
    out.compact = true;
    out.columns = CompactColumns(static_cast<std::size_t>(nf));
    while (st.step()) {
        for (int c = 0; c < nf; ++c)
            readCompactCell(h, c, out.fields[c].type, out.known[c] != 0, out.columns.column(static_cast<std::size_t>(c)));
        if (nf == 0)
            out.columns.endEmptyRow();
    }
}

ReadRows readRows(Connection& conn, const std::string& sql, const std::vector<Value>& params,
                  std::size_t expectedRows, bool compact)
{
    Statement st(conn, sql);
    st.bindAll(params);
    const int nf = st.columnCount();
    ReadRows out;
    out.fields.resize(static_cast<size_t>(nf));
    out.known.resize(static_cast<size_t>(nf));
    for (int c = 0; c < nf; ++c) {
        out.fields[c].name = st.columnName(c);
        out.known[c] = fieldTypeFromDecl(st.columnDeclType(c), out.fields[c].type);
    }
    // Columns without a declared type are read as stored; their type is that of their first value,
    // and values of another type are converted once the whole list is in.
    out.typed = out.known;
    out.mixed.assign(static_cast<size_t>(nf), 0);
    if (compact) {
        readCompactRows(st, out);
        return out;
    }
    const bool anyUndeclared = std::count(out.known.begin(), out.known.end(), std::uint8_t(0)) > 0;
    // Rows are read in blocks that stay where they are (the dataset keeps them): a single growing
    // vector would move every cell several times and touch far more fresh memory than the rows
    // need. A reopen of the same statement starts with room for as many rows as last time.
    sqlite3_stmt* h = st.handle();
    const std::size_t rowWidth = std::max<std::size_t>(1, static_cast<std::size_t>(nf));
    std::size_t blockRows = std::max<std::size_t>(expectedRows + expectedRows / 16, 1024);
    while (st.step()) {
        if (out.blocks.empty() || out.blocks.back().size() + rowWidth > out.blocks.back().capacity()) {
            if (!out.blocks.empty())
                blockRows = std::min<std::size_t>(blockRows * 2, std::size_t(1) << 16);
            out.blocks.emplace_back().reserve(blockRows * rowWidth);
        }
        auto& cells = out.blocks.back();
        for (int c = 0; c < nf; ++c)
            readCell(h, c, out.fields[c].type, out.known[c] != 0, cells);
        if (anyUndeclared) {
            const Value* row = cells.data() + cells.size() - rowWidth;
            for (int c = 0; c < nf; ++c) {
                if (out.known[c] || isNull(row[c]))
                    continue;
                if (!out.typed[c]) {
                    out.fields[c].type = typeOfValue(row[c]);
                    out.typed[c] = 1;
                } else if (typeOfValue(row[c]) != out.fields[c].type) {
                    out.mixed[c] = 1;
                }
            }
        }
    }
    return out;
}

// Runs the parts of a statement: part 0 on conn, the others at the same time on connections of
// their own. Inside a transaction every part runs on conn, so all of them see its changes; so
// does a part whose own connection could not be opened or whose reading failed (it is tried once
// more on conn, and an error there is the caller's).
std::vector<ReadRows> readParts(Connection& conn, const std::string& sql,
                                const std::vector<std::vector<Value>>& parts, std::size_t expectedRows, bool compact)
{
    const std::size_t n = parts.size();
    const std::size_t perPart = expectedRows / std::max<std::size_t>(n, 1);
    std::vector<ReadRows> out(n);
    std::vector<std::uint8_t> done(n, 0);
    const bool parallel = n > 1 && !conn.inTransaction() && !conn.path().empty() && conn.path() != ":memory:";
    if (parallel) {
        std::vector<std::thread> threads;
        threads.reserve(n - 1);
        for (std::size_t i = 1; i < n; ++i)
            threads.emplace_back([&, i] {
                try {
                    Connection own = conn.another();
                    out[i] = readRows(own, sql, parts[i], perPart, compact);
                    done[i] = 1;
                } catch (...) {
                }
            });
        std::exception_ptr error;
        try {
            out[0] = readRows(conn, sql, parts[0], perPart, compact);
            done[0] = 1;
        } catch (...) {
            error = std::current_exception();
        }
        for (auto& t : threads)
            t.join();
        if (error)
            std::rethrow_exception(error);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!done[i])
            out[i] = readRows(conn, sql, parts[i], perPart, compact);
    return out;
}

} // namespace

// Compact parts into one list: the columns appended, undeclared columns typed by their first value
// (values of another type converted to it, as for Values).
CompactColumns joinCompactParts(std::vector<ReadRows>& parts, std::vector<FieldDef>& fields)
{
    CompactColumns all = std::move(parts.front().columns);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        all.append(parts[i].columns);
        parts[i].columns.clear();
    }
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (parts.front().known[c])
            continue;
        CompactColumn& col = all.column(c);
        FieldType type = fields[c].type;
        if (!typeOfColumn(col, type))
            continue;
        fields[c].type = type;
        if (col.kind() != CompactColumn::Kind::Boxed)
            continue;
        CompactColumn typed;
        for (std::size_t r = 0; r < col.size(); ++r) {
            const Value& v = col.boxed(r);
            typed.push(needsCoerce(v, type) ? tryCoerce(v, type) : v);
        }
        col = std::move(typed);
    }
    all.shrink();
    return all;
}

void Dataset::loadFrom(Connection& conn)
{
    std::vector<ReadRows> parts;
    if (parts_.empty())
        parts.push_back(readRows(conn, sql_, params_, openedCount_, compactNext_));
    else
        parts = readParts(conn, sql_, parts_, openedCount_, compactNext_);
    std::vector<FieldDef> fields = parts.front().fields;
    if (parts.front().compact) {
        CompactColumns all = joinCompactParts(parts, fields);
        parts.clear();
        install(std::move(fields), CellStore(), nullptr, &all);
        return;
    }
    const int nf = static_cast<int>(fields.size());
    const std::size_t width = static_cast<std::size_t>(std::max(nf, 1));
    // A column without a declared type takes the type of its first value over all parts; values of
    // another type are converted to it.
    for (int c = 0; c < nf; ++c) {
        if (parts.front().known[c])
            continue;
        const ReadRows* first = nullptr;
        for (const auto& p : parts)
            if (p.typed[c]) {
                first = &p;
                break;
            }
        if (!first)
            continue;
        fields[c].type = first->fields[c].type;
        for (auto& p : parts) {
            if (!p.typed[c] || (p.fields[c].type == fields[c].type && !p.mixed[c]))
                continue;
            for (auto& b : p.blocks)
                for (std::size_t at = static_cast<std::size_t>(c); at < b.size(); at += width)
                    if (needsCoerce(b[at], fields[c].type))
                        b[at] = tryCoerce(b[at], fields[c].type);
        }
    }
    CellStore cells;
    for (auto& p : parts)
        for (auto& b : p.blocks) // spare room in big blocks is address space only until used
            cells.adopt(std::move(b), width);
    parts.clear();
    install(std::move(fields), std::move(cells));
}

void Dataset::openRows(std::vector<FieldDef> fields, std::vector<std::vector<Value>> rows)
{
    if (compactNext_) {
        CompactColumns all(fields.size());
        std::vector<Value> converted(fields.size());
        for (auto& row : rows) {
            if (row.size() != fields.size())
                throw Error("数据行的字段数不符。");
            for (size_t c = 0; c < fields.size(); ++c)
                converted[c] = coerce(row[c], fields[c].type);
            if (fields.empty())
                all.endEmptyRow();
            else
                all.pushRow(converted.data());
        }
        all.shrink();
        install(std::move(fields), CellStore(), nullptr, &all);
        return;
    }
    CellVector block;
    block.reserve(fields.size() * rows.size());
    for (auto& row : rows) {
        if (row.size() != fields.size())
            throw Error("数据行的字段数不符。");
        for (size_t c = 0; c < fields.size(); ++c)
            block.push_back(coerce(row[c], fields[c].type));
    }
    CellStore cells;
    cells.adopt(std::move(block), fields.size());
    install(std::move(fields), std::move(cells));
}

void Dataset::takeRows(Dataset& other)
{
    if (&other == this)
        return;
    if (!other.active()) {
        close();
        return;
    }
    other.checkBrowse();
    checkBrowse();
    sql_ = std::move(other.sql_);
    params_ = std::move(other.params_);
    parts_ = std::move(other.parts_);
    // The other's indexes of the names this dataset keeps are taken as built; the rest are built.
    std::vector<Impl::Index> built = std::move(other.impl_->indexes);
    std::vector<bool> have(impl_->indexes.size(), false);
    for (auto& b : built) {
        bool kept = false;
        for (std::size_t i = 0; i < impl_->indexes.size(); ++i)
            if (b.name == impl_->indexes[i].name) {
                kept = true;
                if (b.field >= 0) {
                    impl_->indexes[i].map = std::move(b.map);
                    have[i] = true;
                }
            }
        if (!kept) { // an index other kept and this one did not name comes along
            impl_->indexes.push_back(std::move(b));
            have.push_back(impl_->indexes.back().field >= 0);
        }
    }
    std::vector<FieldDef> fields = std::move(other.fields_);
    CellStore cells = std::move(other.cells_);
    const bool compact = other.compactMode_;
    CompactColumns columns = std::move(other.compact_);
    other.impl_->indexes.clear();
    other.sql_.clear();
    other.close();
    // other is a list as opened: a change log of its own is not carried over.
    install(std::move(fields), std::move(cells), &have, compact ? &columns : nullptr);
}

void Dataset::install(std::vector<FieldDef> fields, CellStore cells, const std::vector<bool>* indexesBuilt,
                      CompactColumns* compact)
{
    const std::size_t rows = compact ? compact->rows() : cells.size();
    notify(Notify::AboutToReset, 0);
    fields_ = std::move(fields);
    fieldByName_.clear();
    for (int i = static_cast<int>(fields_.size()) - 1; i >= 0; --i)
        fieldByName_[fields_[i].name] = i; // the first of equal names wins
    cells_ = std::move(cells);
    compactMode_ = compact != nullptr;
    if (compact) {
        cells_.clear();
        compact_ = std::move(*compact);
        looseOf_.assign(rows, kCompact);
    } else {
        compact_.clear();
        looseOf_.clear();
        looseOf_.shrink_to_fit();
    }
    openedCount_ = static_cast<std::uint32_t>(rows);
    status_.assign(rows, RecStatus::Unchanged);
    original_.clear();
    base_.resize(rows);
    std::iota(base_.begin(), base_.end(), 0u);
    fieldChange_.assign(fields_.size(), Handler());
    for (auto& [name, h] : changeByName_)
        if (int i = fieldIndex(name); i >= 0)
            fieldChange_[static_cast<size_t>(i)] = h;
    firing_.assign(fields_.size(), 0);
    editBackup_.clear();
    sortField_ = -1;
    sortDesc_ = false;
    state_ = State::Browse;
    rebuildIndexes(indexesBuilt);
    rebuildView();
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    notify(Notify::Reset, 0);
}

void Dataset::close()
{
    notify(Notify::AboutToReset, 0);
    fields_.clear();
    fieldByName_.clear();
    cells_.clear();
    compact_.clear();
    looseOf_.clear();
    compactMode_ = false;
    status_.clear();
    original_.clear();
    openedCount_ = 0;
    base_.clear();
    view_.clear();
    fieldChange_.clear();
    firing_.clear();
    editBackup_.clear();
    for (auto& ix : impl_->indexes) {
        ix.field = -1;
        ix.map.reset(0);
    }
    impl_->posDirty = true;
    cur_ = -1;
    bof_ = eof_ = true;
    state_ = State::Inactive;
    notify(Notify::Reset, 0);
}

// ---- values ----

Value Dataset::value(int field) const
{
    if (field < 0 || field >= fieldCount())
        throw Error("字段序号超出范围。");
    if (cur_ < 0)
        return kNull;
    return cell(view_[static_cast<size_t>(cur_)], field);
}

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
    if (view_.empty()) {
        append();
        return;
    }
    if (beforeEdit_)
        beforeEdit_(*this);
    const Value* v = writable(view_[static_cast<size_t>(cur_)]);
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
        if (!std::equal(editBackup_.begin(), editBackup_.end(), v)) {
            if (status_[rec] == RecStatus::Unchanged) {
                original_[rec] = editBackup_;
                status_[rec] = RecStatus::Modified;
            }
            for (auto& ix : impl_->indexes) {
                if (ix.field < 0 || editBackup_[ix.field] == v[ix.field])
                    continue;
                Impl::unindex(ix, rec, editBackup_[ix.field]);
                ix.map.add(rec, hashValue(v[ix.field]));
            }
        }
        editBackup_.clear();
    } else if (state_ == State::Insert) {
        const auto rec = view_[static_cast<size_t>(cur_)];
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
        cur_ = view_.empty() ? -1 : std::clamp(insertReturn_, 0, recordCount() - 1);
        bof_ = eof_ = view_.empty();
        notify(Notify::Removed, row);
        notify(Notify::CursorMoved, recNo());
    }
}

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
    cur_ = view_.empty() ? -1 : std::min(at, recordCount() - 1);
    bof_ = eof_ = view_.empty();
    notify(Notify::Removed, row);
    notify(Notify::CursorMoved, recNo());
}

} // namespace vanta::db
