// Typing into the line grids of the goods and money editors with the keyboard and the mouse, as
// staff do: digits typed on a cell that is not being edited go into that cell from the first key
// (never into a row found by the typed text), also after Esc and a second click on the cell and
// after the account picker; what the grid shows, the totals and the stored rows agree.
#include "documents/editor/tf_business.h"
#include "documents/editor/tf_finance.h"
#include "documents/pickers/tf_selectaccount.h"
#include "documents/pickers/tf_selectcus.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vanta;

namespace {

// Runs f on the next modal window once it is up.
void onModal(std::function<void(QWidget*)> f)
{
    QTimer::singleShot(0, [f] {
        QWidget* m = QApplication::activeModalWidget();
        ASSERT_NE(m, nullptr);
        f(m);
    });
}

// A left click in the middle of a grid cell, far enough from the last click in time that the
// two never make a double click.
void clickCell(QTableView* grid, int row, int column)
{
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center(), QApplication::doubleClickInterval() + 50);
}

// Keys go to whichever widget has the focus, one by one, as from a keyboard.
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

QString cellText(QTableView* grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

void reactivate(QWidget* w)
{
    w->window()->activateWindow();
    QApplication::setActiveWindow(w->window());
}

} // namespace

TEST(GridTyping, GoodsEditorCellsTakeTypedDigitsFromTheFirstKey)
{
    test::EditorFixture f;
    f.exec("Insert Into 商品信息 (ID,名称,条形码,单位,零售价,序列号管理) Values (4,'数据线','6900000000036','根',15,0)");
    f.start();
    TF_Business* w = TF_Business::open(*f.tdm, *f.ew, f.area, "SO", "销售单");
    ASSERT_NE(w, nullptr);
    for (const char* code : {"6900000000012", "6900000000029", "6900000000036"}) {
        w->E_Serial->setFocus();
        w->E_Serial->setText(QString::fromLatin1(code));
        QTest::keyClick(w->E_Serial, Qt::Key_Return);
    }
    db::Dataset& so = f.ew->data.lines.lines("SO");
    ASSERT_EQ(so.row(3).asInt("SPID"), 4);
    reactivate(w);
    QTableView* grid = w->SDBG;
    constexpr int kQuantity = 5;
    constexpr int kPrice = 6;

    struct Step {
        const char* what;
        std::function<void()> reach; // how the user comes to stand on the cell
        int row;
        int column;
        const char* typed;
    };
    const Step steps[] = {
        {"click, Esc, click again, type", [&] {
             clickCell(grid, 2, kQuantity);
             pressKey(Qt::Key_Escape);
             clickCell(grid, 2, kQuantity);
         }, 2, kQuantity, "23"},
        {"click, Esc, type", [&] {
             clickCell(grid, 1, kPrice);
             pressKey(Qt::Key_Escape);
         }, 1, kPrice, "31"},
        {"arrow keys onto the cell after Esc", [&] {
             clickCell(grid, 0, kPrice);
             pressKey(Qt::Key_Escape);
             pressKey(Qt::Key_Left);
         }, 0, kQuantity, "4"},
    };
    for (const Step& s : steps) {
        const std::vector<double> before{so.row(1).asDouble("SL"), so.row(2).asDouble("SL"), so.row(3).asDouble("SL")};
        s.reach();
        typeKeys(QString::fromLatin1(s.typed));
        pressKey(Qt::Key_Return);

        const double typed = QString::fromLatin1(s.typed).toDouble();
        const char* field = s.column == kQuantity ? "SL" : "DJ";
        EXPECT_EQ(so.row(s.row + 1).asDouble(field), typed) << s.what;
        EXPECT_EQ(cellText(grid, s.row, s.column).toDouble(), typed) << s.what;
        for (int r = 1; r <= 3; ++r)
            if (r != s.row + 1 && s.column == kQuantity) {
                EXPECT_EQ(so.row(r).asDouble("SL"), before[r - 1]) << s.what << ": line " << r << " untouched";
            }
    }
    // 耳机 4, 充电器 1 at 31, 数据线 23.
    EXPECT_EQ(so.row(1).asDouble("SL"), 4);
    EXPECT_EQ(so.row(2).asDouble("DJ"), 31);
    EXPECT_EQ(w->L_SumNumber->text(), "28");
    const double amount = so.row(1).asDouble("JE") + so.row(2).asDouble("JE") + so.row(3).asDouble("JE");
    EXPECT_EQ(w->L_SumMoney->text().toDouble(), amount);

    QTest::keyClick(w, Qt::Key_F8);
    const db::Value number(w->E_Code->text().toStdString());
    EXPECT_EQ(db::valueAsDouble(f.scalar("Select 数量 From 进销草稿明细 Where 单据编号=? And 商品ID=4", {number})), 23);
    EXPECT_EQ(db::valueAsDouble(f.scalar("Select 单价 From 进销草稿明细 Where 单据编号=? And 商品ID=3", {number})), 31);
    EXPECT_EQ(db::valueAsDouble(f.scalar("Select 数量 From 进销草稿明细 Where 单据编号=? And 商品ID=2", {number})), 4);
}

