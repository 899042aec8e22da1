// Typing into the POS window's line grid with the keyboard and the mouse: a key typed on a cell
// goes into that cell from the first key, and a key typed on a cell that takes no typing never
// moves the current line (no search of the rows by typed text); the grid, the totals and the
// stored sale agree.
#include "documents/pos/posfixture.h"

#include <QLabel>
#include <QTableView>

namespace {

void clickCell(QTableView* grid, int row, int column)
{
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center(), QApplication::doubleClickInterval() + 50);
}

void typeKeys(const QString& text)
{
    for (QChar c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
}

void pressKey(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
    QTest::qWait(20); // the grid's queued commit and what follows it
}

} // namespace

TEST_F(PosTest, TypedKeysEditTheCellTypedIntoAndNeverSearchTheRows)
{
    open(false);
    scan(QStringLiteral("6900000000012")); // 耳机 at 45
    scan(QStringLiteral("6900000000029")); // 充电器 at 30
    scan(QStringLiteral("6900000000012"));
    ASSERT_EQ(so().row(1).asDouble("SL"), 2);
    QTableView* grid = w_->SDBG;
    constexpr int kQuantity = 5;
    constexpr int kAmount = 7;

    // The amount takes no typing: digits leave the line where it is (row 2 is the one whose
    // amount starts with "3" and would be found by a search).
    clickCell(grid, 0, kAmount);
    typeKeys(QStringLiteral("30"));
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->currentIndex().column(), kAmount);
    EXPECT_EQ(so().row(1).asDouble("SL"), 2);
    EXPECT_EQ(so().row(2).asDouble("SL"), 1);

    // The quantity of line 2, clicked, Esc, typed: line 2 takes it.
    clickCell(grid, 1, kQuantity);
    pressKey(Qt::Key_Escape);
    typeKeys(QStringLiteral("3"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(so().row(2).asDouble("SL"), 3);
    EXPECT_EQ(so().row(1).asDouble("SL"), 2);
    EXPECT_EQ(grid->model()->index(1, kQuantity).data().toString(), "3");
    EXPECT_EQ(w_->L_SumNumber->text(), "5");
    EXPECT_EQ(w_->L_SumMoney->text(), "180");

    f_->messages->answer(true);
    QTest::keyClick(grid, Qt::Key_F8); // held: stored as a draft
    const db::Value stored = f_->scalar("Select 数量 From 进销草稿明细 Where 商品ID=3");
    EXPECT_EQ(db::valueAsDouble(stored), 3);
    EXPECT_EQ(db::valueAsDouble(f_->scalar("Select 合计数量 From 进销草稿")), 5);
}
