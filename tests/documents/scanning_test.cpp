// Barcode, serial-number and member-card entry on the core: lookups, blank slots, serial rows,
// the serial confirmation and line deletion with its serials.
#include "base/error.h"
#include "documents/linedatasets.h"
#include "documents/scanning.h"
#include "documents/goodsstock.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::documents;

namespace {

// The fixture data: 手机 (ID 1) is serial-managed and 耳机 (ID 2) is not. Both are stocked only in
// warehouse 1. Their 综合库存 rows hold last purchase prices of 800 and 20 and last sale prices of 990
// and 45. Serial SN-0001 belongs to 手机, while SN-9 points at goods 77, which has no 商品信息 row.
class ScanningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto conn = file_.open();
        conn.exec("Insert Into 仓库 (ID,编号,名称,分店ID) Values (1,'01','主仓',1),(2,'02','二仓',1);"
                  "Insert Into 商品信息 (ID,名称,拼音首码,条形码,单位,零售价,序列号管理) Values "
                  "(1,'手机','SJ','6901234567892','台',999,1),(2,'耳机','EJ','6900000000012','副',50,0);"
                  "Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID) Values (1,1,1,5,1),(2,2,1,9,1);"
                  "Insert Into 综合库存 (ID,分店ID,商品ID,库存数量,最后进价,最后售价) Values "
                  "(1,1,1,5,800,990),(2,1,2,9,20,45);"
                  "Insert Into 业务序列号 (ID,序列号,商品ID,分店ID) Values (1,'SN-0001',1,1),(2,'SN-9',77,1);"
                  "Insert Into 客户信息 (ID,名称,会员卡号) Values (12,'张三','C100'),(13,'李四',NULL);");
        // The stock list gets indexes on 条形码 and ID, the two keys the barcode and serial lookups
        // in these tests resolve against.
        lists::openGoodsStock(kcsp_, conn, 1);
        kcsp_.addIndex("条形码");
        kcsp_.addIndex("ID");
        customers_.open(conn, "Select ID,客户分类ID,拼音首码,名称,助记码,会员卡号 From 客户信息");
        lines_.open(conn);
        ctxLine_.kindCode = "SO";
        ctxLine_.customerKey = "12";
        ctxLine_.storeId = 1;
    }

    // Builds a fresh context on each call over the same SO lines and serials, so a second context
    // keeps adding to the lines an earlier scan left. A warehouse of 0 means none was chosen.
    ScanContext scan(std::int64_t warehouse = 0)
    {
        ScanContext ctx(so(), lines_.serials("SO"), kcsp_, ctxLine_);
        ctx.chosenWarehouseId = warehouse;
        ctx.branchId = 1;
        ctx.number = "SO-141214-本地-001";
        ctx.openLocal = [this] { return file_.open(); };
        return ctx;
    }
    db::Dataset& so() { return lines_.lines("SO"); }

    test::TempLedoDb file_;
    db::Dataset kcsp_;
    db::Dataset customers_;
    LineDatasets lines_;
    lists::GoodsLineContext ctxLine_;
};

} // namespace

// The picker's filter on 李 hides 张三, yet C100 must still find row 12, so the search does not go
// through the filter. A positive row means found and 0 means not found. Matching is whole and
// case-sensitive, so both "C10" and "c100" miss.
TEST_F(ScanningTest, MemberCardFindsTheCustomerEvenWhenThePickerLeftAFilter)
{
    customers_.setFilter(customers_.containsText("名称", "李"));
    const int row = findMemberCard(customers_, "C100");
    ASSERT_GT(row, 0);
    EXPECT_EQ(customers_.row(row).asInt("ID"), 12);
    EXPECT_EQ(findMemberCard(customers_, "C10"), 0);
    EXPECT_EQ(findMemberCard(customers_, "c100"), 0);
}

TEST_F(ScanningTest, SameBarcodeTwiceRaisesOneLineToTwo)
{
    auto ctx = scan();
    EXPECT_EQ(scanCode(ctx, "6900000000012").outcome, ScanResult::Outcome::Barcode);
    EXPECT_EQ(scanCode(ctx, "6900000000012").outcome, ScanResult::Outcome::Barcode);
    EXPECT_EQ(so().row(1).asDouble("SL"), 2);
    EXPECT_EQ(so().row(1).asDouble("DJ"), 45);
    EXPECT_TRUE(so().row(2).isNull("SPID"));
    EXPECT_EQ(lines_.totals("SO").quantity, 2);
    EXPECT_EQ(lines_.totals("SO").amount, 90);
    EXPECT_EQ(so().state(), db::Dataset::State::Browse);
}

