#pragma once
// Dataset: the client's in-memory record set. Opened from a statement on a Connection and then
// detached (rows stay in memory, no link to the connection). A cursor with 1-based row numbers,
// browse/edit/insert states, event handlers, filter and sort over the in-memory rows, a change log
// for batch work (discard all, apply to a table), and exact-lookup indexes.
//
// Values are vanta::db::Value, kept in the field's type:
//   Integer -> int64, Double -> double, Text -> string, Boolean -> int64 0/1,
//   Date -> ISO text "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" (sorts in date order).
// Assigning a value converts it to the field's type (empty text becomes Null for non-text fields).
#include "localdb/compactcells.h"
#include "localdb/connection.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vanta::db {

enum class FieldType { Integer, Double, Text, Boolean, Date };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
};

// The field type for a declared column type: INT* -> Integer; REAL/FLOA/DOUB/NUMERIC/MONEY/CURRENCY/
// DECIMAL -> Double; BOOL/BIT/YESNO -> Boolean; DATE/TIME -> Date; anything else -> Text.
// Returns false when the declared type is empty (the caller then decides from the values).
bool fieldTypeFromDecl(std::string_view declType, FieldType& type);

// Conversions used by every getter (Null reads as 0 / "" / false).
std::int64_t valueAsInt(const Value& v);
double valueAsDouble(const Value& v);
std::string valueAsString(const Value& v, FieldType type);
bool valueAsBool(const Value& v);
// Converts v to the field type; throws vanta::Error on text that is not a number/date/yes-no.
Value coerce(const Value& v, FieldType type);

class Dataset;

// Storage for the cells of a dataset. Big blocks (hundreds of thousands of rows) are asked for in
// huge pages where the system offers them: filling them then costs a few hundred page faults
// instead of tens of thousands.
void* allocateCells(std::size_t bytes);
void freeCells(void* p, std::size_t bytes) noexcept;

