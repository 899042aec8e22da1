// Compact cell storage: columns give back what was put in (Null, numbers, shared and arena text,
// mixed kinds), joined parts stay in order, and a dataset in compact storage reads, filters, sorts,
// looks up and takes edits exactly as one with a Value per cell.
#include "base/error.h"
#include "localdb/compactcells.h"
#include "localdb/dataset.h"
#include "localdb/datasetimpl.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vanta;
using namespace vanta::db;

namespace {

Value I(std::int64_t v) { return Value(v); }
Value R(double v) { return Value(v); }
Value T(const std::string& v) { return Value(v); }
// A default-built Value is Null; N stands for it in every case list.
const Value N;

// Concatenates the pattern times over, so 4 values repeated 5000 times gives 20000 rows.
std::vector<Value> repeated(const std::vector<Value>& pattern, int times)
{
    std::vector<Value> r;
    for (int i = 0; i < times; ++i)
        r.insert(r.end(), pattern.begin(), pattern.end());
    return r;
}

// Rows 0, 97, 194 and so on are Null. Every other row gets its own long text, so no string
// repeats.
std::vector<Value> distinctTexts(int n)
{
    std::vector<Value> r;
    for (int i = 0; i < n; ++i)
        r.push_back(i % 97 == 0 ? N : T("商品名称很长的一件商品" + std::to_string(i)));
    return r;
}

// Each row is checked four ways: the value read back, the Null test, the hash compared with
// hashValue, and equals against the original value.
void expectSame(const CompactColumn& col, const std::vector<Value>& values, const std::string& what)
{
    ASSERT_EQ(col.size(), values.size()) << what;
    for (std::size_t r = 0; r < values.size(); ++r) {
        ASSERT_EQ(col.get(r), values[r]) << what << " row " << r;
        ASSERT_EQ(col.isNull(r), isNull(values[r])) << what << " row " << r;
        ASSERT_EQ(col.hash(r), hashValue(values[r])) << what << " row " << r;
        ASSERT_TRUE(col.equals(r, values[r])) << what << " row " << r;
    }
}

} // namespace

TEST(CompactColumn, ValuesComeBackAsPushed)
{
    using K = CompactColumn::Kind;
    struct Case {
        const char* what;
        std::vector<Value> values;
        K kind;
    };
    // Each case names the storage kind the column should settle on after its pushes. Text shared
    // by many rows goes to Shared, many distinct texts to Text, and mixed kinds to Boxed. Per the
    // last case, a single text after 200 numbers and Nulls still turns the column into Boxed.
    const Case cases[] = {
        {"every row Null", {N, N, N}, K::Null},
        {"integers after Nulls", {N, N, I(0), I(-5), N, I(INT64_MAX)}, K::Int},
        {"reals", {R(1.5), N, R(-0.0), R(1e300)}, K::Real},
        {"empty text is not Null", {T(""), N, T(""), T("a")}, K::Shared},
        {"warehouse names shared", repeated({T("主仓"), T("二仓"), N, T("三仓")}, 5000), K::Shared},
        {"many names in one arena", distinctTexts(20000), K::Text},
        {"kinds mixed are kept as they are", {I(1), T("1"), R(1), N, T("x")}, K::Boxed},
        {"a text after many numbers", [] {
             auto v = repeated({I(7), N}, 100);
             v.push_back(T("7"));
             return v;
         }(), K::Boxed},
    };
    for (const auto& c : cases) {
        CompactColumn col;
        for (const auto& v : c.values)
            col.push(v);
        EXPECT_EQ(col.kind(), c.kind) << c.what;
        expectSame(col, c.values, c.what);
        // The same checks run again after shrink(), so shrinking must not change any value, Null
        // test or hash.
        col.shrink();
        expectSame(col, c.values, std::string(c.what) + " (shrunk)");
    }

    CompactColumn shared;
    for (const auto& v : repeated({T("主仓"), T("二仓"), T("三仓")}, 1000))
        shared.push(v);
    EXPECT_EQ(shared.sharedCount(), 3u);
    // 3000 rows of 8 bytes each would be 24000. The column must stay below that while holding only
    // three distinct strings.
    EXPECT_LT(shared.bytes(), 3000u * 8); // a code a row, not a text a row
    // A number and its text are different values; Null equals only Null.
    CompactColumn ints;
    ints.push(I(1));
    ints.push(N);
    // An integer 1 is not equal to the real 1.0 or to the text "1", and a Null row is not equal to
    // 0.
    EXPECT_FALSE(ints.equals(0, R(1)));
    EXPECT_FALSE(ints.equals(0, T("1")));
    EXPECT_FALSE(ints.equals(1, I(0)));
}

