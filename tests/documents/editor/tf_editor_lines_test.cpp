// Both editors' grids as staff use them: the highlighted line, however it was highlighted, is the
// line the dataset stands on, so deleting acts there; amounts are whole cents on the screen, in
// the header and where they are stored; a scan takes a warehouse that has the goods.
#include "documents/editor/tf_business.h"
#include "documents/editor/tf_finance.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

// The tests call f_.start() themselves, so a test can seed rows with f_.exec before starting.
class EditorLinesTest : public ::testing::Test {
protected:
    void typeEnter(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    void clickCell(QTableView* grid, int row, int column)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, column)).center());
        // Processing events lets the click's change of grid row reach the dataset before the test
        // checks recNo.
        QApplication::processEvents();
    }
    void typeCell(QTableView* grid, int row, int column, const QString& text)
    {
        // Opens the cell's editor and finds it as the visible QLineEdit in the viewport that
        // overlaps the cell. selectAll makes the typed text replace the old value, and Return
        // commits it.
        const QModelIndex cell = grid->model()->index(row, column);
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QLineEdit* editor = nullptr;
        for (auto* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible() && e->geometry().intersects(grid->visualRect(cell)))
                editor = e;
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Gives the event loop 20 ms for the commit and the recalculation that follows it.
        QTest::qWait(20);
    }
    // Dataset rows are 1-based, so recNo() equals the grid row + 1.
    db::Dataset& lines(const char* kind) { return f_.ew->data.lines.lines(kind); }

    test::EditorFixture f_;
};

} // namespace

TEST_F(EditorLinesTest, GoodsEditorDeletesTheHighlightedLine)
{
    f_.start();
    auto* w = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SO", "销售单");
    ASSERT_NE(w, nullptr);
    typeEnter(w->E_Card, QStringLiteral("C100"));
    typeEnter(w->E_Serial, QStringLiteral("6900000000012"));
    typeEnter(w->E_Serial, QStringLiteral("6900000000029"));
    db::Dataset& so = lines("SO");
    ASSERT_EQ(so.row(2).asString("SPMC"), "充电器");

    w->SDBG->setFocus();
    QTest::keyClick(w->SDBG, Qt::Key_Up);
    EXPECT_EQ(so.recNo(), w->SDBG->currentIndex().row() + 1);
    clickCell(w->SDBG, 0, 5);
    EXPECT_EQ(so.recNo(), 1);
    f_.messages->answer(true);
    QTest::keyClick(w->SDBG, Qt::Key_F12);
    EXPECT_TRUE(f_.messages->last().contains(QStringLiteral("耳机"))) << f_.messages->last().toStdString();
    EXPECT_EQ(so.row(1).asString("SPMC"), "充电器");
    EXPECT_EQ(w->L_SumMoney->text(), QStringLiteral("30"));
    EXPECT_EQ(so.recNo(), w->SDBG->currentIndex().row() + 1);
}

TEST_F(EditorLinesTest, MoneyEditorDeletesTheHighlightedLine)
{
    f_.start();
    auto* w = TF_Finance::open(*f_.tdm, *f_.ew, f_.area, "SK", QStringLiteral("收款单"));
    ASSERT_NE(w, nullptr);
    db::Dataset& sk = lines("SK");
    // Fills two lines directly in the dataset: row 1 is 现金 for 10 and row 2 is 工商银行 for 20.
    for (int row : {1, 2}) {
        sk.moveTo(row);
        sk.edit();
        sk.field("ZHID").setInt(row);
        sk.field("ZHMC").setString(row == 1 ? "现金" : "工商银行");
        sk.field("JE").setDouble(row * 10);
        sk.post();
    }
    clickCell(w->SDBG, 0, 3);
    EXPECT_EQ(sk.recNo(), 1);
    QTest::keyClick(w->SDBG, Qt::Key_Down);
    EXPECT_EQ(sk.recNo(), 2);
    QTest::keyClick(w->SDBG, Qt::Key_Up);
    f_.messages->answer(true);
    QTest::keyClick(w->SDBG, Qt::Key_F12);
    EXPECT_EQ(sk.row(1).asString("ZHMC"), "工商银行");
}

// 3 × 0.333 is 1.00 in the grid, in the header, in the stored line and header alike.
TEST_F(EditorLinesTest, AmountsAgreeInWholeCentsOnScreenAndStored)
{
    f_.start();
    auto* w = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SO", "销售单");
    typeEnter(w->E_Card, QStringLiteral("C100"));
    typeEnter(w->E_Serial, QStringLiteral("6900000000012"));
    // Column 5 is the quantity, 6 the price and 7 the amount: 3 × 0.333 = 0.999 rounds to 1.00.
    typeCell(w->SDBG, 0, 5, QStringLiteral("3"));
    typeCell(w->SDBG, 0, 6, QStringLiteral("0.333"));
    EXPECT_EQ(w->SDBG->model()->index(0, 7).data().toString(), QStringLiteral("1.00"));
    EXPECT_EQ(w->L_SumMoney->text(), QStringLiteral("1"));
    EXPECT_EQ(w->NE_Money->text(), QStringLiteral("1"));
    // The save slot is called directly instead of pressing F8.
    w->B_SaveClick();
    EXPECT_EQ(f_.scalar("Select 合计金额 From 进销草稿"), db::Value(1.0));
    EXPECT_EQ(f_.scalar("Select 应收金额 From 进销草稿明细"), db::Value(1.0));
}

// A purchase scanned with the editor's warehouse lacking the goods takes the store's warehouse
// that holds them, with its last purchase price; a line priced 0 is pointed out.
TEST_F(EditorLinesTest, PurchaseScanTakesAWarehouseWithTheGoodsAndItsLastPrice)
{
    // Goods 3 gets 4 pieces in warehouse 2 of store 1, with last purchase price 18, and goods 4 is
    // added with price 0. IO is a purchase.
    f_.exec("Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID) Values (10,3,2,4,1);"
            "Insert Into 综合库存 (ID,分店ID,商品ID,库存数量,最后进价,最后售价) Values (10,1,3,4,18,29);"
            "Insert Into 商品信息 (ID,名称,条形码,单位,零售价,序列号管理) Values (4,'新货','6900000000036','个',0,0);");
    f_.start();
    auto* w = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "IO", "进货单");
    typeEnter(w->E_Card, QStringLiteral("C100"));
    // Barcode 6900000000029 is goods 3; the line takes 二仓, which holds it, and the last purchase
    // price of 18.
    typeEnter(w->E_Serial, QStringLiteral("6900000000029"));
    db::Dataset& io = lines("IO");
    EXPECT_EQ(io.row(1).asString("CKMC"), "二仓");
    EXPECT_EQ(io.row(1).asDouble("DJ"), 18);
    f_.messages->clear();
    typeEnter(w->E_Serial, QStringLiteral("6900000000036"));
    // Goods 4 has price 0, so the line keeps 0 and the editor asks for a price.
    EXPECT_EQ(io.row(2).asDouble("DJ"), 0);
    EXPECT_EQ(f_.messages->last(), QStringLiteral("商品“新货”的单价为 0，请输入单价。"));
}
