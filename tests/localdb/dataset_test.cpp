// Dataset: cursor marks, states, handlers, detached open, filter/sort, change log, lookup.
#include "base/error.h"
#include "localdb/dataset.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vanta;
using namespace vanta::db;

namespace {

// Builds an in-memory connection with an empty passphrase holding four goods rows. Row 3 has a
// Null price and rows 2 to 4 have Null dates. Row 4 stores price 2 as a whole number under
// NUMERIC. The sort, filter and lookup expectations below are traced from these rows.
Connection memoryDb()
{
    Connection c = Connection::create(":memory:", "");
    c.exec("CREATE TABLE 商品 (ID INTEGER, 名称 TEXT, 条形码 TEXT, 零售价 NUMERIC, 序列号管理 BOOLEAN, 日期 DATETIME);"
           "INSERT INTO 商品 VALUES (1,'苹果','690001',3.5,0,'2026-01-02');"
           "INSERT INTO 商品 VALUES (2,'香蕉','690002',12,1,NULL);"
           "INSERT INTO 商品 VALUES (3,'apple pie','690003',NULL,0,NULL);"
           "INSERT INTO 商品 VALUES (4,'青苹果','690004',2,0,NULL);");
    return c;
}

// Reads one field of rows 1 to recordCount() as text, so the list follows whatever filter and sort
// are in force at the time of the call.
std::vector<std::string> column(Dataset& ds, const std::string& name)
{
    std::vector<std::string> r;
    for (int n = 1; n <= ds.recordCount(); ++n)
        r.push_back(ds.row(n).asString(name));
    return r;
}

// Opens all four goods in ID order through a bound parameter (ID >= 1) and returns the dataset so
// callers can chain on it.
Dataset& openGoods(Dataset& ds, Connection& c)
{
    ds.open(c, "SELECT * FROM 商品 WHERE ID >= ? ORDER BY ID", {std::int64_t(1)});
    return ds;
}

} // namespace

TEST(DatasetCursor, MarksAndRowNumbers)
{
    // An empty dataset is at both bof and eof with recNo 0. Moves do nothing there, a field reads
    // Null, and remove() throws.
    Dataset empty;
    empty.openRows({{"A", FieldType::Integer}}, {});
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.recNo(), 0);
    empty.next();
    empty.last();
    EXPECT_EQ(empty.recNo(), 0);
    EXPECT_TRUE(empty.field("A").isNull());
    EXPECT_THROW(empty.remove(), Error);

    Dataset ds;
    ds.openRows({{"A", FieldType::Integer}}, {{1}, {2}, {3}});
    // Each step runs its op, then checks recNo and both marks, so every row of the table depends
    // on the state the previous step left.
    struct Step {
        const char* what;
        std::function<void(Dataset&)> op;
        int recNo;
        bool bof, eof;
    };
    // bof and eof are marks left by moves rather than by position. Passing the last row sets eof
    // without moving, and moveTo clears both marks even at row 1 or 3. moveBy returns the distance
    // actually moved: -9 from row 2 gives -1, and 9 from row 1 gives 2 and sets eof.
    const std::vector<Step> steps = {
        {"opened", [](Dataset&) {}, 1, true, false},
        {"next", [](Dataset& d) { d.next(); }, 2, false, false},
        {"next to last", [](Dataset& d) { d.next(); }, 3, false, false},
        {"next past last", [](Dataset& d) { d.next(); }, 3, false, true},
        {"prior", [](Dataset& d) { d.prior(); }, 2, false, false},
        {"moveBy far back", [](Dataset& d) { EXPECT_EQ(d.moveBy(-9), -1); }, 1, true, false},
        {"moveBy 0 keeps marks", [](Dataset& d) { d.moveBy(0); }, 1, true, false},
        {"prior at bof", [](Dataset& d) { d.prior(); }, 1, true, false},
        {"moveBy far forward", [](Dataset& d) { EXPECT_EQ(d.moveBy(9), 2); }, 3, false, true},
        {"first", [](Dataset& d) { d.first(); }, 1, true, false},
        {"last", [](Dataset& d) { d.last(); }, 3, false, true},
        {"moveTo clamps low", [](Dataset& d) { d.moveTo(0); }, 1, false, false},
        {"moveTo clamps high", [](Dataset& d) { d.moveTo(99); }, 3, false, false},
    };
    for (const auto& s : steps) {
        s.op(ds);
        EXPECT_EQ(ds.recNo(), s.recNo) << s.what;
        EXPECT_EQ(ds.bof(), s.bof) << s.what;
        EXPECT_EQ(ds.eof(), s.eof) << s.what;
    }
    // Passing the last row sets eof, so this first/next loop visits each of the 3 rows once.
    int seen = 0;
    for (ds.first(); !ds.eof(); ds.next())
        ++seen;
    EXPECT_EQ(seen, 3);
}

