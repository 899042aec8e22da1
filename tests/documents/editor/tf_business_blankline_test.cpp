// A blank line of the goods editor given a quantity and a price but no goods: the save refuses it
// naming the line and stands on it, writes nothing, and once the line is gone stores a header
// whose totals are the sums of the lines stored.
#include "documents/editor/tf_business.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

void typeIntoCell(QTableView* grid, int row, int column, const QString& text)
{
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center(), QApplication::doubleClickInterval() + 50);
    for (QChar c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::qWait(20);
}

std::int64_t count(test::EditorFixture& f, const std::string& sql)
{
    return db::valueAsInt(f.scalar(sql));
}

} // namespace

TEST(BusinessBlankLine, ALineWithoutGoodsIsRefusedByNumberAndTheStoredHeaderIsTheSumOfItsLines)
{
    test::EditorFixture f;
    f.start();
    TF_Business* w = TF_Business::open(*f.tdm, *f.ew, f.area, "SO", "销售单");
    ASSERT_NE(w, nullptr);
    w->E_Serial->setFocus();
    w->E_Serial->setText(QStringLiteral("6900000000012")); // 耳机 at 45
    QTest::keyClick(w->E_Serial, Qt::Key_Return);
    db::Dataset& so = f.ew->data.lines.lines("SO");
    ASSERT_EQ(so.row(1).asInt("SPID"), 2);

    typeIntoCell(w->SDBG, 1, 5, QStringLiteral("2"));
    typeIntoCell(w->SDBG, 1, 6, QStringLiteral("2.85"));
    ASSERT_TRUE(so.row(2).isNull("SPID"));
    EXPECT_EQ(so.row(2).asDouble("JE"), 5.7);
    EXPECT_EQ(w->L_SumNumber->text(), "3") << "the window shows what the lines hold";

    QTest::keyClick(w, Qt::Key_F8);
    EXPECT_EQ(f.messages->texts(), std::vector<QString>{QStringLiteral("第2行有数量或金额但没有商品！请选择商品或删除该行。")});
    EXPECT_EQ(w->SDBG->currentIndex().row(), 1) << "on the line named";
    EXPECT_EQ(count(f, "Select Count(*) From 进销草稿"), 0);
    EXPECT_EQ(count(f, "Select Count(*) From 进销草稿明细"), 0);

    // The line goes (F12 on it), and the document is saved with the one line it shows.
    f.messages->answer(true);
    QTest::keyClick(w->SDBG, Qt::Key_F12);
    EXPECT_EQ(w->L_SumNumber->text(), "1");
    EXPECT_EQ(w->L_SumMoney->text(), "45");
    f.messages->clear();
    QTest::keyClick(w, Qt::Key_F8);
    EXPECT_EQ(f.messages->last(), "当前单据已保存在本地。");
    const db::Value number(w->E_Code->text().toStdString());
    EXPECT_EQ(count(f, "Select Count(*) From 进销草稿明细"), 1);
    EXPECT_EQ(db::valueAsDouble(f.scalar("Select 合计数量 From 进销草稿 Where 单据编号=?", {number})), 1);
    EXPECT_EQ(db::valueAsDouble(f.scalar("Select 合计金额 From 进销草稿 Where 单据编号=?", {number})), 45);
    EXPECT_EQ(count(f, "Select Count(*) From 进销草稿 M Where 合计金额<>(Select Sum(应收金额) From 进销草稿明细 D "
                       "Where D.单据编号=M.单据编号) Or 合计数量<>(Select Sum(数量) From 进销草稿明细 D Where D.单据编号=M.单据编号)"),
              0);
    EXPECT_EQ(w->L_SumMoney->text(), "45");
}
