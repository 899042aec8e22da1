// Shared list operations: sort marks, record counter, totals line, refresh keeping the row.
#include "grid/gridops.h"
#include "localdb/connection.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::lists;
using db::Value;

namespace {

// Row i gets number "SO-00" plus i, brief 'a'+(i%3) (so 1→b, 2→c, 3→a), quantity i and amount
// i*1.5; numbers stay in text order only up to nine rows, since a tenth would read "SO-0010".
void openDocs(db::Dataset& ds, int rows)
{
    std::vector<std::vector<Value>> data;
    for (int i = 1; i <= rows; ++i)
        data.push_back({std::string("SO-00") + std::to_string(i), std::string(1, char('a' + (i % 3))),
                        double(i), i * 1.5});
    ds.openRows({{"单据编号", db::FieldType::Text}, {"摘要", db::FieldType::Text},
                 {"合计数量", db::FieldType::Double}, {"合计金额", db::FieldType::Double}},
                std::move(data));
}

// The first string of each entry is the field name that the sort uses, the second the caption that
// gets the ▽/△ mark; "Num" is the row-number column, which never sorts.
std::vector<GridColumn> docColumns()
{
    return {{"Num", "行号"}, {"单据编号", "单据编号"}, {"摘要", "摘要"}};
}

} // namespace

TEST(SortByColumnTest, MarksAlternateAndMoveBetweenColumns)
{
    db::Dataset ds;
    openDocs(ds, 5);
    auto cols = docColumns();

    SortByColumn(cols, 0, ds); // the row-number column does nothing
    EXPECT_EQ(ds.sortText(), "");
    EXPECT_EQ(cols[0].caption, "行号");

    // A first click sorts descending, so the largest number, SO-005, becomes row 1.
    SortByColumn(cols, 1, ds);
    EXPECT_EQ(ds.sortText(), "单据编号 DESC");
    EXPECT_EQ(cols[1].caption, "单据编号 ▽");
    EXPECT_EQ(ds.row(1).asString("单据编号"), "SO-005");

    // A second click on the same column flips the order to ascending and swaps the mark.
    SortByColumn(cols, 1, ds);
    EXPECT_EQ(ds.sortText(), "单据编号 ASC");
    EXPECT_EQ(cols[1].caption, "单据编号 △");

    // Another column after an ascending order sorts descending; the old mark goes.
    SortByColumn(cols, 2, ds);
    EXPECT_EQ(ds.sortText(), "摘要 DESC");
    EXPECT_EQ(cols[1].caption, "单据编号");
    EXPECT_EQ(cols[2].caption, "摘要 ▽");

    // ... and after a descending order it sorts ascending.
    SortByColumn(cols, 1, ds);
    EXPECT_EQ(ds.sortText(), "单据编号 ASC");
    EXPECT_EQ(cols[1].caption, "单据编号 △");
    EXPECT_EQ(cols[2].caption, "摘要");
}

// The direction for a new column follows the dataset's present sort, not the marks: with the sort
// cleared, 摘要 sorts descending although 单据编号 still shows △, and that stale mark is still removed.
TEST(SortByColumnTest, AfterAReopenTheNextClickSortsDescendingAgain)
{
    db::Dataset ds;
    openDocs(ds, 3);
    auto cols = docColumns();
    SortByColumn(cols, 1, ds);
    SortByColumn(cols, 1, ds); // ascending, title shows △
    ds.clearSort();            // as a re-open leaves it
    SortByColumn(cols, 2, ds);
    EXPECT_EQ(ds.sortText(), "摘要 DESC");
    EXPECT_EQ(cols[1].caption, "单据编号");
    EXPECT_EQ(cols[2].caption, "摘要 ▽");
}