// The rows outlive the connection's scope. Declared column types map to field types (NUMERIC to
// Double, BOOLEAN to Boolean, DATETIME to Date). Expression columns are typed from their values.
// The banana row is filtered out by the bound parameter, which leaves IDs 1, 3 and 4.
TEST(DatasetOpen, TypesFromDeclarationsAndValuesStayAfterConnectionCloses)
{
    Dataset ds;
    {
        Connection c = memoryDb();
        ds.open(c, "SELECT *, ID * 10 AS 十倍, 'x' AS 标记 FROM 商品 WHERE 名称 <> ? ORDER BY ID", {std::string("香蕉")});
    }
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.fieldDef(ds.fieldIndex("ID")).type, FieldType::Integer);
    EXPECT_EQ(ds.fieldDef(ds.fieldIndex("零售价")).type, FieldType::Double);
    EXPECT_EQ(ds.fieldDef(ds.fieldIndex("序列号管理")).type, FieldType::Boolean);
    EXPECT_EQ(ds.fieldDef(ds.fieldIndex("日期")).type, FieldType::Date);
    EXPECT_EQ(ds.fieldDef(ds.fieldIndex("十倍")).type, FieldType::Integer);
    EXPECT_EQ(ds.fieldDef(ds.fieldIndex("标记")).type, FieldType::Text);
    EXPECT_EQ(ds.fieldIndex("id"), -1); // names are case-sensitive
    EXPECT_THROW(ds.field("不存在"), Error);

    // The cursor is on the first row (ID 1). The date reads back as ISO text, and a false Boolean
    // reads as "False".
    EXPECT_EQ(ds.field("名称").asString(), "苹果");
    EXPECT_EQ(ds.field("日期").asString(), "2026-01-02");
    EXPECT_EQ(ds.field("序列号管理").asString(), "False");
    // The last row is ID 4, so the ten-times column reads 4 × 10 = 40.
    ds.last();
    // NUMERIC keeps 2 as an integer in the file; the field still reads a double.
    EXPECT_TRUE(std::holds_alternative<double>(ds.field("零售价").value()));
    EXPECT_EQ(ds.field("十倍").asInt(), 40);
}

// Stored values that do not match the declared type are converted as an assignment would be,
// or kept as they are when they do not fit.
TEST(DatasetOpen, OddStoredValuesReadInTheDeclaredType)
{
    // decl is the declared column type, and expected is the Value read back after opening.
    struct Case {
        const char* decl;
        const char* stored; // SQL literal
        Value expected;
    };
    // Examples traced in the cases: 2.6 in an INTEGER column reads 3, '' reads Null, and 'abc'
    // does not fit and stays text. 4 under MONEY reads 4.0, 'True' under BOOLEAN reads 1, and 7
    // under STRING reads "7".
    const Case cases[] = {
        {"INTEGER", "'abc'", std::string("abc")},
        {"INTEGER", "''", Value()},
        {"INTEGER", "2.6", std::int64_t(3)},
        {"INTEGER", "X'3132'", std::int64_t(12)},
        {"INTEGER", "NULL", Value()},
        {"MONEY", "4", 4.0},
        {"MONEY", "'n/a'", std::string("n/a")},
        {"BOOLEAN", "'True'", std::int64_t(1)},
        {"BOOLEAN", "1.5", std::int64_t(1)},
        {"BOOLEAN", "'x'", std::string("x")},
        {"DATE", "'2026-01-02'", std::string("2026-01-02")},
        {"STRING", "7", std::string("7")},
        {"STRING", "2.5", std::string("2.5")},
    };
    Connection c = Connection::create(":memory:", "");
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.decl) + " " + k.stored);
        // The table is dropped and recreated for each case, so it holds exactly one row under the
        // case's declared type.
        c.exec("DROP TABLE IF EXISTS t; CREATE TABLE t (v " + std::string(k.decl) + ");"
               "INSERT INTO t VALUES (" + k.stored + ");");
        Dataset ds;
        ds.open(c, "SELECT v FROM t");
        ASSERT_EQ(ds.recordCount(), 1);
        EXPECT_EQ(ds.value(0), k.expected);
    }
    // An expression column takes the type of its first value; later values follow it.
    Dataset ds;
    // The first value 1 makes the column Integer. The later '4' then converts to 4, while 'z'
    // cannot be converted and stays text.
    ds.open(c, "SELECT 1 AS x UNION ALL SELECT '4' UNION ALL SELECT 'z'");
    EXPECT_EQ(ds.fieldDef(0).type, FieldType::Integer);
    EXPECT_EQ(ds.row(2).value(0), Value(std::int64_t(4)));
    EXPECT_EQ(ds.row(3).value(0), Value(std::string("z")));
}