TEST(CompactColumn, AppendJoinsColumnsOfAnyKind)
{
    struct Case {
        const char* what;
        std::vector<Value> first, second;
    };
    // The cases join columns whose kinds differ between the two parts. The 64-row case puts
    // exactly 64 rows (32 × 2) in the first part before 100 more are added.
    const Case cases[] = {
        {"Null then integers", {N, N}, {I(1), N, I(3)}},
        {"integers then Null", repeated({I(1), I(2)}, 40), {N, N}},
        {"integers on a 64-row boundary", repeated({I(1), N}, 32), repeated({N, I(9)}, 50)},
        {"different shared strings", repeated({T("主仓"), T("二仓")}, 10), repeated({T("二仓"), T("他店仓"), N}, 10)},
        {"arena text and shared text", distinctTexts(9000), repeated({T("主仓"), N}, 10)},
        {"integers and reals", {I(1), I(2)}, {R(2.5), N}},
        {"text and numbers", {T("a")}, {I(1)}},
        {"empty parts", {}, {}},
    };
    for (const auto& c : cases) {
        CompactColumn a, b;
        for (const auto& v : c.first)
            a.push(v);
        for (const auto& v : c.second)
            b.push(v);
        // b's rows are added after a's, so the expected list is first followed by second.
        a.append(b);
        std::vector<Value> all = c.first;
        all.insert(all.end(), c.second.begin(), c.second.end());
        expectSame(a, all, c.what);
        a.push(T("later")); // still takes rows after joining
        all.push_back(T("later"));
        expectSame(a, all, std::string(c.what) + " + one more");
    }
}

namespace {

class CompactDataset : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All 3000 inserts run in one transaction, committed at the end.
        Transaction t(c);
        c.exec("CREATE TABLE 商品 (ID INTEGER, 名称 TEXT, 条形码 TEXT, 零售价 NUMERIC, 序列号管理 BOOLEAN, "
               "日期 DATETIME, 仓库 TEXT)");
        Statement st(c, "INSERT INTO 商品 VALUES (?,?,?,?,?,?,?)");
        const char* stores[] = {"主仓", "二仓", "三仓"};
        // For row i the name is Null when i%50==0, "Apple " plus i%400 when i%7==0, and "苹果" plus
        // i%400 otherwise. The barcode is "690" plus 100000+i, so i=5 gives 690100005. The price
        // is Null when i%11==0, otherwise (i%13)·1.25. 序列号管理 is i%2. 日期 is set only when i%3==0.
        // The warehouse cycles through stores[i%3].
        for (int i = 1; i <= 3000; ++i) {
            st.bind(1, std::int64_t(i));
            if (i % 50 == 0)
                st.bindNull(2);
            else
                st.bind(2, (i % 7 == 0 ? std::string("Apple ") : std::string("苹果")) + std::to_string(i % 400));
            st.bind(3, "690" + std::to_string(100000 + i));
            if (i % 11 == 0)
                st.bindNull(4);
            else
                st.bind(4, (i % 13) * 1.25);
            st.bind(5, std::int64_t(i % 2));
            if (i % 3 == 0)
                st.bind(6, std::string("2026-01-0") + std::to_string(1 + i % 9));
            else
                st.bindNull(6);
            st.bind(7, std::string(stores[i % 3]));
            st.exec();
            // The statement is reset after each exec so it can be bound and run again for the next
            // row.
            st.reset();
        }
        t.commit();
    }
    // Storage mode and the barcode index are set before open, while the dataset holds no rows yet.
    void open(Dataset& ds, bool compact)
    {
        ds.setCompactStorage(compact);
        ds.addIndex("条形码");
        ds.open(c, "SELECT * FROM 商品 ORDER BY ID");
    }
    // Rows are compared by field types and then every cell by value, in row order.
    static void expectSameRows(const Dataset& a, const Dataset& b)
    {
        ASSERT_EQ(a.recordCount(), b.recordCount());
        ASSERT_EQ(a.fieldCount(), b.fieldCount());
        for (int f = 0; f < a.fieldCount(); ++f)
            ASSERT_EQ(a.fieldDef(f).type, b.fieldDef(f).type) << a.fieldDef(f).name;
        for (int n = 1; n <= a.recordCount(); ++n)
            for (int f = 0; f < a.fieldCount(); ++f)
                ASSERT_EQ(a.row(n).value(f), b.row(n).value(f)) << "row " << n << " field " << f;
    }
    std::vector<std::string> stored()
    {
        std::vector<std::string> r;
        Statement st(c, "SELECT ID || ':' || ifnull(名称,'-') || ':' || ifnull(零售价,'-') FROM 商品 ORDER BY ID");
        while (st.step())
            r.push_back(st.text(0));
        return r;
    }
    Connection c = Connection::create(":memory:", "");
};

} // namespace

