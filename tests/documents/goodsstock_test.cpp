// Q_KCSP, the goods picker's filter and AddGoodsLine's warehouse, price and increment rules.
#include "base/error.h"
#include "documents/linedatasets.h"
#include "documents/addgoodsline.h"
#include "server/gatewayclient.h"
#include "documents/goodsstock.h"
#include "localdb/connection.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::lists;
using db::Value;

namespace {

class GoodsStockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto conn = file_.open();
        conn.exec("Insert Into 仓库 (ID,编号,名称,分店ID) Values (1,'01','主仓',1),(2,'02','二仓',1),(3,'03','他店仓',2);"
                  "Insert Into 商品信息 (ID,名称,拼音首码,条形码,系列,型号,单位,零售价,序列号管理,生产日期,保质期) Values "
                  "(1,'苹果','PG','6900001','A','X1','个',5,1,'2024-01-02','12个月'),"
                  "(2,'香蕉','XJ','6900002',NULL,'X1','把',3,0,NULL,'7天'),"
                  "(3,'梨','L','6900003','B','Y2','个',0,0,NULL,NULL);"
                  "Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID) Values (1,1,1,10,1),(2,2,2,4,1),(3,3,3,9,2);"
                  "Insert Into 综合库存 (ID,分店ID,商品ID,库存数量,最后进价,最后售价) Values "
                  "(1,1,1,10,2.5,4),(2,1,2,4,0,0),(3,2,3,9,7,8);");
        openGoodsStock(kcsp_, conn, 1);
        lines_.open(conn);
    }
    // Moves Q_KCSP to the row of goods and warehouse.
    const db::RowView goods(std::int64_t goodsId, std::int64_t warehouseId)
    {
        const int row = kcsp_.findRow({{"ID", goodsId}, {"仓库ID", warehouseId}});
        EXPECT_GT(row, 0);
        return kcsp_.row(row);
    }
    GoodsLineContext context(const std::string& kind, bool online = false)
    {
        GoodsLineContext ctx;
        ctx.kindCode = kind;
        ctx.customerKey = "12";
        ctx.storeId = 1;
        ctx.defaultWarehouseId = 1;
        ctx.defaultWarehouseName = "主仓";
        ctx.online = online;
        ctx.tableQuery = [this](const std::string& sql) {
            sent_ = sql;
            if (!answer_)
                throw Error("连接服务器失败");
            return *answer_;
        };
        return ctx;
    }

    test::TempLedoDb file_;
    db::Dataset kcsp_;
    documents::LineDatasets lines_;
    std::optional<std::string> answer_;
    std::string sent_;
};

} // namespace

TEST_F(GoodsStockTest, ListsEveryGoodsOncePerWarehouseOfTheStore)
{
    ASSERT_EQ(kcsp_.recordCount(), 6);
    EXPECT_EQ(goods(1, 1).asDouble("库存数量"), 10);
    EXPECT_EQ(goods(1, 1).asDouble("最后售价"), 4);
    EXPECT_TRUE(goods(1, 2).isNull("库存数量"));
    EXPECT_TRUE(goods(1, 2).isNull("最后进价"));
    EXPECT_EQ(goods(1, 1).asString("仓库"), "主仓");
    EXPECT_EQ(goods(1, 1).asString("规格型号"), "AX1");
    EXPECT_EQ(goods(2, 1).asString("规格型号"), "");
    EXPECT_EQ(kcsp_.findRow({{"仓库ID", std::int64_t(3)}}), 0);
}

TEST_F(GoodsStockTest, ListReadInPartsEqualsTheListInOnePiece)
{
    auto conn = file_.open();
    // gaps in the goods rows, and one more article added after the parts were cut
    conn.exec("Insert Into 商品信息 (ID,名称) Values (4,'桃'),(5,'李'),(6,'杏'),(7,'枣');"
              "Delete From 商品信息 Where ID In (2,5)");
    const auto parts = goodsStockParts(conn, 1, 3, 1);
    ASSERT_EQ(parts.size(), 3u);
    conn.exec("Insert Into 商品信息 (ID,名称) Values (8,'柿')");
    db::Dataset one, three;
    one.open(conn, goodsStockStatement(), goodsStockParts(conn, 1, 1).front());
    three.openParts(conn, goodsStockStatement(), parts);
    ASSERT_EQ(three.recordCount(), 12); // six goods in two warehouses
    ASSERT_EQ(one.recordCount(), three.recordCount());
    for (int n = 1; n <= one.recordCount(); ++n) {
        EXPECT_EQ(one.row(n).asInt("ID"), three.row(n).asInt("ID")) << n;
        EXPECT_EQ(one.row(n).asInt("仓库ID"), three.row(n).asInt("仓库ID")) << n;
    }
    EXPECT_EQ(goodsStockParts(conn, 1).size(), 1u); // a small catalogue is read in one piece
}