// The failing open throws before the old rows are replaced, so all 4 goods stay readable.
TEST(DatasetOpen, FailedStatementKeepsPreviousRows)
{
    Connection c = memoryDb();
    Dataset ds;
    openGoods(ds, c);
    EXPECT_THROW(ds.open(c, "SELECT * FROM 没有这张表"), Error);
    EXPECT_EQ(ds.recordCount(), 4);
}

TEST(DatasetValues, AssignmentConvertsToFieldType)
{
    Dataset ds;
    // A single row of Nulls, one field per type, so each setter below runs the conversion for its
    // own field type.
    ds.openRows({{"I", FieldType::Integer}, {"D", FieldType::Double}, {"B", FieldType::Boolean},
                 {"T", FieldType::Text}, {"日期", FieldType::Date}},
        {{Value(), Value(), Value(), Value(), Value()}});
    ds.field("I").setString("42");
    // Surrounding spaces are accepted, " 2.5 " reads 2.5. A text field given 0.1 + 0.2 reads
    // "0.3", and a date given with slashes reads back with dashes.
    ds.field("D").setString(" 2.5 ");
    ds.field("B").setString("True");
    ds.field("T").setDouble(0.1 + 0.2);
    ds.field("日期").setString("2026/03/04");
    EXPECT_EQ(ds.field("I").asInt(), 42);
    EXPECT_DOUBLE_EQ(ds.field("D").asDouble(), 2.5);
    EXPECT_TRUE(ds.field("B").asBool());
    EXPECT_EQ(ds.field("T").asString(), "0.3");
    EXPECT_EQ(ds.field("日期").asString(), "2026-03-04");
    // An empty string makes the Double field Null, and a Null field reads 0 through asDouble().
    ds.field("D").setString("");
    EXPECT_TRUE(ds.field("D").isNull());
    EXPECT_EQ(ds.field("D").asDouble(), 0);
    // A failed conversion throws and leaves the earlier value 42 in place.
    EXPECT_THROW(ds.field("I").setString("abc"), Error);
    EXPECT_EQ(ds.field("I").asInt(), 42);
}

// The first assignment while browsing starts the edit, so beforeEdit runs once for two sets. Moves
// post the edit, including moveBy(0), which posts without moving. A beforeEdit handler that throws
// blocks the edit and leaves the state Browse.
TEST(DatasetStates, EditPostCancelAndMovesPost)
{
    Dataset ds;
    ds.openRows({{"A", FieldType::Integer}}, {{1}, {2}, {3}});
    int beforeEdits = 0;
    ds.setBeforeEdit([&](Dataset&) { ++beforeEdits; });

    ds.field("A").setInt(10); // browse: starts the edit
    ds.field("A").setInt(11);
    EXPECT_EQ(ds.state(), Dataset::State::Edit);
    EXPECT_EQ(beforeEdits, 1);
    ds.cancel();
    EXPECT_EQ(ds.field("A").asInt(), 1);

    ds.field("A").setInt(10);
    ds.next(); // posts
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.row(1).asInt("A"), 10);

    ds.field("A").setInt(20);
    ds.moveBy(0); // posts without moving
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.row(2).asInt("A"), 20);

    ds.setBeforeEdit([](Dataset&) { throw Error("不能修改"); });
    EXPECT_THROW(ds.field("A").setInt(99), Error);
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.field("A").asInt(), 20);
}

// insert() puts the new row at the cursor's position (row 2). append() posts that insert first and
// then adds row 5 after the 4 rows. Cancelling the append drops the appended row and puts the
// cursor back on row 2.
TEST(DatasetStates, InsertAppendRemove)
{
    Dataset ds;
    ds.openRows({{"A", FieldType::Integer}}, {{1}, {2}, {3}});
    ds.moveTo(2);
    ds.insert();
    EXPECT_EQ(ds.recNo(), 2);
    ds.field("A").setInt(15);
    ds.append(); // posts the insert first
    EXPECT_EQ(ds.recNo(), 5);
    ds.cancel(); // the appended row goes, cursor back where it was
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(column(ds, "A"), (std::vector<std::string>{"1", "15", "2", "3"}));

    // Row 3 now holds A = 2, so this handler refuses its removal and the count stays 4.
    ds.setBeforeDelete([](Dataset& d) {
        if (d.field("A").asInt() == 2)
            throw Error("不能删除");
    });
    ds.moveTo(3);
    EXPECT_THROW(ds.remove(), Error);
    EXPECT_EQ(ds.recordCount(), 4);
    ds.last();
    // Removing the last of 4 rows leaves the cursor on the new last row, row 3.
    ds.remove(); // the last row: cursor onto the new last row
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(column(ds, "A"), (std::vector<std::string>{"1", "15", "2"}));

    Dataset empty;
    empty.openRows({{"A", FieldType::Integer}}, {});
    // edit() on an empty dataset turns into an Insert, and post() then leaves one row.
    empty.edit(); // an edit of an empty dataset appends
    EXPECT_EQ(empty.state(), Dataset::State::Insert);
    empty.post();
    EXPECT_EQ(empty.recordCount(), 1);
}

