// The local documents list following its rows and the drafts: a one-day range lists that day
// only; the record counter and the page buttons follow the current row through the pages; a
// draft deleted in the list leaves no editor showing it under a dead number.
#include "documents/editor/tf_business.h"
#include "lists/tf_billlocal.h"
#include "lists/ui_listwindows.h"
#include "support/ui/editorfixture.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

// Each test inserts its drafts first and only then calls start(), so the rows are in the database
// before the fixture starts and the list opens.
class BillLocalFollow : public ::testing::Test {
protected:
    void start()
    {
        f_.start();
        // Registers the list windows on the started fixture, so that open() finds billLocal among
        // the openers.
        registerListWindows(*f_.tdm, f_.ew);
    }
    TF_BillLocal* open()
    {
        QWidget* w = f_.tdm->openers.billLocal(*f_.tdm);
        f_.tdm->registry().add("BillLocal");
        f_.area.addSubWindow(w)->showMaximized();
        return static_cast<TF_BillLocal*>(w);
    }
    // Builds the record counter text: counter(3, 90) gives 第 3/90 条记录.
    static QString counter(int row, int rows) { return QString("第 %1/%2 条记录").arg(row).arg(rows); }

    test::EditorFixture f_;
};

} // namespace

TEST_F(BillLocalFollow, AOneDayRangeListsThatDayOnly)
{
    // SO-A and SO-B fall on 5 December at its first and last second, SO-C at midnight of the 6th,
    // and SO-D has a date only. A one-day range must take the whole of the 5th but not the next
    // midnight.
    f_.exec("Insert Into 进销草稿 (单据编号,单据日期,单据类型,合计数量,合计金额) Values "
            "('SO-A','2026-12-05 00:00:00','销售单',1,10),('SO-B','2026-12-05 23:59:59','销售单',1,10),"
            "('SO-C','2026-12-06 00:00:00','销售单',1,10),('SO-D','2026-12-06','销售单',1,10)");
    start();
    TF_BillLocal* w = open();
    w->E_DateB->setDate(QDate(2026, 12, 5));
    w->E_DateE->setDate(QDate(2026, 12, 5));
    QTest::mouseClick(w->B_Query, Qt::LeftButton);
    EXPECT_EQ(w->L_Rec->text(), counter(1, 2));
    // Two drafts of 1 item at 10 each: 2 and 20.00.
    EXPECT_EQ(w->L_Sum->text(), "合计数量:2    合计金额:20.00");
    w->E_DateE->setDate(QDate(2026, 12, 6));
    QTest::mouseClick(w->B_Query, Qt::LeftButton);
    // Moving the end to the 6th brings in both later drafts, the date-only SO-D included.
    EXPECT_EQ(w->L_Rec->text(), counter(1, 4));
}

TEST_F(BillLocalFollow, CounterAndPageButtonsFollowTheCurrentRow)
{
    const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    std::string sql = "Insert Into 进销草稿 (单据编号,单据日期,单据类型,合计数量,合计金额) Values ";
    // Ninety drafts dated today, SO-1001 to SO-1090, so that the list runs over several pages.
    for (int i = 1; i <= 90; ++i)
        sql += std::string(i > 1 ? "," : "") + "('SO-" + std::to_string(1000 + i) + "','" + today + "','销售单',1,1)";
    f_.exec(sql);
    start();
    TF_BillLocal* w = open();
    // Processing events lets the view lay itself out, so visual rects and button states are
    // settled before the first checks.
    QApplication::processEvents();
    EXPECT_EQ(w->L_Rec->text(), counter(1, 90));
    EXPECT_FALSE(w->B_Up->isEnabled());
    EXPECT_TRUE(w->B_Down->isEnabled());

    // The view's current row, counted from 1 like the dataset and the counter.
    auto current = [w] { return w->SDBG->currentIndex().row() + 1; };
    // True when the current cell's rect overlaps the viewport, meaning the current row is scrolled
    // into view.
    auto shownOnScreen = [w] {
        return w->SDBG->viewport()->rect().intersects(w->SDBG->visualRect(w->SDBG->currentIndex()));
    };
    int last = 1;
    // Each B_Down click must move forward, with the dataset, the counter and the view following
    // it. The step size is not fixed, only its direction.
    for (int click = 1; click <= 3; ++click) {
        QTest::mouseClick(w->B_Down, Qt::LeftButton);
        EXPECT_GT(current(), last) << "click " << click;
        last = current();
        EXPECT_EQ(w->dataset().recNo(), last);
        EXPECT_EQ(w->L_Rec->text(), counter(last, 90));
        EXPECT_TRUE(shownOnScreen());
        EXPECT_TRUE(w->B_Up->isEnabled());
    }
    QTest::mouseClick(w->B_Up, Qt::LeftButton);
    EXPECT_LT(current(), last);
    EXPECT_EQ(w->L_Rec->text(), counter(current(), 90));
    EXPECT_TRUE(shownOnScreen());
    // Clicks until B_Down turns off. The bound of 90 ends the loop even if the button never turns
    // off; the walk must end on row 90.
    for (int click = 0; click < 90 && w->B_Down->isEnabled(); ++click)
        QTest::mouseClick(w->B_Down, Qt::LeftButton);
    EXPECT_EQ(w->L_Rec->text(), counter(90, 90));
    EXPECT_FALSE(w->B_Down->isEnabled());
    EXPECT_TRUE(w->B_Up->isEnabled());
    // Keys move the row: the buttons follow them too.
    QTest::keyClick(w->SDBG, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->L_Rec->text(), counter(1, 90));
    EXPECT_FALSE(w->B_Up->isEnabled());
}

TEST_F(BillLocalFollow, ADraftDeletedInTheListLeavesNoEditorOnItsNumber)
{
    start();
    TF_Business* e = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SO", "销售单");
    e->E_Serial->setFocus();
    e->E_Serial->setText("6900000000012");
    QTest::keyClick(e->E_Serial, Qt::Key_Return);
    // F8 saves the sale as a draft, so the editor afterwards holds a number and has something to
    // delete.
    QTest::keyClick(e, Qt::Key_F8);
    const std::string number = e->E_Code->text().toStdString();
    ASSERT_TRUE(e->B_Del->isEnabled());

    TF_BillLocal* w = open();
    ASSERT_EQ(w->dataset().recordCount(), 1);
    w->SDBG->setFocus();
    // The delete question is answered Yes.
    f_.messages->answer(true);
    QTest::mouseClick(w->B_Del, Qt::LeftButton);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿")), 0);
    // An empty list shows 0 of 0.
    EXPECT_EQ(w->L_Rec->text(), counter(0, 0));
    // The editor shows a blank document under a new local number (the freed one), with nothing
    // to delete.
    EXPECT_FALSE(e->B_Del->isEnabled());
    EXPECT_NE(e->E_Code->text().toStdString().find("本地"), std::string::npos);
    // The first SO line holds no SPID, so the editor's document has no goods left.
    EXPECT_TRUE(f_.ew->data.lines.lines("SO").row(1).isNull("SPID"));
    EXPECT_EQ(e->L_SumNumber->text(), "0");
    EXPECT_FALSE(e->modified());
    f_.messages->clear();
    e->close();
    // The blank document is not modified, so closing the editor must raise no question.
    EXPECT_TRUE(f_.messages->messages().empty()) << "closing asks nothing";
}