TEST_F(ScanningTest, SerialManagedBarcodeAsksForTheSerialDialog)
{
    auto ctx = scan();
    const ScanResult r = scanCode(ctx, "6901234567892");
    EXPECT_EQ(r.outcome, ScanResult::Outcome::Barcode);
    EXPECT_TRUE(r.openSerialDialog);
}

// The own warehouse when it has the goods in stock, else the first with stock; with none in
// stock, one that keeps a stock row (its prices), the own one first; else the own one, else the
// first listed.
TEST(GoodsWarehouse, StockFirstOwnWarehouseFirst)
{
    using C = GoodsCandidate;
    // Each case lists candidate rows, the own warehouse and the expected pick, numbered as the
    // cases list them, with 0 when nothing is listed.
    const struct {
        const char* what;
        std::vector<C> rows;
        std::int64_t own;
        int expected;
    } cases[] = {
        {"own has stock", {{1, 1, true, 3}, {2, 2, true, 5}}, 2, 2},
        {"own empty, another has stock", {{1, 1, true, 0}, {2, 2, true, 5}, {3, 3, true, 4}}, 1, 2},
        {"no own warehouse: first with stock", {{1, 1, false, 0}, {2, 2, true, 5}}, 0, 2},
        {"none in stock: own stock row", {{1, 1, true, 0}, {2, 2, true, 0}}, 2, 2},
        {"none in stock: a stock row", {{1, 1, false, 0}, {2, 2, true, -1}}, 1, 2},
        {"nothing kept anywhere: own", {{1, 1, false, 0}, {2, 2, false, 0}}, 2, 2},
        {"nothing kept anywhere: first", {{1, 1, false, 0}, {2, 2, false, 0}}, 9, 1},
        {"not listed", {}, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseGoodsRow(c.rows, c.own), c.expected) << c.what;
}

TEST_F(ScanningTest, AScanTakesTheWarehouseWithStock)
{
    // 二仓 was chosen but holds no 耳机, so the line goes to 主仓 (CKID 1) at that warehouse's cost of
    // 20.
    auto ctx = scan(2); // 二仓 has no 耳机: 主仓 has
    scanCode(ctx, "6900000000012");
    EXPECT_EQ(so().row(1).asInt("CKID"), 1);
    EXPECT_EQ(so().row(1).asDouble("CB"), 20) << "the cost of the warehouse that has it";
    // With 主仓 chosen, the scan matches the existing line for the same goods and warehouse and
    // raises it to 2.
    auto own = scan(1);
    scanCode(own, "6900000000012");
    EXPECT_EQ(so().row(1).asDouble("SL"), 2) << "the same line raised";
    // No warehouse chosen: the configured one is the own warehouse.
    ctxLine_.defaultWarehouseId = 2;
    // With no warehouse chosen, defaultWarehouseId 2 counts as the own warehouse. 手机 is stocked
    // only in warehouse 1, so row 2 still lands there. zeroPrice stays false because the sale
    // price is 990.
    auto configured = scan(0);
    const ScanResult r = scanCode(configured, "6901234567892");
    EXPECT_EQ(so().row(2).asInt("CKID"), 1);
    EXPECT_FALSE(r.zeroPrice);
}

TEST_F(ScanningTest, UnknownCodeChangesNothing)
{
    auto ctx = scan();
    // An unknown text, quoted SQL included, must leave the lines untouched. SN-9 exists as a
    // serial, but its goods 77 is absent from the stock list, so the outcome is NotInStore.
    EXPECT_EQ(scanCode(ctx, "nothing'; drop table 仓库;--").outcome, ScanResult::Outcome::Unknown);
    EXPECT_TRUE(so().row(1).isNull("SPID"));
    EXPECT_EQ(scanCode(ctx, "SN-9").outcome, ScanResult::Outcome::NotInStore);
    EXPECT_TRUE(so().row(1).isNull("SPID"));
}

TEST_F(ScanningTest, SerialScannedTwiceKeepsOneSerialRowWithTheLinesValues)
{
    auto ctx = scan();
    const ScanResult first = scanCode(ctx, "SN-0001");
    EXPECT_EQ(first.outcome, ScanResult::Outcome::Serial);
    EXPECT_TRUE(first.serialAdded);
    // Rescanning the same serial adds no second serial row, but the line quantity still rises.
    const ScanResult second = scanCode(ctx, "SN-0001");
    EXPECT_FALSE(second.serialAdded);
    db::Dataset& serials = lines_.serials("SO");
    // The filter is cleared first so the count covers every serial row, not just those in the
    // current view.
    serials.clearFilter();
    ASSERT_EQ(serials.recordCount(), 1);
    const db::RowView s = serials.row(1);
    EXPECT_EQ(s.asString("序列号"), "SN-0001");
    EXPECT_EQ(s.asInt("分店ID"), 1);
    EXPECT_EQ(s.asInt("仓库ID"), 1);
    EXPECT_EQ(s.asString("仓库名称"), "主仓");
    EXPECT_EQ(s.asInt("商品ID"), 1);
    EXPECT_EQ(s.asString("商品名称"), "手机");
    // The serial row takes the 800 purchase price as its cost and 990 as its price, and its 目的仓库ID
    // equals the line's warehouse.
    EXPECT_EQ(s.asDouble("成本"), 800);
    EXPECT_EQ(s.asInt("目的仓库ID"), 1);
    EXPECT_EQ(s.asDouble("单价"), 990);
    EXPECT_EQ(s.asString("单据编号"), "SO-141214-本地-001");
    EXPECT_EQ(so().row(1).asDouble("SL"), 2) << "every scan raises the quantity";
}

TEST_F(ScanningTest, ScanWithNoBlankSlotAfterTheCurrentLine)
{
    // Fill every slot but the first, stand on the last: the scan uses the first blank slot.
    for (int row = 2; row <= so().recordCount(); ++row) {
        so().moveTo(row);
        so().edit();
        so().field("SPID").setInt(1000 + row);
        so().field("CKID").setInt(1);
        so().post();
    }
    so().last();
    auto ctx = scan();
    scanCode(ctx, "6900000000012");
    EXPECT_EQ(so().row(1).asInt("SPID"), 2);
    // Every slot taken: the scan adds a line.
    const int before = so().recordCount();
    so().last();
    ctxLine_.kindCode = "SO";
    // The filter is cleared so this lookup starts from the whole stock list.
    kcsp_.clearFilter();
    scanCode(ctx, "6901234567892");
    // Once every slot is taken, the scan appends one line, and its ID of 0 marks it as never
    // stored.
    EXPECT_EQ(so().recordCount(), before + 1);
    EXPECT_EQ(so().row(before + 1).asInt("SPID"), 1);
    EXPECT_EQ(so().row(before + 1).asInt("ID"), 0);
}

TEST_F(ScanningTest, ConfirmSetsTheQuantityToTheSerialCount)
{
    auto ctx = scan();
    scanCode(ctx, "6901234567892");
    db::Dataset& serials = lines_.serials("SO");
    // A2 is given twice but kept once, leaving 3 serial rows. Confirming sets SL to 3 and JE to 3
    // × 990 = 2970, and the totals follow.
    for (const char* sn : {"A1", "A2", "A3", "A2"})
        addSerialRow(serials, so(), 1, ctx.number, sn);
    EXPECT_EQ(serials.recordCount(), 3);
    confirmSerials(so(), serials);
    EXPECT_EQ(so().current().asDouble("SL"), 3);
    EXPECT_EQ(so().current().asDouble("JE"), 3 * 990);
    EXPECT_EQ(lines_.totals("SO").amount, 3 * 990);
}

TEST_F(ScanningTest, DeleteLineTakesItsSerialsAndRemembersStoredIds)
{
    auto ctx = scan();
    scanCode(ctx, "SN-0001");
    scanCode(ctx, "6900000000012");
    db::Dataset& serials = lines_.serials("SO");
    so().moveTo(1);
    so().edit();
    // An ID of 57 makes row 1 look like a stored line. deleteLine must then append ",57" to the
    // deleted list, drop the line's serial rows, and shift the 耳机 line up to row 1, so the totals
    // become 1 and 45.
    so().field("ID").setInt(57);
    so().post();
    std::string deleted;
    ASSERT_TRUE(deleteLine(so(), serials, deleted));
    EXPECT_EQ(deleted, ",57");
    serials.clearFilter();
    EXPECT_EQ(serials.recordCount(), 0);
    EXPECT_EQ(so().row(1).asInt("SPID"), 2);
    EXPECT_EQ(lines_.totals("SO").quantity, 1);
    EXPECT_EQ(lines_.totals("SO").amount, 45);
}
