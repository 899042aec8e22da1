// The main window's list commands with the list module's openers: each opens its window once,
// brings it forward when asked again, the local list's tag comes and goes with the window, and
// the stock query keeps to its permission.
#include "app/tf_main.h"
#include "lists/tf_billindex.h"
#include "lists/tf_billlocal.h"
#include "lists/tf_stocks.h"
#include "lists/ui_listwindows.h"
#include "support/ui/programfixture.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

template <class W>
int count(TF_Main& w)
{
    int n = 0;
    for (QMdiSubWindow* s : w.mdiArea()->subWindowList())
        n += qobject_cast<W*>(s->widget()) != nullptr;
    return n;
}

} // namespace

TEST(ListOpeners, MenuAndToolButtonsOpenEachListOnce)
{
    test::ProgramFixture f;
    f.setAddress(test::unreachableAddress());
    f.addStaff(1, "li", "x");
    f.tdm().session.roleString = "|2|";
    f.loadLists();
    registerListWindows(f.tdm(), nullptr);
    TF_Main w(f.tdm());
    auto* local = w.findChild<QToolButton*>("SB_BillLocal");
    QTest::mouseClick(local, Qt::LeftButton);
    w.findChild<QAction*>("N_BDDJ")->trigger();
    EXPECT_EQ(count<TF_BillLocal>(w), 1);
    EXPECT_EQ(f.tdm().session.windowRegistry, "BillLocal,");
    QTest::mouseClick(w.findChild<QToolButton*>("SB_BillIndex"), Qt::LeftButton);
    w.findChild<QAction*>("N_JYLC")->trigger();
    EXPECT_EQ(count<TF_BillIndex>(w), 1);

    QTest::mouseClick(w.findChild<QToolButton*>("SB_Stocks"), Qt::LeftButton);
    EXPECT_EQ(f.sm().last(), "您没有权限执行此功能。");
    EXPECT_EQ(count<TF_Stocks>(w), 0);
    f.grant({"库存查询"});
    {
        db::Connection conn = f.tdm().openLocal();
        f.tdm().openPermissions(conn);
    }
    w.findChild<QAction*>("N_KC")->trigger();
    w.findChild<QAction*>("N_KC")->trigger();
    EXPECT_EQ(count<TF_Stocks>(w), 1);

    for (QMdiSubWindow* s : w.mdiArea()->subWindowList())
        if (qobject_cast<TF_BillLocal*>(s->widget()))
            s->close();
    QTRY_VERIFY(!f.tdm().registry().contains("BillLocal"));
    QTest::mouseClick(local, Qt::LeftButton);
    EXPECT_EQ(count<TF_BillLocal>(w), 1);
}