TEST_F(CompactDataset, ReadsFiltersSortsAndFindsAsValueStorageDoes)
{
    Dataset compact, plain;
    open(compact, true);
    open(plain, false);
    expectSameRows(compact, plain);
    // With the same rows, compact storage must take less than half the cell bytes of one Value per
    // cell.
    EXPECT_LT(compact.cellBytes(), plain.cellBytes() / 2);

    // Filters (literal text, ASCII case folded; equality) and sorts give the same rows in the same order.
    const std::vector<std::pair<const char*, std::string>> searches = {
        {"名称", "苹果1"}, {"名称", "apple"}, {"仓库", "二"}, {"零售价", "2.5"}, {"日期", "01-03"}, {"名称", "无此名"}};
    for (const auto& [field, text] : searches) {
        compact.setFilter(compact.containsText(field, text));
        plain.setFilter(plain.containsText(field, text));
        expectSameRows(compact, plain);
    }
    // Matching the Boolean field against the text 是 picks the odd IDs, 1500 of the 3000 rows.
    compact.setFilter(compact.equals("序列号管理", T("是")));
    plain.setFilter(plain.equals("序列号管理", T("是")));
    expectSameRows(compact, plain);
    EXPECT_EQ(compact.recordCount(), 1500);
    compact.clearFilter();
    plain.clearFilter();
    // Each of five fields is sorted both ascending and descending, and both datasets must give the
    // same order every time.
    for (const char* field : {"名称", "零售价", "日期", "ID", "仓库"})
        for (bool desc : {false, true}) {
            compact.setSort(field, desc);
            plain.setSort(field, desc);
            expectSameRows(compact, plain);
        }

    // 690100001 is row 1, 690103000 is row 3000, 690101234 is row 1234, and 690999999 matches no
    // row, so both return 0.
    for (const char* code : {"690100001", "690103000", "690101234", "690999999"})
        EXPECT_EQ(compact.findRow({{"条形码", T(code)}}), plain.findRow({{"条形码", T(code)}})) << code;
    EXPECT_EQ(compact.findRow({{"仓库", T("三仓")}, {"序列号管理", T("否")}}),
              plain.findRow({{"仓库", T("三仓")}, {"序列号管理", T("否")}}));
    // Row reads for filters without building values.
    compact.clearSort();
    // With the sort cleared, row 7 is ID 7. Since 7%7==0 its name is "Apple 7", and its price is
    // (7%13)·1.25 = 8.75.
    const RowView r = compact.row(7);
    std::string_view name;
    EXPECT_TRUE(r.text(compact.fieldIndex("名称"), name));
    EXPECT_EQ(name, "Apple 7");
    // A numeric field yields no text view, so text() returns false.
    EXPECT_FALSE(r.text(compact.fieldIndex("零售价"), name));
    EXPECT_EQ(r.number(compact.fieldIndex("零售价")), 8.75);
    EXPECT_EQ(r.integer(compact.fieldIndex("ID")), 7);
    // ID 11 has 11%11==0, so its price is Null and number() gives 0.
    EXPECT_EQ(compact.row(11).number(compact.fieldIndex("零售价")), 0); // Null reads as 0
}

