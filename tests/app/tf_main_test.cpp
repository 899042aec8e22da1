// The main window: title and panels, permission checks, the registry with its mutual exclusion,
// the online controls with connect/disconnect and the fallback, the exit question.
#include "program/installation.h"
#include "app/tf_main.h"
#include "app/commands/ui_installation.h"
#include "server/keepaliveworker.h"
#include "base/gbk.h"
#include "base/version.h"
#include "server/fakegateway.h"
#include "support/ui/programfixture.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <thread>

using namespace vanta;

namespace {

// A gateway stand-in answering every request with a fixed reply; the login page sits beside it.
struct LoginGateway {
    // The reply is turned into GBK once and captured; every request gets it, and the connection is
    // closed after each answer.
    explicit LoginGateway(std::string reply)
        : fake([reply = gbk::fromUtf8(reply)](const test::RecordedRequest&, httplib::Response& res) {
              res.set_content(reply, "text/html");
              res.set_header("Connection", "close");
          })
    {
    }
    std::string address() const
    {
        std::string a = fake.address();
        return a.substr(0, a.find("webservice/")) + "Login.aspx?db=A01&lang=cn";
    }
    // Compared with the number of connects: it must grow on connecting and stay the same on
    // disconnecting.
    std::size_t logins() const { return fake.count("uid"); }
    test::FakeGateway fake;
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session is set up as after a login by li in branch 1, with no gateway that answers.
        f.setAddress(test::unreachableAddress());
        f.addStaff(1, "li", "x");
        f.tdm().session.userName = "李强";
        f.tdm().session.branchStoreId = "1";
        f.tdm().session.roleString = "|2|";
        f.tdm().session.loginName = "li";
        f.loadLists();
    }
    std::unique_ptr<TF_Main> open()
    {
        auto w = std::make_unique<TF_Main>(f.tdm());
        // The window is not shown here; tests that need the start's POS window call show
        // themselves.
        return w;
    }
    QAction* action(TF_Main& w, const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); }
    QString state(TF_Main& w) { return w.findChild<QLabel*>("SP_State")->text(); }
    // The online controls all agree with the expected state.
    void expectOnline(TF_Main& w, bool online)
    {
        // The status label, the connect action's text, the goods button, the five online-only
        // actions, the server timer and the keep-alive worker must all agree.
        EXPECT_EQ(state(w), online ? QStringLiteral(" 在线状态") : QStringLiteral(" 脱机状态"));
        EXPECT_EQ(action(w, "N_FWQ")->text(), online ? QStringLiteral("断开服务器") : QStringLiteral("连接服务器"));
        EXPECT_EQ(w.findChild<QToolButton*>("SB_Goods")->isEnabled(), online);
        for (const char* n : {"N_SCDJ", "N_XZSJ", "N_BDSJ", "N_SPKC", "N_KHXX"})
            EXPECT_EQ(action(w, n)->isEnabled(), online) << n;
        EXPECT_EQ(w.T_Server->isActive(), online);
        EXPECT_EQ(w.keepAliveWorker()->paused(), !online);
    }
    test::ProgramFixture f;
};

} // namespace

TEST_F(MainWindow, TitlePanelsAndOfflineStart)
{
    // Three minutes become a timer interval of 180000 ms.
    f.tdm().settings().syncIntervalMinutes = 3;
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("桌面客户端 (20140802)"));
    const QString date = w->findChild<QLabel*>("SP_Date")->text();
    EXPECT_TRUE(date.startsWith(QStringLiteral(" 当前日期: ") + QDate::currentDate().toString("yyyy年MM月dd日 ")))
        << date.toStdString();
    EXPECT_TRUE(date.contains(QStringLiteral("周"))) << date.toStdString();
    EXPECT_EQ(w->findChild<QLabel*>("SP_Data")->text(), QStringLiteral(" 当前账套: A01"));
    EXPECT_EQ(w->findChild<QLabel*>("SP_User")->text(), QStringLiteral(" 当前用户: 李强"));
    EXPECT_EQ(w->T_Server->interval(), 180000);
    EXPECT_FALSE(w->T_GetQQ->isActive());
    expectOnline(*w, false);
    // The tool buttons have a fixed size of 56 by 48.
    EXPECT_EQ(w->findChild<QToolButton*>("SB_BillLocal")->size(), QSize(56, 48));
}

