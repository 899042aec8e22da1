// Reading a save's lines and serials from the datasets the editors work on.
#include "documents/saving/documentsave.h"
#include "documents/saving/savefixture.h"
#include "documents/saving/savesources.h"
#include "localdb/dataset.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::documents;
using vanta::testing::FakeServer;
using vanta::testing::TempLedoDb;

// Fills every template slot that the YWD query returns, appends five rows past them, then saves
// offline. It checks that the line reader keeps every row and that the serial reader takes rows
// its dataset's filter hides.
TEST(SaveSources, EveryFilledSlotAndEveryAppendedRowIsSaved)
{
    TempLedoDb db;
    FakeServer server;
    server.isOnline = false;
    db::Dataset lines;
    {
        auto c = db.open();
        lines.open(c, "Select * From YWD");
    }
    // The row count before any append is the number of template slots. The loop uses it to choose
    // between moveTo and append: with 3 slots, rows 1 to 3 are filled in place and rows 4 to 8 are
    // appended.
    const int slots = lines.recordCount();
    ASSERT_GT(slots, 0);
    // Fill every template slot and append five rows past them.
    for (int n = 1; n <= slots + 5; ++n) {
        if (n <= slots)
            lines.moveTo(n);
        else
            lines.append();
        lines.field("SPID").setInt(1000 + n);
        lines.field("SPMC").setString("商品" + std::to_string(n));
        lines.field("CKID").setInt(1);
        lines.field("SL").setDouble(1);
        lines.field("DJ").setDouble(n);
        lines.post();
    }
    db::Dataset serials;
    serials.openRows({{"序列号", db::FieldType::Text}, {"分店ID", db::FieldType::Integer},
                      {"仓库ID", db::FieldType::Integer}, {"仓库名称", db::FieldType::Text},
                      {"商品ID", db::FieldType::Integer}, {"商品名称", db::FieldType::Text},
                      {"成本", db::FieldType::Double}, {"目的仓库ID", db::FieldType::Integer},
                      {"单价", db::FieldType::Double}, {"单据编号", db::FieldType::Text}},
                     {{std::string("SN1"), std::int64_t(2), std::int64_t(1), std::string("主仓库"),
                       std::int64_t(1001), std::string("商品1"), 5.0, db::Value(), 1.0, std::string("SO-L")},
                      {std::string("SN2"), std::int64_t(2), std::int64_t(1), std::string("主仓库"),
                       std::int64_t(1002), std::string("商品2"), 5.0, db::Value(), 2.0, std::string("SO-L")}});
    // This filter shows only SN1, yet the count of 2 below requires serialRowsOf to read both
    // rows, not just the filtered view.
    serials.setFilter(serials.equals("商品ID", std::int64_t(1001))); // the serial dialog's view

    GoodsDocument d;
    d.kind = "SO";
    d.number = "SO-L";
    d.header.totalQuantity = slots + 5;
    d.lines = goodsLinesOf(lines);
    d.serials = serialRowsOf(serials);
    ASSERT_EQ(d.lines.size(), static_cast<size_t>(slots + 5));
    // The last row was appended and never had a stored ID, so its id reads as 0.
    EXPECT_EQ(d.lines.back().id, 0);
    DocumentSave(db.opener(), server.link(), {}).saveGoods(d);
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿明细 Where 单据编号='SO-L'"), slots + 5);
    EXPECT_EQ(db.count("Select Count(*) From 序列号草稿 Where 单据编号='SO-L'"), 2);
    // SN1 was given a null 目的仓库ID; it must come back Null from 序列号草稿 rather than as a number.
    EXPECT_TRUE(db::isNull(db.scalar("Select 目的仓库ID From 序列号草稿 Where 序列号='SN1'")));
}