TEST_F(CompactDataset, EditsInsertsDeletesUndoAndApplyToTheTable)
{
    Dataset ds;
    open(ds, true);
    auto bar = [](const std::string& b) { return Dataset::Keys{{"条形码", T(b)}}; };

    // An edited row reads its new values; the index follows; other rows stay as opened.
    ds.moveTo(5);
    ds.field("名称").setString("改过的名称，比十五个字节长得多");
    ds.field("条形码").setString("777");
    ds.field("零售价").setNull();
    // After post the barcode index follows the edit: 777 finds row 5 and the old barcode finds
    // nothing.
    ds.post();
    EXPECT_EQ(ds.row(5).asString("名称"), "改过的名称，比十五个字节长得多");
    EXPECT_TRUE(ds.row(5).isNull("零售价"));
    EXPECT_EQ(ds.findRow(bar("777")), 5);
    EXPECT_EQ(ds.findRow(bar("690100005")), 0);
    EXPECT_EQ(ds.row(6).asString("名称"), "苹果6");
    // Cancel puts back what the row held.
    ds.moveTo(6);
    ds.field("名称").setString("不要");
    // Cancel drops the unposted name, so row 6 keeps what was opened.
    ds.cancel();
    EXPECT_EQ(ds.row(6).asString("名称"), "苹果6");

    // The appended row is 3001 until row 10 is removed, which brings the count back to 3000 with
    // the new row last.
    ds.append();
    ds.field("ID").setInt(9001);
    ds.field("名称").setString("新品");
    ds.field("条形码").setString("888");
    ds.post();
    ds.moveTo(10);
    ds.remove();
    EXPECT_EQ(ds.recordCount(), 3000);
    EXPECT_EQ(ds.findRow(bar("888")), 3000);
    EXPECT_EQ(ds.findRow(bar("690100010")), 0);
    EXPECT_TRUE(ds.hasChanges());

    // Back to the rows as opened.
    ds.discardAll();
    Dataset fresh;
    open(fresh, true);
    expectSameRows(ds, fresh);
    EXPECT_EQ(ds.findRow(bar("690100005")), 5);
    EXPECT_EQ(ds.findRow(bar("888")), 0);
    EXPECT_FALSE(ds.hasChanges());

    // The same changes written to the table, then taken as the rows as opened.
    ds.moveTo(5);
    ds.field("名称").setString("写入");
    ds.post();
    ds.append();
    ds.field("ID").setInt(9001);
    ds.field("名称").setString("新品");
    ds.post();
    ds.moveTo(10);
    ds.remove();
    {
        Transaction t(c);
        // The pending changes are written to 商品 inside a transaction. acceptChanges then makes the
        // current rows the new baseline.
        ds.applyUpdates(c, "商品");
        t.commit();
    }
    ds.acceptChanges();
    EXPECT_FALSE(ds.hasChanges());
    Dataset again;
    open(again, false);
    // A plain dataset opened from the table must match row for row. ID 9001 sorts last under ORDER
    // BY ID, giving row 3000.
    expectSameRows(ds, again);
    EXPECT_EQ(ds.findRow({{"ID", I(9001)}}), 3000);
    EXPECT_EQ(ds.row(5).asString("名称"), "写入");
    EXPECT_LT(ds.cellBytes(), again.cellBytes() / 2); // still compact after accepting
}