TEST(GridTyping, MoneyEditorAmountsGoIntoTheCellTypedIntoAlsoAfterThePicker)
{
    test::EditorFixture f;
    f.start();
    TF_Finance* w = TF_Finance::open(*f.tdm, *f.ew, f.area, "SK", QStringLiteral("收款单"));
    ASSERT_NE(w, nullptr);
    // Customer and handler.
    onModal([](QWidget* m) {
        auto* p = qobject_cast<TF_SelectCus*>(m);
        ASSERT_NE(p, nullptr);
        p->E_Find->setText(QStringLiteral("张三"));
        QTest::keyClick(p->E_Find, Qt::Key_Return);
    });
    w->E_Cus->setFocus();
    QTest::keyClick(w->E_Cus, Qt::Key_Return);
    reactivate(w);
    w->DBLCB_Manage->setCurrentIndex(1);

    // F11: two accounts picked with F8 (现金, then 工商银行), Esc closes the picker; the editor stands on line 2's amount.
    onModal([](QWidget* m) {
        auto* p = qobject_cast<TF_SelectAccount*>(m);
        ASSERT_NE(p, nullptr);
        QTest::keyClick(p->E_Find, Qt::Key_F8);
        QTest::keyClick(p->E_Find, Qt::Key_Down);
        QTest::keyClick(p->E_Find, Qt::Key_F8);
        QTest::keyClick(p->E_Find, Qt::Key_Escape);
    });
    w->SDBG->setFocus();
    QTest::keyClick(w->SDBG, Qt::Key_F11);
    reactivate(w);
    QTableView* grid = w->SDBG;
    ASSERT_EQ(grid->currentIndex().row(), 1);
    ASSERT_EQ(grid->currentIndex().column(), 3);
    db::Dataset& sk = f.ew->data.lines.lines("SK");

    typeKeys(QStringLiteral("500"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(sk.row(2).asDouble("JE"), 500) << "the amount typed right after the picker";
    EXPECT_EQ(cellText(grid, 1, 3), "500.00");

    clickCell(grid, 0, 3);
    pressKey(Qt::Key_Escape);
    clickCell(grid, 0, 3);
    typeKeys(QStringLiteral("23"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(sk.row(1).asDouble("JE"), 23);
    EXPECT_EQ(sk.row(2).asDouble("JE"), 500) << "line 2 untouched";
    EXPECT_EQ(cellText(grid, 0, 3), "23.00");
    EXPECT_EQ(cellText(grid, 1, 3), "500.00");

    // A double click on line 3's account opens the picker; Enter picks and closes it; the amount
    // typed next is line 3's.
    onModal([](QWidget* m) {
        auto* p = qobject_cast<TF_SelectAccount*>(m);
        ASSERT_NE(p, nullptr);
        QTest::keyClick(p->E_Find, Qt::Key_Return);
    });
    const QRect account = grid->visualRect(grid->model()->index(2, 2));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, account.center(), QApplication::doubleClickInterval() + 50);
    reactivate(w);
    ASSERT_EQ(sk.row(3).asInt("ZHID"), 1);
    typeKeys(QStringLiteral("75"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(sk.row(3).asDouble("JE"), 75);
    EXPECT_EQ(cellText(grid, 2, 3), "75.00");
    EXPECT_EQ(w->L_SumMoney->text(), "598");

    const std::string number = w->E_Code->text().toStdString();
    QTest::keyClick(w, Qt::Key_F8);
    EXPECT_TRUE(f.messages->messages().empty()) << f.messages->last().toStdString();
    EXPECT_EQ(db::valueAsDouble(f.scalar("Select 收款金额 From 收付草稿 Where 单据编号=?", {number})), 598);
    EXPECT_EQ(db::valueAsDouble(f.scalar("Select 金额 From 收付草稿明细 Where 单据编号=? And 备注='' And 现金银行ID=1 And 金额=75", {number})), 75);
    EXPECT_EQ(db::valueAsDouble(f.scalar("Select 金额 From 收付草稿明细 Where 单据编号=? And 现金银行ID=1 And 金额<>75", {number})), 23);
    EXPECT_EQ(db::valueAsDouble(f.scalar("Select 金额 From 收付草稿明细 Where 单据编号=? And 现金银行ID=2", {number})), 500);
}
