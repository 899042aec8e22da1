// The maintenance commands of the main window's menu: online conditions, confirmation, the
// server timer paused and the busy window shown while the work runs, the result messages.
#include "shell/tf_loading.h"
#include "app/tf_main.h"
#include "app/commands/ui_maintenance.h"
#include "shell/ui_messageservice.h"
#include "server/gatewayreply.h"
#include "support/gatewayprocess.h"
#include "support/ui/programfixture.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vanta;

namespace {

// Each test gets a staff member "boss" whose role string "|1|" matches the session's, a session
// password equal to the one the gateway login uses below, and the maintenance commands registered
// before any TF_Main is built.
class MaintenanceMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.addStaff(1, "boss", "x", false, "|1|");
        f.tdm().session.loginName = "boss";
        f.tdm().session.setPassword("boss123");
        f.tdm().session.roleString = "|1|";
        f.tdm().session.branchStoreId = "1";
        f.loadLists();
        registerMaintenanceCommands(f.tdm().openers);
    }
    // The action is dereferenced unchecked, so the name must be an action the main window has.
    void trigger(TF_Main& w, const char* name) { w.findChild<QAction*>(QString::fromLatin1(name))->trigger(); }
    // std::get throws std::bad_variant_access if the scalar is not an int64, so only Count(*)
    // style queries fit here.
    std::int64_t count(const char* sql) { return std::get<std::int64_t>(f.db().scalar(sql)); }

    test::ProgramFixture f;
};

} // namespace

TEST_F(MaintenanceMenu, OfflineTheDownloadsDoNothingAndClearingDraftsWorks)
{
    // With an unreachable address the client counts as offline, which is the condition the
    // download commands check.
    f.setAddress(test::unreachableAddress());
    f.db().execute("Insert InTo 进销草稿 (单据编号) Values ('SO-1')");
    TF_Main w(f.tdm());
    for (const char* name : {"N_BDSJ", "N_SPKC", "N_KHXX", "N_XZSJ", "N_SCDJ"})
        w.findChild<QAction*>(QString::fromLatin1(name))->setEnabled(true); // as after a fallback
    for (const char* name : {"N_BDSJ", "N_SPKC", "N_KHXX", "N_XZSJ", "N_SCDJ"})
        trigger(w, name);
    EXPECT_TRUE(f.sm().messages().empty());

    // The first confirmation is answered No, so the draft row inserted above survives.
    f.sm().answer(false);
    trigger(w, "N_QKDJ");
    EXPECT_EQ(count("Select Count(*) From 进销草稿"), 1);
    // The draft is not on the server yet: a second question, starting on No, names what goes.
    const QString unsent = QStringLiteral("本地还有 2 张单据没有上传到服务器，清空后这些单据将丢失。是否仍要清空？");
    // The warning counts 2: SO-1, inserted without a 服务器 value, and SK-1 with Null; SK-2 with 0
    // counts as uploaded, as SO-2 below shows.
    f.db().execute("Insert InTo 收付草稿 (单据编号,服务器) Values ('SK-1',Null),('SK-2',0)");
    f.sm().clear();
    // Only one Yes is queued, so the second question falls back to its default No and nothing is
    // deleted.
    f.sm().answer(true);
    trigger(w, "N_QKDJ");
    EXPECT_EQ(f.sm().texts(), (std::vector<QString>{QStringLiteral("是否要清空本地单据？"), unsent}));
    EXPECT_EQ(MessageService::defaultAnswer(unsent), QMessageBox::No);
    EXPECT_EQ(count("Select Count(*) From 进销草稿"), 1);
    EXPECT_EQ(count("Select Count(*) From 收付草稿"), 2);
    // Two Yes answers confirm both questions, and both draft tables are emptied.
    f.sm().answer(true);
    f.sm().answer(true);
    trigger(w, "N_QKDJ");
    EXPECT_EQ(count("Select Count(*) From 进销草稿"), 0);
    EXPECT_EQ(count("Select Count(*) From 收付草稿"), 0);
    EXPECT_EQ(f.sm().last(), QStringLiteral("本地单据已清空。"));
    // Only uploaded drafts: the one question as before.
    f.db().execute("Insert InTo 进销草稿 (单据编号,服务器) Values ('SO-2',0)");
    // SO-2 has 服务器=0, so no unsent warning appears between the question and the result.
    f.sm().clear();
    f.sm().answer(true);
    trigger(w, "N_QKDJ");
    EXPECT_EQ(f.sm().texts(), (std::vector<QString>{QStringLiteral("是否要清空本地单据？"), QStringLiteral("本地单据已清空。")}));
    EXPECT_EQ(count("Select Count(*) From 进销草稿"), 0);
}

TEST_F(MaintenanceMenu, StockSyncPausesTheTimerShowsTheBusyWindowAndReports)
{
    // A real gateway process is started so the stock sync goes over the network end to end.
    test::GatewayProcess gw;
    gw.init(true);
    gw.start();
    f.setAddress(gw.loginPageUrl());
    const std::string sid = gw.login("boss", "boss123");
    ASSERT_FALSE(server::reply::isLoginRefusal(sid)) << sid;
    // The login reply becomes the session parameters that the sync requests use.
    f.tdm().session.setSessionParameters(sid);
    TF_Main w(f.tdm());
    // The busy window is handed to the TDM so the command can show it and set its label while it
    // works.
    TF_Loading busy(&w);
    f.tdm().busy = &busy;
    auto* timer = w.findChild<QTimer*>(QStringLiteral("T_Server"));
    ASSERT_TRUE(timer->isActive());

    bool timerDuring = true, busyDuring = false;
    QString busyText;
    // The refresher runs inside the command, so it samples the timer, the busy window and its
    // label while the work is under way; after the command returns the timer runs again and the
    // window is hidden.
    f.tdm().openers.lookupRefreshers.push_back([&](TDM&, db::Connection&, maintenance::Lookups) {
        timerDuring = timer->isActive();
        busyDuring = busy.isVisible();
        busyText = busy.SL_Name->text();
    });
    // Yes to the sync question; without it the command stops at the confirmation.
    f.sm().answer(true);
    trigger(w, "N_SPKC");
    EXPECT_FALSE(timerDuring);
    EXPECT_TRUE(busyDuring);
    EXPECT_EQ(busyText, QStringLiteral("正在同步本地商品库存，请等待..."));
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(busy.isVisible());
    ASSERT_EQ(f.sm().messages().size(), 2u);
    EXPECT_EQ(f.sm().messages()[0].text, QStringLiteral("是否要同步本地商品库存？"));
    EXPECT_TRUE(f.sm().last().startsWith(QStringLiteral("本地商品库存同步成功。\n库存锁定 "))) << f.sm().last().toStdString();
    EXPECT_GT(count("Select Count(*) From 商品库存"), 0);

    // Nothing to upload: an empty first line and two counts of 0.
    f.sm().answer(true);
    trigger(w, "N_SCDJ");
    EXPECT_EQ(f.sm().last(), QStringLiteral("\n成功上传 0 条进销单据到服务器。\n成功上传 0 条收付款单到服务器。"));

    // The gateway goes away: the error is shown and the timer runs again.
    gw.stop();
    f.sm().answer(true);
    trigger(w, "N_KHXX");
    // The failure is reported as an error message, and the timer below still runs again
    // afterwards.
    EXPECT_EQ(f.sm().messages().back().kind, test::ScriptedMessages::Kind::Error);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(busy.isVisible());
    // busy lives on the stack of this test while f outlives it, so the pointer is cleared before
    // busy is destroyed.
    f.tdm().busy = nullptr;
}
