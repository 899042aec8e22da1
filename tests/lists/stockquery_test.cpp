// Q_KC on a real Ledo.db: one row per stock row whatever the locks, the lock rule for 可销数量,
// the in-memory filter with its stock choices and totals, the cost permission; and the viewer's
// lines, captions and table names.
#include "base/error.h"
#include "lists/documentview.h"
#include "grid/gridops.h"
#include "lists/stockquery.h"
#include "localdb/dataset.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::lists;

namespace {

// Two stores and three warehouses (主仓 and 门市 in 总店, 城东仓 in 城东分店); 手机X is stocked twice, 耳机 once
// and 充电器 never; locks with 解锁标记 0 or empty count as active, and 1 does not.
class StockQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto conn = file_.open();
        conn.exec("Insert Into 门店信息 (ID,名称) Values (1,'总店'),(2,'城东分店');"
                  "Insert Into 仓库 (ID,编号,名称,分店ID) Values (1,'01','主仓',1),(2,'02','门市',1),(3,'03','城东仓',2);"
                  "Insert Into 商品分类 (ID,名称) Values (1,'手机'),(2,'配件');"
                  "Insert Into 商品信息 (ID,商品分类ID,名称,助记码,条形码,零售价,成本价,系统编号) Values "
                  "(1,1,'手机X','sjx','6901',1000,800,'G001'),(2,2,'耳机','ej','6902',50,20,'G002'),"
                  "(3,2,'充电器','cdq','6903',30,10,'G003');"
                  "Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID,摆放位置) Values "
                  "(1,1,1,10,1,'A-1'),(2,1,3,4,2,'B-2'),(3,2,2,6,1,'C-3');"
                  // Two active locks on 手机X in 主仓, an unlocked one on 耳机, an active one elsewhere.
                  "Insert Into 库存锁定 (ID,仓库ID,商品ID,锁定数量,解锁标记) Values "
                  "(1,1,1,2,0),(2,1,1,3,NULL),(3,2,2,5,1),(4,3,1,1,0);");
        openStockQuery(kc_, conn);
    }
    // Finds the row by goods name and the warehouse name for id 1–3, or an empty name otherwise;
    // if nothing matches, the failure is recorded and row 1 is returned so that the caller still
    // gets a row.
    const db::RowView row(std::int64_t warehouse, const char* goods)
    {
        int n = 0;
        for (int i = 1; i <= kc_.recordCount(); ++i)
            if (kc_.row(i).asString("商品名称") == goods && kc_.row(i).asString("仓库名称") == (warehouse == 1 ? "主仓" : warehouse == 2 ? "门市" : warehouse == 3 ? "城东仓" : ""))
                n = i;
        EXPECT_GT(n, 0) << goods;
        return kc_.row(std::max(n, 1));
    }

    test::TempLedoDb file_;
    db::Dataset kc_;
};

} // namespace

TEST_F(StockQueryTest, OneRowPerStockRowWithTheLockRule)
{
    // The two locks on 手机X in 主仓 do not double its row; the never-stocked goods add one row.
    ASSERT_EQ(kc_.recordCount(), 4) << "手机X twice, 耳机 once, 充电器 once without stock";
    struct Case {
        std::int64_t warehouse;
        const char* goods;
        double locked;   // -1: empty
        double sellable; // -1: empty
    };
    // 主仓 has 2+3 = 5 locked, so 10-5 = 5 can be sold; 城东仓 has 4-1 = 3; 耳机's only lock is released,
    // so nothing is locked and all 6 can be sold.
    const Case cases[] = {
        {1, "手机X", 5, 5},   // two active locks summed
        {3, "手机X", 1, 3},   // one active lock
        {2, "耳机", -1, 6},   // the unlocked lock does not reduce it
        {0, "充电器", -1, -1} // never stocked
    };
    for (const Case& c : cases) {
        const auto r = row(c.warehouse, c.goods);
        EXPECT_EQ(r.isNull("锁定数量"), c.locked < 0) << c.goods;
        if (c.locked >= 0) {
            EXPECT_EQ(r.asDouble("锁定数量"), c.locked) << c.goods;
        }
        EXPECT_EQ(r.isNull("可销数量"), c.sellable < 0) << c.goods;
        if (c.sellable >= 0) {
            EXPECT_EQ(r.asDouble("可销数量"), c.sellable) << c.goods;
        }
    }
    // The amount uses 零售价, not 成本价: 10×1000 = 10000; the totals are 10+4+6 = 20 and 10000+4000+300
    // = 14300.
    EXPECT_EQ(row(1, "手机X").asDouble("库存金额"), 10000);
    EXPECT_EQ(row(1, "手机X").asString("分店名称"), "总店");
    EXPECT_EQ(SumText(kc_, "库存数量", "库存金额"), "合计数量:20    合计金额:14300.00");
}