TEST_F(GoodsStockTest, FilterByWarehouseSearchAndStock)
{
    struct Case {
        GoodsFilter filter;
        int rows;
    };
    const Case cases[] = {
        {{0, 0, "", true}, 2},     // only goods in stock
        {{0, 0, "", false}, 6},    // 显示零库存商品: everything
        {{2, 0, "", false}, 3},    // one warehouse
        {{2, 0, "", true}, 1},
        {{0, 3, "X1", false}, 2},  // 按型号过滤: 规格型号 contains X1
        {{0, 1, "果", false}, 2},  // 按名称过滤
        {{0, 0, "pg", false}, 2},  // pinyin letters either case
        {{1, 2, "0002", false}, 1},
        {{0, 1, "%", false}, 0},   // typed text is taken literally
    };
    for (const auto& c : cases) {
        applyGoodsFilter(kcsp_, c.filter);
        EXPECT_EQ(kcsp_.recordCount(), c.rows) << c.filter.searchField << " " << c.filter.searchText;
    }
}

TEST_F(GoodsStockTest, PriceRules)
{
    struct Case {
        const char* kind;
        std::int64_t goodsId, warehouseId;
        bool online;
        std::optional<std::string> answer;
        double price;
    };
    const Case cases[] = {
        {"IO", 1, 1, false, {}, 2.5},                      // purchase: last purchase price
        {"IB", 2, 2, true, {}, 0},                         // purchase: 0 stays 0, no gateway asked
        {"SO", 1, 1, false, {}, 4},                        // sale offline: last sale price
        {"SB", 1, 2, false, {}, 5},                        // never sold here: retail price
        {"SO", 1, 1, true, std::string("Expr100\r\n6.5\r\n"), 6.5}, // online: customer price
        {"PG", 1, 1, true, std::string("Expr100\r\n0\r\n"), 5},     // server price 0: retail price
    };
    for (const auto& c : cases) {
        answer_ = c.answer;
        sent_.clear();
        auto ctx = context(c.kind, c.online);
        EXPECT_EQ(goodsLinePrice(goods(c.goodsId, c.warehouseId), ctx), c.price) << c.kind;
        if (c.answer)
            EXPECT_EQ(sent_, "Select dbo.F_客户价格(1,12," + std::to_string(c.goodsId) + ",0)");
        else
            EXPECT_EQ(sent_, "");
    }
    // A draft opened from the list takes the side of its own number.
    auto yw = context("YW");
    yw.currentDocumentKind = "IB";
    EXPECT_EQ(goodsLinePrice(goods(1, 1), yw), 2.5);
    yw.currentDocumentKind = "SO";
    EXPECT_EQ(goodsLinePrice(goods(1, 1), yw), 4);
}

TEST_F(GoodsStockTest, FailedCustomerPriceChangesNothing)
{
    auto& target = lines_.lines("SO");
    for (const std::optional<std::string>& answer : {std::optional<std::string>(), std::optional<std::string>("Expr100\r\nerror\r\n")}) {
        answer_ = answer;
        auto ctx = context("SO", true);
        EXPECT_THROW(AddGoodsLine(target, goods(1, 1), ctx), Error);
        EXPECT_FALSE(ctx.chosen);
        EXPECT_EQ(target.state(), db::Dataset::State::Browse);
        EXPECT_TRUE(target.field("SPID").isNull());
    }
    auto bad = context("SO", true);
    bad.customerKey = "1) or (1";
    answer_ = "Expr100\r\n1\r\n";
    EXPECT_THROW(AddGoodsLine(target, goods(1, 1), bad), Error);
    EXPECT_EQ(lines_.totals("SO").quantity, 0);
}