// The line arithmetic of the document editors: amount = quantity x price, running totals by differences.
class LineDataset : public ::testing::Test {
protected:
    // Two blank rows with handlers that keep running totals across rows. beforeEdit snapshots the
    // row's SL and JE, so the field-change handlers move each total by the difference from that
    // snapshot. log records the order in which handlers run.
    void SetUp() override
    {
        ds.openRows({{"ID", FieldType::Integer}, {"SL", FieldType::Double}, {"DJ", FieldType::Double},
                     {"JE", FieldType::Double}},
            {{Value(), Value(), Value(), Value()}, {Value(), Value(), Value(), Value()}});
        ds.setBeforeEdit([this](Dataset& d) {
            prevSL = d.field("SL").asDouble();
            prevJE = d.field("JE").asDouble();
            log += "E";
        });
        // Removal subtracts the row's current values, which are the edited ones when the row is in
        // Edit.
        ds.setBeforeDelete([this](Dataset& d) {
            totalSL -= d.field("SL").asDouble();
            totalJE -= d.field("JE").asDouble();
        });
        // Setting JE here fires the JE handler, which is why an S in the log is followed by a J.
        ds.setFieldChange("SL", [this](Dataset& d) {
            log += "S";
            totalSL = d.field("SL").asDouble() + (totalSL - prevSL);
            prevSL = d.field("SL").asDouble();
            d.field("JE").setDouble(d.field("DJ").asDouble() * d.field("SL").asDouble());
        });
        ds.setFieldChange("DJ", [this](Dataset& d) {
            log += "D";
            d.field("JE").setDouble(d.field("SL").asDouble() * d.field("DJ").asDouble());
        });
        ds.setFieldChange("JE", [this](Dataset& d) {
            log += "J";
            totalJE = d.field("JE").asDouble() + (totalJE - prevJE);
            prevJE = d.field("JE").asDouble();
        });
        // The after-insert handler posts at once, so append() returns in Browse with a row that
        // already has ID 0.
        ds.setAfterInsert([](Dataset& d) {
            d.field("ID").setInt(0);
            d.post();
        });
    }
    Dataset ds;
    double prevSL = 0, prevJE = 0, totalSL = 0, totalJE = 0;
    std::string log;
};

TEST_F(LineDataset, AmountsAndTotalsFollowEachChange)
{
    // Trace: the edit starts (E). DJ fires (D) and sets JE = 0 × 3.5 = 0, which fires J even
    // though JE only goes from Null to 0. Setting SL to 2 then runs S (total 2) and J (JE 7, total
    // 7).
    ds.field("DJ").setDouble(3.5); // price first: quantity blank, amount 0
    EXPECT_EQ(ds.field("JE").asDouble(), 0);
    EXPECT_EQ(totalJE, 0);
    ds.field("SL").setDouble(2);
    EXPECT_EQ(ds.field("JE").asDouble(), 7);
    EXPECT_EQ(totalSL, 2);
    EXPECT_EQ(totalJE, 7);
    EXPECT_EQ(log, "EDJSJ");

    // next posts row 1 and the edit of row 2 snapshots 0 and 0. SL 3 makes totalSL 3 + 2 = 5, and
    // DJ 0.1 makes totalJE 0.3 + 7. Back on row 1 the snapshot is 2 and 7, so SL 4 gives 4 + (5 −
    // 2) = 7 and JE 14.
    ds.next();
    ds.field("SL").setDouble(3);
    ds.field("DJ").setDouble(0.1);
    EXPECT_EQ(ds.field("JE").asDouble(), 3 * 0.1); // unrounded
    ds.first();
    ds.field("SL").setDouble(4); // totals move by the difference
    EXPECT_DOUBLE_EQ(totalSL, 7);
    EXPECT_DOUBLE_EQ(totalJE, 14 + 3 * 0.1);
    // Removal subtracts the edited 4 and 14, which leaves 3 and about 0.3.
    ds.remove(); // in edit: the edited values leave the totals
    EXPECT_DOUBLE_EQ(totalSL, 3);
    EXPECT_NEAR(totalJE, 3 * 0.1, 1e-12);

    ds.append(); // after-insert sets ID 0 and posts at once
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.field("ID").asInt(), 0);
    EXPECT_EQ(ds.recordCount(), 2);

    double keepSL = totalSL, keepJE = totalJE;
    // The rows as opened return (two blank rows) while the totals stay put, because no handler
    // runs. The cursor goes to row 1 and no changes remain.
    ds.discardAll(); // no handler runs
    EXPECT_EQ(totalSL, keepSL);
    EXPECT_EQ(totalJE, keepJE);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_TRUE(ds.row(1).isNull("SL"));
    EXPECT_TRUE(ds.row(2).isNull("JE"));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_FALSE(ds.hasChanges());
}