TEST_F(StockQueryTest, FilterChoicesAndTotals)
{
    struct Case {
        const char* what;
        StockFilter filter;
        int rows;
        const char* sum;
    };
    auto with = [](auto set) {
        StockFilter f;
        set(f);
        return f;
    };
    // Mnemonic "SJ" matches sjx in any case, so both 手机X rows count (4+10 = 14); the category case
    // needs All to keep 充电器 (6 and 300); the store matches 城东仓, giving 4×1000.
    const Case cases[] = {
        {"default hides never-stocked goods", StockFilter{}, 3, "合计数量:20    合计金额:14300.00"},
        {"all", with([](auto& f) { f.choice = StockChoice::All; }), 4, "合计数量:20    合计金额:14300.00"},
        {"only zero stock", with([](auto& f) { f.choice = StockChoice::ZeroOnly; }), 1, "合计数量:0    合计金额:0.00"},
        {"warehouse", with([](auto& f) { f.warehouse = "主"; }), 1, "合计数量:10    合计金额:10000.00"},
        {"store", with([](auto& f) { f.store = "城东"; }), 1, "合计数量:4    合计金额:4000.00"},
        {"category", with([](auto& f) { f.category = "配件"; f.choice = StockChoice::All; }), 2, "合计数量:6    合计金额:300.00"},
        {"mnemonic, any case", with([](auto& f) { f.mnemonic = "SJ"; }), 2, "合计数量:14    合计金额:14000.00"},
        {"barcode", with([](auto& f) { f.barcode = "6902"; }), 1, "合计数量:6    合计金额:300.00"},
        {"goods name taken literally", with([](auto& f) { f.goods = "%"; }), 0, "合计数量:0    合计金额:0.00"},
    };
    for (const Case& c : cases) {
        // Each filter replaces the previous one on the same dataset, so counts do not accumulate
        // between cases.
        applyStockFilter(kc_, c.filter);
        EXPECT_EQ(kc_.recordCount(), c.rows) << c.what;
        EXPECT_EQ(SumText(kc_, "库存数量", "库存金额"), c.sum) << c.what;
    }
}

TEST(StockPermission, CostNeedsAViewCostRowWithItsShowMark)
{
    struct Case {
        std::vector<std::vector<db::Value>> rows;
        bool visible;
    };
    // Only a 查看成本 row with 显示 set gives true, even when another 查看成本 row has 0; no rows or another
    // name give false.
    const Case cases[] = {
        {{}, false},
        {{{std::string("库存查询"), std::int64_t(1)}}, false},
        {{{std::string("查看成本"), std::int64_t(0)}}, false},
        {{{std::string("查看成本"), std::int64_t(1)}}, true},
        {{{std::string("查看成本"), std::int64_t(0)}, {std::string("查看成本"), std::int64_t(1)}}, true},
    };
    for (const Case& c : cases) {
        db::Dataset qx;
        qx.openRows({{"名称", db::FieldType::Text}, {"显示", db::FieldType::Boolean}}, c.rows);
        EXPECT_EQ(costVisible(qx), c.visible) << c.rows.size();
    }
}