TEST_F(MainWindow, HugeSyncIntervalGivesADailyServerTimer)
{
    // 99999999 minutes in milliseconds does not fit an int.
    f.tdm().settings().syncIntervalMinutes = 99999999;
    auto w = open();
    EXPECT_EQ(w->T_Server->interval(), 86400000);
}

TEST_F(MainWindow, PermissionsRegistryAndTheSalesPosExclusion)
{
    // Only the sales bill is granted, so purchase and stock commands must be refused.
    f.grant({"销售单"});
    std::vector<QString> editors;
    // The stub records the kind and registers it as an open editor would, so the exclusion with
    // POS can see it.
    f.tdm().openers.editor = [&](TDM& tdm, QMdiArea&, const QString& kind, const QString&) {
        editors.push_back(kind);
        tdm.registry().add(kind.toStdString());
    };
    // This opener does not put POS into the registry; the check below finds it there all the same.
    f.tdm().openers.pos = [](TDM&) { return new QWidget; };
    auto w = open();
    w->show();
    // The POS window opens by itself once the main window is shown.
    QTRY_VERIFY(f.tdm().registry().contains("POS"));
    ASSERT_EQ(w->mdiArea()->subWindowList().size(), 1);

    // Both purchase and stock are outside the granted permissions.
    QTest::mouseClick(w->findChild<QToolButton*>("SB_Pur"), Qt::LeftButton);
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("您没有权限执行此功能。")});
    action(*w, "N_KC")->trigger();
    EXPECT_EQ(f.sm().last(), QStringLiteral("您没有权限执行此功能。"));
    f.sm().clear();

    // While POS is open, the sales bill is refused and the editor opener is never called.
    QTest::mouseClick(w->findChild<QToolButton*>("SB_Sales"), Qt::LeftButton);
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("请先退出POS销售单。")});
    EXPECT_TRUE(editors.empty());
    action(*w, "N_POS")->trigger(); // brought forward, not opened twice
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
    // The registry is kept as a text of names, each followed by a comma.
    EXPECT_EQ(f.tdm().session.windowRegistry, "POS,");

    // Closing the sub-window takes POS out of the registry; QTRY waits for that through the event
    // loop.
    w->mdiArea()->subWindowList().front()->close();
    QTRY_VERIFY(!f.tdm().registry().contains("POS"));
    f.sm().clear();
    action(*w, "N_XSD")->trigger();
    EXPECT_EQ(editors, std::vector<QString>{QStringLiteral("SO")});
    // The exclusion works both ways: with the sales bill open, POS is refused.
    action(*w, "N_POS")->trigger();
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("请先退出销售单。")});
}

TEST_F(MainWindow, PermissionWarningAtStartWithoutSales)
{
    // Without the sales permission the start shows the permission warning and never calls the POS
    // opener.
    bool opened = false;
    f.tdm().openers.pos = [&](TDM&) {
        opened = true;
        return new QWidget;
    };
    auto w = open();
    w->show();
    QTRY_COMPARE(f.sm().texts(), std::vector<QString>{QStringLiteral("您没有权限执行此功能。")});
    EXPECT_FALSE(opened);
}

TEST_F(MainWindow, ConnectDisconnectAndTheFallback)
{
    auto w = open();
    // Unreachable gateway: the message, nothing changes.
    action(*w, "N_FWQ")->trigger();
    EXPECT_EQ(f.sm().texts(),
              std::vector<QString>{QStringLiteral("连接服务器失败！网络故障导致的可断开服务器后重新连接服务器。")});
    expectOnline(*w, false);

    {
        // The gateway's "error: " reply is shown without its prefix; the fake goes away at the end
        // of the block.
        LoginGateway refusing("error: 用户已停用");
        f.setAddress(refusing.address());
        f.sm().clear();
        action(*w, "N_FWQ")->trigger();
        EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("用户已停用")});
        expectOnline(*w, false);
        EXPECT_FALSE(f.tdm().session.online());
    }

    // The reply text becomes the session's parameters for later requests.
    LoginGateway gateway("&sid=42");
    f.setAddress(gateway.address());
    f.sm().clear();
    action(*w, "N_FWQ")->trigger();
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("连接服务器成功！当前是在线状态。")});
    EXPECT_EQ(gateway.logins(), 1u);
    EXPECT_EQ(f.tdm().session.sessionParameters(), "&sid=42");
    expectOnline(*w, true);

    // Disconnecting sends nothing.
    f.sm().clear();
    // Disconnecting needs no gateway request, so the login count stays 1.
    action(*w, "N_FWQ")->trigger();
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("断开服务器成功！当前是脱机状态。")});
    expectOnline(*w, false);
    EXPECT_EQ(gateway.logins(), 1u);

    // A request that failed inside a command switches to offline work: the status and the
    // online-only commands follow at once, and N_FWQ connects again.
    action(*w, "N_FWQ")->trigger();
    expectOnline(*w, true);
    // goOffline is called from outside the window; the window follows through the event loop,
    // hence QTRY.
    f.tdm().session.goOffline();
    QTRY_COMPARE(state(*w), QStringLiteral(" 脱机状态"));
    expectOnline(*w, false);
    f.sm().clear();
    action(*w, "N_FWQ")->trigger();
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("连接服务器成功！当前是在线状态。")});
    // Three logins: the first connect, the reconnect before goOffline and this one.
    EXPECT_EQ(gateway.logins(), 3u);
}

