// 上传本地单据 against a real vanta-gateway while the local documents list and an editor show a
// local draft: afterwards the list shows the server number (red, 修改 disabled) and the editor
// shows the server number with the uploaded mark, 保存 disabled, and closes without asking.
#include "app/commands/ui_maintenance.h"
#include "documents/editor/tf_business.h"
#include "lists/tf_billlocal.h"
#include "lists/ui_listwindows.h"
#include "support/ui/editorfixture.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

// The test runs from a local draft saved with no server reachable to one upload through the
// maintenance command. It then checks the draft table, the server's table, the open list and the
// open editor.
TEST(UploadFollow, ListAndEditorShowTheServerNumberAfterTheUpload)
{
    test::GatewayProcess gw;
    // The gateway is prepared with init(true) and started before logging in, so the session id is
    // ready by the time the upload needs it.
    gw.init(true);
    gw.start();
    const std::string sid = gw.login("demo", "demo123");
    // rfind with position 0 only matches at the start, so this fails when login returns text
    // beginning with "error" instead of a session id.
    ASSERT_NE(sid.rfind("error", 0), 0u) << sid;
    test::EditorFixture f;
    f.tdm->session.setGatewayAddress(gw.gatewayUrl()); // offline until the upload
    f.start();
    registerListWindows(*f.tdm, f.ew);
    registerMaintenanceCommands(f.tdm->openers);

    TF_Business* e = TF_Business::open(*f.tdm, *f.ew, f.area, "SO", "销售单");
    e->E_Serial->setFocus();
    e->E_Serial->setText("6900000000012");
    // Enter in the serial field enters the scanned goods, making one line in the draft
    // (L_SumNumber reads "1" later).
    QTest::keyClick(e->E_Serial, Qt::Key_Return);
    // F8 saves. Since the session has no server yet, the saved number carries the 本地 mark checked
    // next.
    QTest::keyClick(e, Qt::Key_F8);
    const std::string local = e->E_Code->text().toStdString();
    ASSERT_NE(local.find("本地"), std::string::npos) << local;

    QWidget* lw = f.tdm->openers.billLocal(*f.tdm);
    // The list is registered by hand under BillLocal because it was opened directly through the
    // opener, not through a main-window command.
    f.tdm->registry().add("BillLocal");
    f.area.addSubWindow(lw)->showMaximized();
    auto* list = static_cast<TF_BillLocal*>(lw);
    ASSERT_EQ(list->dataset().recordCount(), 1);
    EXPECT_TRUE(list->B_Edit->isEnabled());

    // Only now does the session get the gateway login, so the earlier save stayed local.
    f.tdm->session.setSessionParameters(sid);
    // The queued yes answers the confirmation the upload command asks before it sends drafts.
    f.messages->answer(true);
    // The command is called straight from the opener table with no parent widget.
    f.tdm->openers.commands.at(QStringLiteral("N_SCDJ"))(*f.tdm, nullptr);
    ASSERT_NE(f.messages->last().indexOf(QStringLiteral("成功上传 1 条")), -1) << f.messages->last().toStdString();

    // After the upload the local draft row holds the number the server gave, which no longer
    // contains 本地.
    const std::string server = db::valueAsString(f.scalar("Select 单据编号 From 进销草稿"), db::FieldType::Text);
    EXPECT_EQ(server.find("本地"), std::string::npos) << server;
    // Exactly one posted document with that number must exist on the server side.
    EXPECT_EQ(db::valueAsInt(test::ServerDb(gw).scalar("Select Count(*) From 进销单据 Where 单据编号=?", {server})), 1);
    // The list.
    ASSERT_EQ(list->dataset().recordCount(), 1);
    EXPECT_EQ(list->dataset().current().asString("单据编号"), server);
    // Column 2 of the list's grid shows the number, so the visible cell is checked as well as the
    // dataset.
    EXPECT_EQ(list->SDBG->model()->index(0, 2).data().toString().toStdString(), server);
    EXPECT_FALSE(list->B_Edit->isEnabled()) << "uploaded";
    // The editor.
    EXPECT_EQ(e->E_Code->text().toStdString(), server);
    EXPECT_FALSE(e->L_Server->isHidden());
    EXPECT_FALSE(e->B_Save->isEnabled());
    EXPECT_EQ(e->L_SumNumber->text(), "1");
    f.messages->clear();
    QTest::keyClick(e, Qt::Key_F8);
    // With 保存 disabled, F8 must raise no prompt or message.
    EXPECT_TRUE(f.messages->messages().empty()) << "nothing to save";
    EXPECT_TRUE(e->parentWidget()->close());
    EXPECT_TRUE(f.messages->messages().empty()) << f.messages->last().toStdString();
}