TEST(CompactDatasetParts, ExpressionColumnTakesTheTypeOfTheVeryFirstValue)
{
    test::TempFolder dir;
    {
        Connection c = Connection::create(dir.file("parts.db"), "key");
        c.exec("CREATE TABLE 商品 (ID INTEGER, 名称 TEXT)");
        Transaction t(c);
        Statement st(c, "INSERT INTO 商品 VALUES (?, ?)");
        for (int i = 1; i <= 3000; ++i) {
            st.bind(1, std::int64_t(i)).bind(2, i % 2 ? std::string("主仓") : std::string("二仓"));
            st.exec();
            st.reset();
        }
        t.commit();
    }
    Connection c(dir.file("parts.db"), "key");
    // IDs above 2000 yield a real (ID·0.5), ID 1500 yields the text '12.5', and all others yield
    // the integer ID.
    const std::string sql = "SELECT ID, CASE WHEN ID > 2000 THEN ID * 0.5 WHEN ID = 1500 THEN '12.5' ELSE ID END AS X, "
                            "名称 FROM 商品 WHERE ID >= ? AND ID <= ? ORDER BY ID";
    // The part with IDs 2001 and up is read first, so the column's first value is the real 1000.5.
    // That fixes its type as Double for the parts read after it.
    const std::vector<std::vector<Value>> parts = {{I(2001), I(9999)}, {I(1), I(1000)}, {I(1001), I(2000)}};
    Dataset compact, plain;
    compact.setCompactStorage(true);
    compact.openParts(c, sql, parts);
    plain.openParts(c, sql, parts);
    ASSERT_EQ(compact.fieldDef(1).type, FieldType::Double);
    ASSERT_EQ(compact.recordCount(), 3000);
    for (int n = 1; n <= compact.recordCount(); ++n) {
        // Every value in X must be held as a double, the integer IDs and the text '12.5' included.
        ASSERT_TRUE(std::holds_alternative<double>(compact.row(n).value(1))) << n;
        ASSERT_EQ(compact.row(n).value(1), plain.row(n).value(1)) << n;
        ASSERT_EQ(compact.row(n).value(2), plain.row(n).value(2)) << n;
    }
    // Rows 1–1000 are IDs 2001–3000, rows 1001–2000 are IDs 1–1000 and rows 2001–3000 are IDs
    // 1001–2000. Row 2500 is therefore ID 1500, whose text '12.5' reads as 12.5.
    EXPECT_EQ(compact.row(2500).asDouble("X"), 12.5);
}

TEST(DatasetTakeRows, ListReadElsewhereKeepsListenersFilterAndIndexes)
{
    Connection c = Connection::create(":memory:", "");
    c.exec("CREATE TABLE 客户 (ID INTEGER, 名称 TEXT, 会员卡号 TEXT);"
           "INSERT INTO 客户 VALUES (1,'张三','C1'),(2,'李四','C2'),(3,'张五',NULL);");
    Dataset shown;
    shown.addIndex("会员卡号");
    shown.setCompactStorage(true);
    int resets = 0;
    // Counts only Reset notifications; other kinds are ignored.
    shown.addListener([&](Dataset::Notify n, int) { resets += n == Dataset::Notify::Reset; });
    // A picker's filter set before the rows are there (field names resolved per row).
    shown.setFilter([](const RowView& r) { return r.asString("名称").rfind("张", 0) == 0; });
    EXPECT_EQ(shown.recordCount(), 0);

    Dataset read;
    read.setCompactStorage(true);
    read.addIndex("会员卡号");
    read.open(c, "SELECT ID, 名称, 会员卡号 FROM 客户");
    resets = 0;
    // The rows move over and the reading dataset is left inactive. shown's filter keeps 张三 and 张五,
    // and its listeners hear one Reset.
    shown.takeRows(read);
    EXPECT_FALSE(read.active());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(shown.recordCount(), 2);
    EXPECT_EQ(shown.findRow({{"会员卡号", T("C1")}}), 1);
    // C2 belongs to 李四, whom the 张 filter hides, so findRow returns 0 until the filter is cleared.
    EXPECT_EQ(shown.findRow({{"会员卡号", T("C2")}}), 0); // filtered out
    shown.clearFilter();
    EXPECT_EQ(shown.findRow({{"会员卡号", T("C2")}}), 2);
    // An index only the reading dataset kept comes along, built.
    Dataset bare;
    Dataset again;
    again.addIndex("ID");
    again.open(c, "SELECT ID, 名称, 会员卡号 FROM 客户");
    bare.takeRows(again);
    EXPECT_EQ(bare.findRow({{"ID", I(3)}}), 3);
    bare.moveTo(3);
    bare.field("ID").setInt(30);
    bare.post();
    EXPECT_EQ(bare.findRow({{"ID", I(3)}}), 0);
    EXPECT_EQ(bare.findRow({{"ID", I(30)}}), 3);
    // The statement came along: a reopen reads the table again.
    c.exec("INSERT INTO 客户 VALUES (4,'王六','C4')");
    // shown has no filter now, so after reopen the new customer is row 4.
    shown.reopen(c);
    EXPECT_EQ(shown.findRow({{"会员卡号", T("C4")}}), 4);
}