// Setting A to 1 sets B to 2, and B's handler sets A to 20. A's handler is still running, so A is
// stored without firing again and the order is only AB.
TEST(DatasetHandlers, CascadesBackToARunningFieldStop)
{
    Dataset ds;
    ds.openRows({{"A", FieldType::Integer}, {"B", FieldType::Integer}}, {{0, 0}});
    std::string order;
    ds.setFieldChange("A", [&](Dataset& d) {
        order += "A";
        d.field("B").setInt(d.field("A").asInt() + 1);
    });
    ds.setFieldChange("B", [&](Dataset& d) {
        order += "B";
        d.field("A").setInt(d.field("B").asInt() * 10); // A is running: stored, not fired again
    });
    ds.field("A").setInt(1);
    EXPECT_EQ(order, "AB");
    EXPECT_EQ(ds.field("B").asInt(), 2);
    EXPECT_EQ(ds.field("A").asInt(), 20);
    // Assigning an unchanged value still fires the handlers.
    ds.field("A").setInt(1); // same value: fires again
    EXPECT_EQ(order, "ABAB");
}

TEST(DatasetFilterSort, RowNumbersFollowFilterAndSort)
{
    Connection c = memoryDb();
    Dataset ds;
    openGoods(ds, c);

    // Ascending price puts Null first: 3 (Null), 4 (2), 1 (3.5), 2 (12). Descending reverses this.
    // Ascending by the serial flag keeps the false rows 1, 3, 4 in query order ahead of row 2.
    ds.setSort("零售价", false); // Null first ascending, stable
    EXPECT_EQ(column(ds, "ID"), (std::vector<std::string>{"3", "4", "1", "2"}));
    EXPECT_EQ(ds.sortText(), "零售价 ASC");
    ds.setSort("零售价", true);
    EXPECT_EQ(column(ds, "ID"), (std::vector<std::string>{"2", "1", "4", "3"}));
    ds.setSort("序列号管理", false); // equal keys keep query order
    EXPECT_EQ(column(ds, "ID"), (std::vector<std::string>{"1", "3", "4", "2"}));

    struct Case {
        const char* what;
        Dataset::Predicate filter;
        std::vector<std::string> ids;
    };
    // By default ASCII letters match in any case, and a third argument of true makes the match
    // case-sensitive. % is matched literally, and a number is matched by its text. equals converts
    // the text "2" to the field's integer, and equals with a Null Value matches the Null price.
    const std::vector<Case> cases = {
        {"Chinese substring", ds.containsText("名称", "苹果"), {"1", "4"}},
        {"ASCII letters any case", ds.containsText("名称", "APPLE"), {"3"}},
        {"case-sensitive", ds.containsText("名称", "APPLE", true), {}},
        {"wildcards are literal", ds.containsText("名称", "%"), {}},
        {"number as text", ds.containsText("零售价", "3.5"), {"1"}},
        {"equals converts text", ds.equals("ID", std::string("2")), {"2"}},
        {"equals Null", ds.equals("零售价", Value()), {"3"}},
    };
    for (const auto& k : cases) {
        ds.setFilter(k.filter);
        EXPECT_EQ(column(ds, "ID"), k.ids) << k.what;
    }
    // With the filter, query order gives IDs 1 and 4. Sorting by ID descending gives 4 and 1, and
    // the cursor follows ID 1 to row 2.
    ds.setFilter(ds.containsText("名称", "苹果"));
    ds.clearSort();
    EXPECT_EQ(column(ds, "ID"), (std::vector<std::string>{"1", "4"}));
    ds.setSort("ID", true);
    EXPECT_EQ(ds.recNo(), 2); // the cursor stays on its row of data
    EXPECT_EQ(ds.field("ID").asInt(), 1);

    // Reopening keeps the filter and clears the sort.
    ds.reopen(c);
    // Reopening keeps the filter but drops the sort.
    EXPECT_EQ(ds.sortText(), "");
    EXPECT_EQ(column(ds, "ID"), (std::vector<std::string>{"1", "4"}));
    ds.clearFilter();
    EXPECT_EQ(ds.recordCount(), 4);
}

// A requery keeps the row number, clamped to the new count. After IDs 3 and 4 are deleted, the
// cursor at row 4 goes to row 2, and an empty result gives 0.
TEST(DatasetRequery, KeepsRowNumberClampedToShorterList)
{
    Connection c = memoryDb();
    Dataset ds;
    openGoods(ds, c);
    ds.moveTo(2);
    ds.requeryKeepRow(c);
    EXPECT_EQ(ds.recNo(), 2);
    ds.last();
    c.exec("DELETE FROM 商品 WHERE ID > 2");
    ds.requeryKeepRow(c);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.recNo(), 2);
    c.exec("DELETE FROM 商品");
    ds.requeryKeepRow(c);
    EXPECT_EQ(ds.recNo(), 0);
}