template <class T>
struct CellAllocator {
    using value_type = T;
    CellAllocator() = default;
    template <class U>
    CellAllocator(const CellAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateCells(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freeCells(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const CellAllocator<U>&) const noexcept { return true; }
};

using CellVector = std::vector<Value, CellAllocator<Value>>;

// The cells of a dataset's records, kept in blocks of whole records as they were read: a big
// list is never copied into one piece, and a record's cells never move once stored.
class CellStore {
public:
    Value* record(std::uint32_t r) { return records_[r]; }
    const Value* record(std::uint32_t r) const { return records_[r]; }
    std::size_t size() const { return records_.size(); }
    // Takes a block holding whole records of width cells each (its spare room is used later).
    void adopt(CellVector block, std::size_t width);
    // A record of Null cells at the end.
    Value* append(std::size_t width);
    // Drops the records from count on (they were the last ones appended).
    void truncate(std::size_t count, std::size_t width);
    void clear();

private:
    std::vector<CellVector> blocks_;
    std::vector<Value*> records_;
};

// Read-only view of one row (current values), for filters and grids.
class RowView {
public:
    RowView(const Dataset& ds, std::uint32_t record);
    const Dataset& dataset() const { return *ds_; }
    Value value(int field) const;
    Value value(std::string_view name) const;
    bool isNull(std::string_view name) const { return db::isNull(value(name)); }
    std::int64_t asInt(std::string_view name) const { return valueAsInt(value(name)); }
    double asDouble(std::string_view name) const { return valueAsDouble(value(name)); }
    std::string asString(std::string_view name) const;
    bool asBool(std::string_view name) const { return valueAsBool(value(name)); }
    // Reads for filters over big lists that build no Value: the text of a cell that holds text
    // (false for Null and numbers), and valueAsInt / valueAsDouble of a cell.
    bool text(int field, std::string_view& out) const;
    std::int64_t integer(int field) const;
    double number(int field) const;

private:
    const Dataset* ds_;
    const Value* loose_; // the record's Values, or null when its cells are compact
    std::uint32_t record_;
};

// A field of the current row: ds.field("SL").asDouble(), ds.field("DJ").setDouble(3.5).
// Setting a field in browse state starts edit() first; every assignment fires the field's change
// handler (also when the value is the same).
class Field {
public:
    Field(Dataset& ds, int index) : ds_(&ds), index_(index) {}
    int index() const { return index_; }
    const std::string& name() const;
    FieldType type() const;
    Value value() const;
    bool isNull() const { return db::isNull(value()); }
    std::int64_t asInt() const { return valueAsInt(value()); }
    double asDouble() const { return valueAsDouble(value()); }
    std::string asString() const { return valueAsString(value(), type()); }
    bool asBool() const { return valueAsBool(value()); }
    void setValue(const Value& v);
    void setInt(std::int64_t v) { setValue(Value(v)); }
    void setDouble(double v) { setValue(Value(v)); }
    void setString(const std::string& v) { setValue(Value(v)); }
    void setBool(bool v) { setValue(Value(std::int64_t(v ? 1 : 0))); }
    void setNull() { setValue(Value()); }

private:
    Dataset* ds_;
    int index_;
};

class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    // Change notifications for grids (a Qt model maps them to its signals). Row numbers are
    // 1-based; RowChanged with row 0 means every row.
    enum class Notify { AboutToReset, Reset, AboutToInsert, Inserted, AboutToRemove, Removed, RowChanged, CursorMoved };
    using Listener = std::function<void(Notify, int row)>;
    using Handler = std::function<void(Dataset&)>;
    using Predicate = std::function<bool(const RowView&)>;

    Dataset();
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // ---- opening ----
    // Runs the statement on the connection, reads every row and detaches. Sort is cleared; the
    // filter, handlers and indexes stay. Throws vanta::Error when the statement fails (the dataset
    // then keeps its previous rows).
    void open(Connection& conn, const std::string& sql, const std::vector<Value>& params = {});
    // Opens like open(), reading the statement in parts at once on parallel connections to the
    // same file: part i runs with parts[i] as its parameters and its rows follow those of part
    // i-1. For big lists whose statement splits by a key range; reopen runs the same parts.
    // Inside a transaction the parts run one after another on conn, so they see its changes.
    void openParts(Connection& conn, const std::string& sql, std::vector<std::vector<Value>> parts);
    // Replaces the stored statement without running it (the next reopen runs it).
    void setStatement(const std::string& sql, const std::vector<Value>& params = {});
    const std::string& sql() const { return sql_; }
    // Runs the stored statement again on the connection (ReopenDetached).
    void reopen(Connection& conn);
    // reopen, then back to the same row number, or the last row when the list got shorter.
    void requeryKeepRow(Connection& conn);
    // Keeps the rows of the next openings in compact storage (CompactColumns): for big lists that
    // are mostly read. Cells are read the same way; a record that is edited gets Values of its own.
    void setCompactStorage(bool on) { compactNext_ = on; }
    bool compactStorage() const { return compactNext_; }
    // Bytes held by the cells (compact columns and Values), for measuring.
    std::size_t cellBytes() const;
    // Opens with given fields and rows, no connection (templates built in code, tests).
    void openRows(std::vector<FieldDef> fields, std::vector<std::vector<Value>> rows);
    // Takes the rows, fields, statement and indexes of other as if this dataset had opened them
    // (other is left closed). This dataset keeps its listeners, handlers and filter and its own
    // indexes (built when other lacks them); other's further indexes come along as built. Lets a list be read elsewhere (another thread, its own
    // dataset) and put in place in one step.
    void takeRows(Dataset& other);
    void close();
    bool active() const { return state_ != State::Inactive; }

    // ---- fields ----
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldDef& fieldDef(int index) const { return fields_[static_cast<size_t>(index)]; }
    const std::vector<FieldDef>& fields() const { return fields_; }
    // -1 when there is no such field (names are case-sensitive).
    int fieldIndex(std::string_view name) const;
    // Throws vanta::Error when there is no such field.
    Field field(std::string_view name);
    Field field(int index) { return Field(*this, index); }
    Value value(int field) const;
    Value value(std::string_view name) const { return value(requireField(name)); }
    void setValue(int field, const Value& v);
    void setValue(std::string_view name, const Value& v) { setValue(requireField(name), v); }
    int requireField(std::string_view name) const;

    // ---- cursor (row numbers follow filter and sort) ----
    int recordCount() const { return static_cast<int>(view_.size()); }
    bool isEmpty() const { return view_.empty(); }
    // 1-based current row; 0 when empty.
    int recNo() const { return cur_ + 1; }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    // Every move posts a pending edit or insert first.
    void first();
    void last();
    void next();
    void prior();
    // Moves up to n rows (stops at the ends, setting EOF/BOF); moveBy(0) only posts. Returns the rows moved.
    int moveBy(int n);
    // Moves to row n, clamped to 1..recordCount.
    void moveTo(int n);
    // The current values of row n (1-based), without moving.
    RowView row(int n) const;
    RowView current() const { return row(recNo()); }

    // ---- states ----
    State state() const { return state_; }
    // Runs before-edit (which may throw to refuse). On an empty dataset appends a row instead.
    void edit();
    // Inserts a blank row before the current one / appends one at the end; runs after-insert.
    void insert();
    void append();
    void post();
    void cancel();
    // Deletes the current row (an insert in progress is cancelled instead; an edit is posted
    // first, so before-delete sees the values the change handlers last saw). Runs before-delete,
    // which may throw to keep the row. Throws vanta::Error on an empty dataset.
    void remove();

    // ---- events ----
    void setBeforeEdit(Handler h) { beforeEdit_ = std::move(h); }
    void setBeforeDelete(Handler h) { beforeDelete_ = std::move(h); }
    void setAfterInsert(Handler h) { afterInsert_ = std::move(h); }
    // Fires after the field is assigned. A handler may assign other fields, whose handlers fire in
    // turn; a field whose handler is already running does not fire again (no endless cascades).
    void setFieldChange(std::string_view name, Handler h);
    int addListener(Listener l);
    void removeListener(int id);

    // ---- filter and sort ----
    void setFilter(Predicate p);
    void clearFilter();
    bool filtered() const { return static_cast<bool>(filter_); }
    // Predicates for filters: field contains text literally (ASCII letters case-insensitive unless
    // asked), and field equals a value (after conversion to the field type; Null equals Null).
    Predicate containsText(std::string_view name, const std::string& text, bool caseSensitive = false) const;
    Predicate equals(std::string_view name, const Value& v) const;
    // Stable sort by one field (Null first ascending, last descending).
    void setSort(std::string_view name, bool descending);
    void clearSort();
    // "名称 DESC", "名称 ASC" or "" when in query order.
    std::string sortText() const;

    // ---- lookup ----
    using Keys = std::vector<std::pair<std::string, Value>>;
    // The first row (in current order) whose fields equal the keys, or 0.
    int findRow(const Keys& keys) const;
    // findRow and move there; false (cursor unchanged) when none.
    bool locate(const Keys& keys);
    // Keeps a hash index on the field so findRow/locate with it do not walk the rows.
    void addIndex(std::string_view name);

    // ---- change log ----
    bool hasChanges() const;
    // Back to the rows as opened: pending edit, inserts, deletes and changes undone, no handlers
    // run, cursor to the first row.
    void discardAll();
    // Writes pending inserts, deletes and updates to the table on conn, by column name with bound
    // values (fields the table lacks are skipped). Runs inside the caller's transaction; the log is
    // kept until acceptChanges(), so a rolled-back transaction can be retried. Throws vanta::Error
    // when a row to delete or update is no longer found.
    void applyUpdates(Connection& conn, const std::string& table);
    // The current rows become the rows as opened (after the caller committed).
    void acceptChanges();

private:
    struct Impl;
    friend class Field;
    friend class RowView;

    enum class RecStatus : std::uint8_t { Unchanged, Modified, Inserted, Deleted };

    static constexpr std::uint32_t kCompact = UINT32_MAX;
    // The record's Values; null when its cells are compact (then read with cell()).
    const Value* looseValues(std::uint32_t rec) const
    {
        if (!compactMode_)
            return cells_.record(rec);
        const std::uint32_t l = looseOf_[rec];
        return l == kCompact ? nullptr : cells_.record(l);
    }
    // The record's Values to change; a compact record gets Values of its own first.
    Value* writable(std::uint32_t rec);
    Value cell(std::uint32_t rec, int field) const
    {
        if (const Value* v = looseValues(rec))
            return v[field];
        return compact_.get(rec, static_cast<std::size_t>(field));
    }
    std::size_t hashCell(std::uint32_t rec, int field) const;
    bool cellEquals(std::uint32_t rec, int field, const Value& v) const;
    int compareCells(std::uint32_t a, std::uint32_t b, int field) const;
    std::vector<Value> rowValues(std::uint32_t rec) const;
    void checkBrowse();
    void notify(Notify n, int row);
    void rebuildView();
    void loadFrom(Connection& conn);
    void fireChange(int field);
    void startInsert(bool atEnd);
    // indexesBuilt: per index, whether it already holds these records (taken with them).
    void install(std::vector<FieldDef> fields, CellStore cells, const std::vector<bool>* indexesBuilt = nullptr,
                 CompactColumns* compact = nullptr);
    void rebuildIndexes(const std::vector<bool>* built = nullptr);
    void rebuildIndex(std::size_t which);
    const std::vector<std::uint32_t>& viewPositions() const;

    std::vector<FieldDef> fields_;
    std::unordered_map<std::string, int> fieldByName_;
    CellStore cells_;                         // record r: fields_.size() values (compact: the edited and inserted records)
    CompactColumns compact_;                  // compact storage: the records as opened
    std::vector<std::uint32_t> looseOf_;      // compact storage: record -> its Values in cells_, or kCompact
    bool compactMode_ = false;                // the rows are in compact storage
    bool compactNext_ = false;                // setCompactStorage
    std::vector<RecStatus> status_;           // per record
    std::unordered_map<std::uint32_t, std::vector<Value>> original_; // opened values of changed records
    std::uint32_t openedCount_ = 0;          // records [0, openedCount_) came from the statement
    std::vector<std::uint32_t> base_;         // live records in query order (inserts where made)
    std::vector<std::uint32_t> view_;         // base_ filtered and sorted: row n is view_[n-1]
    int cur_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    State state_ = State::Inactive;
    std::vector<Value> editBackup_;
    int insertReturn_ = -1;                   // row to return to when an insert is cancelled

    std::string sql_;
    std::vector<Value> params_;
    std::vector<std::vector<Value>> parts_;   // openParts: the parameters of each part
    Predicate filter_;
    int sortField_ = -1;
    bool sortDesc_ = false;

    Handler beforeEdit_, beforeDelete_, afterInsert_;
    std::unordered_map<std::string, Handler> changeByName_;
    std::vector<Handler> fieldChange_;        // per field, resolved from changeByName_ at open
    std::vector<std::uint8_t> firing_;        // per field: its change handler is running
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;

    std::unique_ptr<Impl> impl_;              // indexes and cached positions
};

} // namespace vanta::db