// A gateway that cannot be reached sends the session offline and the line gets the offline
// price; an answer that is an HTTP error still fails the line, and so does a lost gateway when
// nobody can switch the session offline.
TEST_F(GoodsStockTest, UnreachableGatewayForAPriceSwitchesOfflineAndTheLineIsAdded)
{
    using server::GatewayError;
    auto& target = lines_.lines("SO");
    int wentOffline = 0;
    auto ctx = context("SO", true);
    ctx.goOffline = [&wentOffline] { ++wentOffline; };
    ctx.tableQuery = [](const std::string&) -> std::string {
        throw GatewayError(GatewayError::Kind::Connection, "连接服务器失败。");
    };
    AddGoodsLine(target, goods(1, 1), ctx);
    target.post();
    EXPECT_EQ(wentOffline, 1);
    EXPECT_TRUE(ctx.chosen);
    EXPECT_EQ(target.field("SPID").asInt(), 1);
    EXPECT_EQ(target.field("DJ").asDouble(), 4); // the last sale price, as offline

    auto status = context("SO", true);
    status.goOffline = [&wentOffline] { ++wentOffline; };
    status.tableQuery = [](const std::string&) -> std::string {
        throw GatewayError(GatewayError::Kind::HttpStatus, "HTTP 500", 500);
    };
    EXPECT_THROW(goodsLinePrice(goods(1, 1), status), GatewayError);
    auto nobody = context("SO", true);
    nobody.tableQuery = ctx.tableQuery;
    EXPECT_THROW(goodsLinePrice(goods(1, 1), nobody), GatewayError);
    EXPECT_EQ(wentOffline, 1);
}

TEST_F(GoodsStockTest, NewLineThenIncrementOfTheSameGoodsAndWarehouse)
{
    auto& target = lines_.lines("SO");
    auto ctx = context("SO");
    AddGoodsLine(target, goods(1, 1), ctx);
    EXPECT_TRUE(ctx.chosen);
    EXPECT_EQ(target.state(), db::Dataset::State::Edit);
    target.post();
    EXPECT_EQ(target.field("CKID").asInt(), 1);
    EXPECT_EQ(target.field("CKMC").asString(), "主仓");
    EXPECT_EQ(target.field("SPMC").asString(), "苹果");
    EXPECT_EQ(target.field("GG").asString(), "6900001");
    EXPECT_EQ(target.field("XH").asString(), "AX1");
    EXPECT_EQ(target.field("DW").asString(), "个");
    EXPECT_EQ(target.field("SPBH").asString(), "");
    EXPECT_EQ(target.field("CB").asDouble(), 2.5);
    EXPECT_EQ(target.field("JE").asDouble(), 4);
    EXPECT_TRUE(target.field("ZT").asBool());
    EXPECT_EQ(target.field("BZ").asString(), "生产日期2024/01/02  保质期12个月");

    // Same goods, same warehouse: quantity 2 on the same line, its price kept.
    target.moveTo(2);
    answer_ = "Expr100\r\n9\r\n";
    auto online = context("SO", true);
    AddGoodsLine(target, goods(1, 1), online);
    target.post();
    EXPECT_EQ(target.recNo(), 1);
    EXPECT_EQ(target.field("SL").asDouble(), 2);
    EXPECT_EQ(target.field("DJ").asDouble(), 4);
    EXPECT_EQ(lines_.totals("SO").quantity, 2);
    EXPECT_EQ(lines_.totals("SO").amount, 8);

    // Another warehouse: a second line.
    target.moveTo(2);
    AddGoodsLine(target, goods(1, 2), ctx);
    target.post();
    EXPECT_EQ(target.field("CKID").asInt(), 2);
    EXPECT_EQ(target.field("DJ").asDouble(), 5);
    EXPECT_EQ(lines_.totals("SO").quantity, 3);
    EXPECT_EQ(lines_.totals("SO").amount, 13);

    // Only a shelf life: the remark starts with the two blanks.
    target.moveTo(3);
    AddGoodsLine(target, goods(2, 2), ctx);
    EXPECT_EQ(target.field("BZ").asString(), "  保质期7天");
    EXPECT_EQ(target.field("XH").asString(), "");
    target.post();
}

TEST_F(GoodsStockTest, AllWarehousesRowTakesTheConfiguredWarehouse)
{
    auto conn = file_.open();
    db::Dataset all;
    openGoodsStock(all, conn, 0); // the pseudo-warehouse 0 belongs to no store
    ASSERT_EQ(all.recordCount(), 3);
    auto& target = lines_.lines("IO");
    auto ctx = context("IO");
    ctx.defaultWarehouseId = 2;
    ctx.defaultWarehouseName = "二仓";
    AddGoodsLine(target, all.row(1), ctx);
    target.post();
    EXPECT_EQ(target.field("CKID").asInt(), 2);
    EXPECT_EQ(target.field("CKMC").asString(), "二仓");
}