TEST_F(MainWindow, ExitAsksAndNoKeepsEverything)
{
    auto w = open();
    w->show();
    QTRY_VERIFY(!f.sm().messages().empty()); // the start's permission warning
    f.sm().clear();
    // Queues No for the next question, so the exit question keeps the window and its data open.
    f.sm().answer(false);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    // Q_ZY staying active shows nothing was closed; after Yes it is no longer active.
    EXPECT_TRUE(f.tdm().Q_ZY.active());
    EXPECT_EQ(f.sm().messages().back().kind, test::ScriptedMessages::Kind::Question);
    EXPECT_EQ(f.sm().last(), QStringLiteral("是否要退出系统？"));
    f.sm().answer(true);
    QTest::mouseClick(w->findChild<QToolButton*>("SB_Exit"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(f.tdm().Q_ZY.active());
}

namespace {

// A child window holding an unsaved document: closing asks, and No keeps it open.
class EditingWindow : public QWidget {
public:
    // Deleted on close, so the test's QPointer turns null once a close is accepted.
    explicit EditingWindow(TDM& tdm) : tdm_(tdm) { setAttribute(Qt::WA_DeleteOnClose); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (tdm_.SM().question(QStringLiteral("当前单据处于编辑状态。是否要废弃退出？")))
            event->accept();
        else
            event->ignore();
    }

private:
    TDM& tdm_;
};

} // namespace

TEST_F(MainWindow, ExitStopsWhenAWindowKeepsItsDocument)
{
    f.grant({"销售单"});
    QPointer<QWidget> pos;
    f.tdm().openers.pos = [&pos](TDM& tdm) {
        tdm.registry().add("POS");
        pos = new EditingWindow(tdm);
        return pos.data();
    };
    auto w = open();
    w->show();
    QTRY_VERIFY(f.tdm().registry().contains("POS"));
    f.sm().clear();
    // Answers are taken in order: Yes to the exit question, then No to the child window's
    // question.
    f.sm().answer(true);  // 是否要退出系统？
    f.sm().answer(false); // 是否要废弃退出？
    QTest::mouseClick(w->findChild<QToolButton*>("SB_Exit"), Qt::LeftButton);
    EXPECT_EQ(f.sm().texts(), (std::vector<QString>{QStringLiteral("是否要退出系统？"),
                                                    QStringLiteral("当前单据处于编辑状态。是否要废弃退出？")}));
    EXPECT_TRUE(w->isVisible());
    ASSERT_FALSE(pos.isNull());
    EXPECT_TRUE(pos->isVisible());
    // The window's No stops the exit before the main window or its data close.
    EXPECT_TRUE(f.tdm().Q_ZY.active());

    // Yes to both: the program ends.
    f.sm().answer(true);
    f.sm().answer(true);
    QTest::mouseClick(w->findChild<QToolButton*>("SB_Exit"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindow, MoneyCommandsOpenTheMoneyEditorByTheirPermissions)
{
    // Only the receipt is granted, so payment must be refused.
    f.grant({"收款单"});
    std::vector<QString> opened;
    // Kind and title are recorded as one string, e.g. "SK" and "收款单" give "SK收款单".
    f.tdm().openers.moneyEditor = [&](TDM&, QMdiArea&, const QString& kind, const QString& title) {
        opened.push_back(kind + title);
    };
    auto w = open();
    // Both buttons stay enabled; the permission is checked when a command runs.
    for (const char* name : {"SB_Infund", "SB_Payment"})
        EXPECT_TRUE(w->findChild<QToolButton*>(name)->isEnabled()) << name;
    QTest::mouseClick(w->findChild<QToolButton*>("SB_Infund"), Qt::LeftButton);
    action(*w, "N_SKD")->trigger();
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("SK收款单"), QStringLiteral("SK收款单")}));
    f.sm().clear();
    QTest::mouseClick(w->findChild<QToolButton*>("SB_Payment"), Qt::LeftButton);
    action(*w, "N_FKD")->trigger();
    // Two refusals, one for the button and one for the menu; nothing opened.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(f.sm().texts(), (std::vector<QString>{QStringLiteral("您没有权限执行此功能。"),
                                                    QStringLiteral("您没有权限执行此功能。")}));
}