TEST(DocumentView, LinesJoinTextsAndRefuseOtherTables)
{
    test::TempLedoDb file;
    auto conn = file.open();
    conn.exec("Insert Into 商品信息 (ID,名称,系统编号,条形码,系列,型号) Values (1,'手机','G1','6901','12','34'),(2,'壳','G2','6902','A',NULL);"
              "Insert Into 进销草稿明细 (单据编号,仓库名称,商品ID,商品名称,单位,数量,单价,应收金额) Values "
              "('SO-1','主仓',1,'手机','台',1,999,999),('SO-1','主仓',2,'壳','个',2,5,10),('SO-1','主仓',9,'旧货','件',1,3,3),"
              "('SO-2','主仓',1,'手机','台',1,1,1);"
              "Insert Into 现金银行 (ID,帐号,名称) Values (1,'6222','工商银行');"
              "Insert Into 收付款单明细 (单据编号,现金银行ID,现金银行名称,金额,备注) Values ('SK-1',1,'工商银行',80,'订金');");
    // The goods lines come with 12 column widths, while the query has 11 fields.
    const BillLines goods = billLines("YW", "草稿");
    EXPECT_EQ(goods.widths.size(), 12u);
    db::Dataset ds;
    ds.open(conn, goods.sql, {std::string("SO-1")});
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.fieldCount(), 11);
    // 系列 "12" and 型号 "34" are joined as text to "1234", not added to 46; 壳 has an empty 型号, so it
    // gets "".
    EXPECT_EQ(ds.row(1).asString("规格型号"), "1234") << "texts joined, never added as numbers";
    EXPECT_EQ(ds.row(2).asString("规格型号"), "") << "empty when either part is";
    EXPECT_EQ(ds.row(3).asString("商品编号"), "");
    // Goods ID 9 is missing from 商品信息, so its number is empty while the name and amount come from
    // the line.
    EXPECT_EQ(ds.row(3).asString("商品名称"), "旧货") << "a line whose goods are gone keeps its own values";
    EXPECT_EQ(ds.row(3).asDouble("金额"), 3);

    const BillLines money = billLines("CW", "款单");
    ds.open(conn, money.sql, {std::string("SK-1")});
    ASSERT_EQ(ds.recordCount(), 1);
    // The account number comes from 现金银行 through 现金银行ID 1.
    EXPECT_EQ(ds.row(1).asString("账户编号"), "6222");
    EXPECT_EQ(money.widths.size(), 5u);

    // Only the table parts "草稿" and "款单" seen above are accepted; any other value, an empty one
    // included, throws.
    for (const char* bad : {"", "单据明细 B; Delete From 进销草稿; --", "草稿明细", "x"})
        EXPECT_THROW(billLines("YW", bad), Error) << bad;
}

TEST(DocumentView, CaptionsAndTheReceivedText)
{
    // Captions are chosen by number prefix: SB gets return wording, SK has no keeper, PG gets
    // 购买客户, and an unknown prefix gets 仓管员.
    EXPECT_EQ(billCaptions("SB-20261215-本地-001").customer, "退货客户");
    EXPECT_EQ(billCaptions("SB-x").keeper, "入库人");
    EXPECT_EQ(billCaptions("SB-x").account, "付款账户");
    EXPECT_EQ(billCaptions("SB-x").money, "付款金额");
    EXPECT_EQ(billCaptions("SK-x").customer, "付款客户");
    EXPECT_TRUE(billCaptions("SK-x").keeper.empty());
    EXPECT_EQ(billCaptions("PG-x").customer, "购买客户");
    EXPECT_EQ(billCaptions("ZZ").keeper, "仓管员");
    BillHeader h;
    h.received = 100;
    h.discount = 5;
    h.extra = 0;
    // Whole numbers print without decimals: received 100, discount 5, extra 0.
    EXPECT_EQ(receivedText(h), ": 100(-优惠减免: 5  +附加收入: 0)");
}
