// The stock query window on the offscreen platform: cost columns by permission, locks summed per
// warehouse and goods, the stock chooser and the text filters over the rows in memory, totals.
#include "lists/tf_stocks.h"
#include "support/ui/editorfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

// Every test starts from the fixture's data plus the rows SetUp adds.
class StocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Adds a second stock row for goods 1 in warehouse 2 holding 3 units, plus three locks.
        // Two active locks on warehouse 1 and goods 1 hold 1 and 2 units. One lock of 4 on
        // warehouse 2 has 解锁标记 set to 1.
        f_.exec("Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID,摆放位置) Values (3,1,2,3,1,'B-1');"
                "Insert Into 库存锁定 (ID,仓库ID,商品ID,锁定数量,解锁标记) Values (1,1,1,1,0),(2,1,1,2,0),(3,1,2,4,1);");
    }
    // 库存查询 is always granted; 查看成本 is added only when cost is true.
    void permissions(bool cost)
    {
        std::vector<std::vector<db::Value>> rows = {{std::string("库存查询"), std::int64_t(1)}};
        if (cost)
            rows.push_back({std::string("查看成本"), std::int64_t(1)});
        // The permission rows are replaced as a whole, so each call drops what the previous call
        // set.
        f_.tdm->Q_QX.openRows({{"名称", db::FieldType::Text}, {"显示", db::FieldType::Boolean}}, rows);
    }
    // Finds a column by its header caption, returning -1 when no column has that caption.
    int column(TF_Stocks& w, const QString& caption)
    {
        for (int c = 0; c < w.SDBG->model()->columnCount(); ++c)
            if (w.SDBG->model()->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        return -1;
    }

    test::EditorFixture f_;
};

} // namespace

TEST_F(StocksTest, CostColumnsFollowThePermissionAndTotalsStillCountStockValue)
{
    // Each pass sets the permission first and then builds a new window under it.
    for (bool cost : {false, true}) {
        permissions(cost);
        TF_Stocks w(*f_.tdm);
        w.resize(1200, 600);
        w.show();
        EXPECT_EQ(w.SDBG->isColumnHidden(column(w, "库存金额")), !cost);
        EXPECT_EQ(w.SDBG->isColumnHidden(column(w, "成本价")), !cost);
        EXPECT_FALSE(w.SDBG->isColumnHidden(column(w, "零售价")));
        EXPECT_EQ(w.CB_Type->currentText(), "不显示零库存");
        EXPECT_EQ(w.L_Rec->text(), "第 1/3 条记录") << "手机 in two warehouses, 耳机; 充电器 has no stock";
        // 手机 999 x (5 + 3), 耳机 50 x 9.
        EXPECT_EQ(w.L_Sum->text(), "合计数量:17    合计金额:8442.00");
    }
}

TEST_F(StocksTest, LocksChooserAndFiltersWorkOnTheListedRows)
{
    permissions(true);
    TF_Stocks w(*f_.tdm);
    w.show();
    // The window is made active so the focus moves checked after Enter take effect.
    QApplication::setActiveWindow(&w);
    db::Dataset& kc = w.dataset();
    // findRow gives a 1-based row number, or 0 when no row matches, hence the check for more than
    // 0.
    const int main = kc.findRow({{"商品名称", std::string("手机")}, {"仓库名称", std::string("主仓")}});
    ASSERT_GT(main, 0);
    // The two active locks add up: 1 + 2 = 3.
    EXPECT_EQ(kc.row(main).asDouble("锁定数量"), 3) << "two active locks summed";
    // 5 in stock minus 3 locked leaves 2 for sale.
    EXPECT_EQ(kc.row(main).asDouble("可销数量"), 2);
    const int second = kc.findRow({{"商品名称", std::string("手机")}, {"仓库名称", std::string("二仓")}});
    // The lock of 4 on this row has 解锁标记 1, so the 3 in stock are all for sale.
    EXPECT_EQ(kc.row(second).asDouble("可销数量"), 3) << "an unlocked lock does not count";

    w.CB_Type->setCurrentIndex(0); // 全部显示: applied at once
    EXPECT_EQ(w.L_Rec->text(), "第 1/4 条记录");
    // Only 充电器 has zero stock, so one row remains and both totals are zero.
    w.CB_Type->setCurrentIndex(2); // 只显示零库存
    EXPECT_EQ(w.L_Rec->text(), "第 1/1 条记录");
    EXPECT_EQ(kc.current().asString("商品名称"), "充电器");
    EXPECT_EQ(w.L_Sum->text(), "合计数量:0    合计金额:0.00");

    // Back to hiding zero stock before the text filters are tried.
    w.CB_Type->setCurrentIndex(1);
    w.E_Store->setFocus();
    w.E_Store->setText("二"); // a warehouse
    QTest::keyClick(w.E_Store, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.E_Type) << "Enter moves on as Tab";
    // The warehouse filter takes effect on the query button: only 手机 in 二仓 remains, 3 × 999 =
    // 2997.
    QTest::mouseClick(w.B_Query, Qt::LeftButton);
    EXPECT_EQ(w.L_Rec->text(), "第 1/1 条记录");
    EXPECT_EQ(w.L_Sum->text(), "合计数量:3    合计金额:2997.00");
    // Reset empties the filter fields, but the rows shown stay as they were until the next query.
    QTest::mouseClick(w.B_Reset, Qt::LeftButton);
    EXPECT_TRUE(w.E_Store->text().isEmpty());
    EXPECT_EQ(w.L_Rec->text(), "第 1/1 条记录") << "applied at the next query";
    // The barcode filter alone leaves only 耳机.
    w.E_BarCode->setText("690000000001");
    QTest::mouseClick(w.B_Query, Qt::LeftButton);
    EXPECT_EQ(kc.current().asString("商品名称"), "耳机");
    EXPECT_EQ(w.L_Rec->text(), "第 1/1 条记录");
    // A new stock row arrives: the refresh keeps the filter.
    f_.exec("Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID) Values (4,2,2,1,1)");
    // Requery reads the stock again and keeps the barcode filter, so the new 二仓 row of 耳机 joins
    // the 主仓 row.
    QTest::mouseClick(w.B_Requery, Qt::LeftButton);
    EXPECT_TRUE(w.L_Rec->text().endsWith("/2 条记录")) << w.L_Rec->text().toStdString();
    // 9 + 1 = 10 units at 50 each gives 500.00.
    EXPECT_EQ(w.L_Sum->text(), "合计数量:10    合计金额:500.00");
    EXPECT_TRUE(f_.messages->messages().empty());
}