TEST_F(MainWindow, ReturnCommandsOpenTheEditorByTheirPermissions)
{
    // The cashier may take sales back but not send goods back to a supplier.
    f.grant({"销售单", "销售退货单"});
    std::vector<QString> opened;
    f.tdm().openers.editor = [&](TDM& tdm, QMdiArea&, const QString& kind, const QString& title) {
        opened.push_back(kind + title);
        tdm.registry().add(kind.toStdString());
    };
    f.tdm().openers.pos = [](TDM&) { return new QWidget; };
    auto w = open();
    w->show();
    QTRY_VERIFY(f.tdm().registry().contains("POS"));
    for (const char* name : {"N_JTD", "N_XTD"})
        EXPECT_TRUE(action(*w, name)->isEnabled()) << name;
    auto* button = w->findChild<QToolButton*>("SB_SalesReturn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("销售退货"));
    EXPECT_EQ(button->size(), QSize(56, 48));

    // A sales return opens beside the POS window (its own line dataset), from the menu and the bar.
    action(*w, "N_XTD")->trigger();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("SB销售退货单"), QStringLiteral("SB销售退货单")}));
    EXPECT_TRUE(f.sm().messages().empty()) << f.sm().last().toStdString();

    // N_JTD is enabled but not granted, so running it gives the permission warning.
    action(*w, "N_JTD")->trigger();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("您没有权限执行此功能。")});
}

TEST_F(MainWindow, AboutShowsTheVersion)
{
    auto w = open();
    QAction* about = action(*w, "N_About");
    ASSERT_NE(about, nullptr);
    // The About action sits in the N8 menu.
    EXPECT_TRUE(w->N8->actions().contains(about));
    about->trigger();
    EXPECT_EQ(f.sm().last(), QStringLiteral("Ardun软件.Vanta桌面端\n版本 ") + QString::fromLatin1(version()));
    EXPECT_EQ(f.sm().messages().back().kind, test::ScriptedMessages::Kind::Information);
}

TEST_F(MainWindow, UpgradeInAPackageInstallationPointsToThePackageManager)
{
    int downloads = 0;
    // Stands in for the download command, counting its runs.
    f.tdm().openers.commands[QStringLiteral("N_Update")] = [&](TDM&, QWidget*) { ++downloads; };
    // With false the registered command runs; with true N_Update shows the package notice and the
    // command is not called.
    useInstallationCommands(f.tdm(), false);
    auto w = open();
    action(*w, "N_Update")->trigger();
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(f.sm().messages().empty());

    useInstallationCommands(f.tdm(), true);
    action(*w, "N_Update")->trigger();
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(f.sm().last(), QString::fromUtf8(startup::kPackageUpgradeNotice));
}

TEST_F(MainWindow, ShiftCommandIsInTheBusinessMenu)
{
    int runs = 0;
    // The command gets the main window as its parent.
    f.tdm().openers.commands[QStringLiteral("N_JBJS")] = [&](TDM&, QWidget* parent) {
        ++runs;
        EXPECT_NE(parent, nullptr);
    };
    auto w = open();
    QAction* a = action(*w, "N_JBJS");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QStringLiteral("交班结算"));
    // The shift settlement sits in the N_YWLR menu and is enabled without any grant here.
    EXPECT_TRUE(w->N_YWLR->actions().contains(a));
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    EXPECT_EQ(runs, 1);
}