// A list read in parts on parallel connections to a file: rows in part order, reopen reads the
// same parts, a transaction's own rows are seen, and edits across the parts' blocks undo right.
class DatasetParts : public ::testing::Test {
protected:
    // Writes 3000 rows to a passphrase-keyed file inside one transaction. The single prepared
    // insert is bound, run and reset for each row. The price of row i is i × 0.5.
    void SetUp() override
    {
        Connection c = Connection::create(dir.file("parts.db"), "key");
        c.exec("CREATE TABLE 商品 (ID INTEGER, 名称 TEXT, 零售价 NUMERIC)");
        Transaction t(c);
        Statement ins(c, "INSERT INTO 商品 VALUES (?, ?, ?)");
        for (int i = 1; i <= 3000; ++i) { // parts over a thousand rows fill several blocks
            ins.bind(1, i).bind(2, "商品" + std::to_string(i)).bind(3, i * 0.5);
            ins.exec();
            ins.reset();
        }
        t.commit();
    }
    // Each parameter pair runs as one part, and the rows follow the listed order. IDs 2001 to 3000
    // come first, then 1 to 1000, then 1001 to 2000, so row 1001 is ID 1.
    void openInThree(Dataset& ds, Connection& c)
    {
        ds.openParts(c, "SELECT ID, 名称, 零售价 FROM 商品 WHERE ID >= ? AND ID <= ? ORDER BY ID",
                     {{std::int64_t(2001), std::int64_t(9999)}, {std::int64_t(1), std::int64_t(1000)},
                      {std::int64_t(1001), std::int64_t(2000)}});
    }
    std::vector<std::int64_t> ids(Dataset& ds)
    {
        std::vector<std::int64_t> r;
        for (int n = 1; n <= ds.recordCount(); ++n)
            r.push_back(ds.row(n).asInt("ID"));
        return r;
    }
    // Both ends are included.
    static std::vector<std::int64_t> range(int from, int to)
    {
        std::vector<std::int64_t> r;
        for (int i = from; i <= to; ++i)
            r.push_back(i);
        return r;
    }
    test::TempFolder dir;
};

TEST_F(DatasetParts, RowsComeInPartOrderOnEveryOpen)
{
    Connection c(dir.file("parts.db"), "key");
    Dataset ds;
    openInThree(ds, c);
    auto expected = range(2001, 3000);
    for (auto i : range(1, 2000))
        expected.push_back(i);
    EXPECT_EQ(ids(ds), expected);
    EXPECT_EQ(ds.fieldDef(2).type, FieldType::Double);
    EXPECT_EQ(ds.row(1001).asString("名称"), "商品1");

    // reopen runs the same parts; rows written in a transaction are seen by all of them
    c.exec("INSERT INTO 商品 VALUES (5000, '新品', 1)");
    // The row inserted inside the still-open transaction is seen by the reopen, which gives 3002
    // rows. ID 5000 ends the first part, so it lands on row 1001.
    Transaction t(c);
    c.exec("INSERT INTO 商品 VALUES (1500, '未提交', 1)");
    ds.reopen(c);
    EXPECT_EQ(ds.recordCount(), 3002);
    EXPECT_EQ(ds.row(1001).asInt("ID"), 5000);
    EXPECT_GT(ds.findRow({{"名称", std::string("未提交")}}), 0);
}

TEST_F(DatasetParts, ExpressionColumnTakesTheTypeOfTheVeryFirstValue)
{
    Connection c(dir.file("parts.db"), "key");
    Dataset ds;
    // the first part starts with fractions, the second with whole numbers, the third mixes text in
    ds.openParts(c, "SELECT ID, CASE WHEN ID > 2000 THEN ID * 0.5 WHEN ID = 1500 THEN '12.5' ELSE ID END AS X "
                    "FROM 商品 WHERE ID >= ? AND ID <= ? ORDER BY ID",
                 {{std::int64_t(2001), std::int64_t(9999)}, {std::int64_t(1), std::int64_t(1000)},
                  {std::int64_t(1001), std::int64_t(2000)}});
    // The very first value is ID 2001 × 0.5 = 1000.5, so the column is Double and every later
    // value is converted. Row 1001 (ID 1) reads 1.0. Row 2500 is ID 1500, the 500th row of the
    // third part, whose '12.5' reads 12.5.
    ASSERT_EQ(ds.fieldDef(1).type, FieldType::Double);
    for (int n = 1; n <= ds.recordCount(); ++n)
        ASSERT_TRUE(std::holds_alternative<double>(ds.row(n).value(1))) << n;
    EXPECT_EQ(ds.row(1).asDouble("X"), 1000.5);
    EXPECT_EQ(ds.row(1001).asDouble("X"), 1);
    EXPECT_EQ(ds.row(2500).asDouble("X"), 12.5);
}

