// Opening a dataset: reading a statement's rows (in parallel parts for big lists), typed cell by
// cell into Value blocks or compact columns, and putting them in place.
#include "localdb/dataset.h"
#include "localdb/datasetimpl.h"

#include "base/error.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <thread>

#include <sqlcipher/sqlite3.h>

namespace vanta::db {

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

// A non-Null cell as SQLite stored it, for the conversion to the field's type.
Value storedValue(sqlite3_stmt* st, int c, int stored)
{
    if (stored == SQLITE_INTEGER)
        return static_cast<std::int64_t>(sqlite3_column_int64(st, c));
    if (stored == SQLITE_FLOAT)
        return sqlite3_column_double(st, c);
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string();
}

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
    out.push_back(tryCoerce(storedValue(st, c, stored), type));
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
    out.push(tryCoerce(storedValue(st, c, stored), type));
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

} // namespace vanta::db