TEST(GridTextTest, CounterAndTotalsLine)
{
    db::Dataset ds;
    openDocs(ds, 0);
    // An empty dataset gives 0/0, a quantity of plain 0 and an amount with two decimals.
    EXPECT_EQ(RecordCounterText(ds), "第 0/0 条记录");
    EXPECT_EQ(SumText(ds, "合计数量", "合计金额"), "合计数量:0    合计金额:0.00");

    // Reopening with four rows: quantity 1+2+3+4 = 10 and amount 1.5+3+4.5+6 = 15.00, with record
    // 3 current.
    openDocs(ds, 4);
    ds.moveTo(3);
    EXPECT_EQ(RecordCounterText(ds), "第 3/4 条记录");
    EXPECT_EQ(SumText(ds, "合计数量", "合计金额"), "合计数量:10    合计金额:15.00");
    // Summing leaves the cursor on the record it was on.
    EXPECT_EQ(ds.recNo(), 3);

    // Only the rows the filter lets through count; empty cells count as 0.
    ds.openRows({{"Q", db::FieldType::Double}, {"A", db::FieldType::Double}},
                {{0.1, Value()}, {0.2, 12.5}, {5.0, 1.0}});
    // The filter keeps Q 0.1 and 0.2; their binary sum still shows as 0.3, and the amount is 0 for
    // the empty cell plus 12.5; the row with Q 5 is left out.
    ds.setFilter([](const db::RowView& r) { return r.asDouble("Q") < 1; });
    EXPECT_EQ(SumText(ds, "Q", "A"), "合计数量:0.3    合计金额:12.50");
    // Money totals show two decimals, whatever binary rounding the sum carries.
    ds.clearFilter();
    ds.openRows({{"Q", db::FieldType::Double}, {"A", db::FieldType::Double}},
                {{1.0, 65728138.4000002}, {1.0, 0.1}, {1.0, 0.2}, {1.0, 0.005}});
    // 65728138.4000002+0.1+0.2+0.005 = 65728138.7050002, shown rounded to 65728138.71.
    EXPECT_EQ(SumText(ds, "Q", "A"), "合计数量:4    合计金额:65728138.71");
}

TEST(GridTextTest, RedRowNumbers)
{
    db::Dataset ds;
    // Row 1 has both fields empty, row 2 has 服务器 0 and 过帐人ID 3, row 3 has 服务器 1 and 过帐人ID 0.
    ds.openRows({{"服务器", db::FieldType::Integer}, {"过帐人ID", db::FieldType::Integer}},
                {{Value(), Value()}, {std::int64_t(0), std::int64_t(3)}, {std::int64_t(1), std::int64_t(0)}});
    // UploadedDraft marks only 服务器 0; an empty value or 1 is not red.
    EXPECT_FALSE(isRedRow(RedRows::UploadedDraft, ds.row(1)));
    EXPECT_TRUE(isRedRow(RedRows::UploadedDraft, ds.row(2)));
    EXPECT_FALSE(isRedRow(RedRows::UploadedDraft, ds.row(3)));
    // PostedDocument marks row 2 with its nonzero 过帐人ID, not row 1 with an empty one.
    EXPECT_FALSE(isRedRow(RedRows::PostedDocument, ds.row(1)));
    EXPECT_TRUE(isRedRow(RedRows::PostedDocument, ds.row(2)));
    EXPECT_FALSE(isRedRow(RedRows::Never, ds.row(2)));
}

TEST(GridTextTest, RequeryKeepsTheRowOrTakesTheLast)
{
    test::TempLedoDb file;
    auto conn = file.open();
    for (int i = 1; i <= 5; ++i)
        conn.execute("Insert Into 现金银行 (ID,帐号,名称) Values (?,?,?)",
                     {std::int64_t(i), std::to_string(i), "账户" + std::to_string(i)});
    db::Dataset ds;
    OpenDetached(ds, conn, "Select * From 现金银行 Order By ID");
    // Hiding ID 2 leaves IDs 1, 3, 4, 5 visible, so record 3 is ID 4.
    ds.setFilter([](const db::RowView& r) { return r.asInt("ID") != 2; });
    ds.moveTo(3);
    RequeryKeepRow(ds, conn);
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ds.field("ID").asInt(), 4); // the filter stayed in force

    // Only IDs 1 and 3 stay visible; position 3 is gone, so the cursor takes the last record, 2.
    conn.execute("Delete From 现金银行 Where ID>=4");
    RequeryKeepRow(ds, conn);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.recNo(), 2);
}

namespace {

// answer sets what choose() returns; the name is fixed so the result shows whether it was read.
class StubChooser : public CustomerChooser {
public:
    bool answer = false;
    bool choose() override { return answer; }
    std::string currentName() const override { return "张三"; }
};

} // namespace

TEST(GridTextTest, PickCustomerNameOnlyWhenChosen)
{
    StubChooser picker;
    // An unconfirmed choice gives an empty name; a confirmed one gives the chooser's current name.
    EXPECT_EQ(PickCustomerName(picker), "");
    picker.answer = true;
    EXPECT_EQ(PickCustomerName(picker), "张三");
}