TEST_F(DatasetParts, FailingPartKeepsThePreviousRows)
{
    Connection c(dir.file("parts.db"), "key");
    Dataset ds;
    openInThree(ds, c);
    // Dropping the table makes the reopen fail, and the 3000 rows already read stay in place.
    c.exec("DROP TABLE 商品");
    EXPECT_THROW(ds.reopen(c), Error);
    EXPECT_EQ(ds.recordCount(), 3000);
}

TEST_F(DatasetParts, EditsAcrossBlocksUndoAndAcceptInPlace)
{
    Connection c(dir.file("parts.db"), "key");
    Dataset ds;
    openInThree(ds, c);
    // Row 1500 is the 500th row of the second part, ID 500, whose name was 商品500.
    ds.moveTo(1500); // a row of the second part
    ds.field("名称").setString("改过");
    ds.post();
    for (int i = 0; i < 100; ++i) { // more than the spare room of the last block
        ds.append();
        ds.field("ID").setInt(10000 + i);
        ds.post();
    }
    // The 101st append is cancelled, so the count is 3000 + 100 and the last ID is 10099.
    ds.append();
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 3100);
    EXPECT_EQ(ds.row(3100).asInt("ID"), 10099);
    EXPECT_EQ(ds.row(1500).asString("名称"), "改过");
    ds.discardAll();
    EXPECT_EQ(ds.recordCount(), 3000);
    EXPECT_EQ(ds.row(1500).asString("名称"), "商品500");

    // Row 3000 is ID 2000. Its removal and the appended ID 7 are accepted, so they become the rows
    // as opened, which discardAll() then keeps.
    ds.moveTo(3000);
    ds.remove();
    ds.append();
    ds.field("ID").setInt(7);
    ds.post();
    ds.acceptChanges();
    ds.setSort("ID", true);
    EXPECT_EQ(ds.row(1).asInt("ID"), 3000);
    ds.clearSort();
    EXPECT_EQ(ds.row(3000).asInt("ID"), 7);
    EXPECT_EQ(ds.row(2999).asInt("ID"), 1999);
    ds.discardAll(); // the accepted rows stay
    EXPECT_EQ(ds.recordCount(), 3000);
}

TEST(DatasetLookup, IndexStaysRightAfterEditsInsertsDeletes)
{
    Connection c = memoryDb();
    Dataset ds;
    openGoods(ds, c);
    // The index is on the barcode. locate moves the cursor on a hit and leaves it where it was on
    // a miss.
    ds.addIndex("条形码");
    auto bar = [](const char* b) { return Dataset::Keys{{"条形码", std::string(b)}}; };

    EXPECT_TRUE(ds.locate(bar("690003")));
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.locate(bar("999")));
    EXPECT_EQ(ds.recNo(), 3);

    // Editing the barcode of row 3 moves it in the index, so the old code no longer finds it.
    ds.field("条形码").setString("777");
    ds.post();
    EXPECT_EQ(ds.findRow(bar("690003")), 0);
    EXPECT_EQ(ds.findRow(bar("777")), 3);

    ds.append();
    ds.field("条形码").setString("888");
    ds.field("ID").setInt(5);
    ds.first(); // posts
    EXPECT_EQ(ds.findRow(bar("888")), 5);
    // Every key given must match, so 888 with ID 6 finds nothing.
    EXPECT_EQ(ds.findRow({{"条形码", std::string("888")}, {"ID", std::int64_t(6)}}), 0);

    ds.moveTo(2);
    // Removing row 2 shifts the rows after it, and 888 moves from row 5 to row 4.
    ds.remove();
    EXPECT_EQ(ds.findRow(bar("690002")), 0);
    EXPECT_EQ(ds.findRow(bar("888")), 4);

    // Duplicates: the first in the current order; hidden rows are not found.
    ds.moveTo(4);
    // Row 4 (ID 5) now shares barcode 690001 with ID 1. Lookups return the first match in the
    // current order: ID 1 in query order, then ID 5 once the IDs are sorted 5, 4, 3, 1.
    ds.field("条形码").setString("690001");
    ds.post();
    EXPECT_EQ(ds.findRow(bar("690001")), 1);
    ds.setSort("ID", true);
    EXPECT_EQ(ds.field("ID").asInt(), 5);
    EXPECT_EQ(ds.findRow(bar("690001")), 1);
    // With only ID 1 visible, it is row 1, and ID 3's barcode 777 is hidden.
    ds.setFilter(ds.equals("ID", std::int64_t(1)));
    EXPECT_EQ(ds.findRow(bar("690001")), 1);
    EXPECT_EQ(ds.findRow(bar("777")), 0);

    // Unindexed lookups walk the rows and agree; a key that cannot be an ID matches nothing.
    ds.clearFilter();
    EXPECT_EQ(ds.findRow({{"名称", std::string("青苹果")}}), ds.findRow(bar("690004")));
    EXPECT_EQ(ds.findRow({{"ID", std::string("abc")}}), 0);

    // The opened rows come back with the descending sort still applied: IDs 4, 3, 2, 1. So 690003
    // (ID 3) is row 2, and the appended 888 is gone.
    ds.discardAll(); // the sort (ID descending) stays
    EXPECT_EQ(ds.findRow(bar("690003")), 2);
    EXPECT_EQ(ds.findRow(bar("888")), 0);

    // An index named before the rows come keeps up with far more rows than it started with.
    Dataset grown;
    // The index is named before open(). The appended IDs 100 to 299 take rows 5 to 204 and are
    // checked every 37.
    grown.addIndex("ID");
    openGoods(grown, c);
    for (int i = 0; i < 200; ++i) {
        grown.append();
        grown.field("ID").setInt(100 + i);
        grown.post();
    }
    for (int i = 0; i < 200; i += 37)
        EXPECT_EQ(grown.findRow({{"ID", std::int64_t(100 + i)}}), 5 + i) << i;
    EXPECT_EQ(grown.findRow({{"ID", std::int64_t(2)}}), 2);
}

class ApplyToTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three SO-1 rows, two of them identical A2 rows, and one SO-2 row that the dataset never
        // opens. The dataset also carries an expression column 额外 that the table does not have.
        c.exec("CREATE TABLE 序列号草稿 (ID INTEGER PRIMARY KEY, 单据编号 TEXT, 序列号 TEXT, 成本 REAL);"
               "INSERT INTO 序列号草稿 (单据编号, 序列号, 成本) VALUES ('SO-1','A1',5),('SO-1','A2',NULL),('SO-1','A2',NULL),('SO-2','B1',1);");
        ds.open(c, "SELECT 序列号, 成本, 单据编号, 'x' AS 额外 FROM 序列号草稿 WHERE 单据编号 = ? ORDER BY ID",
            {std::string("SO-1")});
        // This removes one of the equal A2 rows. A1's cost becomes 6, and A3 is appended with a
        // Null cost.
        ds.locate({{"序列号", std::string("A2")}});
        ds.remove(); // one of two equal rows
        ds.first();
        ds.field("成本").setDouble(6);
        ds.append();
        ds.field("序列号").setString("A3");
        ds.field("单据编号").setString("SO-1");
        ds.post();
    }
    std::vector<std::string> stored()
    {
        std::vector<std::string> r;
        // Each table row is rendered as document:serial:cost in ID order, with '-' for a Null
        // cost.
        Statement st(c, "SELECT 单据编号 || ':' || 序列号 || ':' || ifnull(成本, '-') FROM 序列号草稿 ORDER BY ID");
        while (st.step())
            r.push_back(st.text(0));
        return r;
    }
    // Declared before ds, so the connection exists when SetUp opens the dataset.
    Connection c = Connection::create(":memory:", "");
    Dataset ds;
};

TEST_F(ApplyToTable, RolledBackTransactionLeavesNothingAndCanBeRetried)
{
    const auto before = stored();
    {
        // The transaction is never committed, so leaving the scope rolls it back. The table is
        // unchanged and the dataset keeps its changes for a retry.
        Transaction t(c);
        ds.applyUpdates(c, "序列号草稿");
    } // rolled back
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(ds.hasChanges());

    Transaction t(c);
    ds.applyUpdates(c, "序列号草稿");
    t.commit();
    ds.acceptChanges();
    EXPECT_FALSE(ds.hasChanges());
    // The SO-2 row is untouched, one A2 row remains, and A3 is added with a new ID. After
    // acceptChanges, discardAll() returns the applied rows.
    EXPECT_EQ(stored(), (std::vector<std::string>{"SO-1:A1:6.0", "SO-1:A2:-", "SO-2:B1:1.0", "SO-1:A3:-"}));
    ds.discardAll(); // the applied rows are now the rows as opened
    EXPECT_EQ(column(ds, "序列号"), (std::vector<std::string>{"A1", "A2", "A3"}));
}

TEST_F(ApplyToTable, RowChangedElsewhereStopsTheWrite)
{
    // A1 is changed in the table after it was read, so writing the dataset's edit of that row
    // throws. A table name that does not exist also throws.
    c.exec("UPDATE 序列号草稿 SET 成本 = 9 WHERE 序列号 = 'A1'");
    Transaction t(c);
    EXPECT_THROW(ds.applyUpdates(c, "序列号草稿"), Error);
    EXPECT_THROW(ds.applyUpdates(c, "没有这张表"), Error);
}
