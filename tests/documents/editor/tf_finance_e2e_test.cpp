// A receipt entered in the money editor reaches a real vanta-gateway through `ledo upload`: the
// server holds it under its own receipt number with the amount of its lines, the local draft is
// renumbered and marked, and a second upload sends nothing.
#include "config/settings.h"
#include "shell/tdm.h"
#include "base/gbk.h"
#include "documents/editor/tf_finance.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/pickers/tf_selectaccount.h"
#include "documents/pickers/tf_selectcus.h"
#include "localdb/connection.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"
#include "support/ledorun.h"
#include "support/ui/scriptedmessages.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using namespace vanta;

// Runs the whole path from start to end. A gateway serves a server database, a first `ledo
// download` fills the copied Ledo.db, and the editor then saves a receipt locally. `ledo upload`
// sends it, and the server and local tables are read back. A second upload shows the receipt is
// not sent twice.
TEST(FinanceOnline, ReceiptUploadedByLedoLandsOnceUnderAReceiptNumber)
{
    test::GatewayProcess gw;
    gw.init(true);
    gw.start();
    test::TempFolder folder;
    // The run works on its own copy of the built Ledo.db, so the uploads and renumbering below
    // never touch the build folder's file.
    std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", folder.file("Ledo.db"));
    // Set.ini is written through gbk::fromUtf8 with CRLF line ends, and its login page points at
    // the gateway just started, so every ledo run below talks to that server.
    folder.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\nVanta登陆页面地址=" + gw.loginPageUrl() + "\r\n"));
    folder.writeFile("pw.txt", "boss123\n");
    const test::LedoRun first = test::runLedo(folder.path(), "download");
    ASSERT_EQ(first.status, 0) << first.output; // the first login fills Ledo.db from the server

    // The client with the shop's own data, offline as a cashier may well be.
    auto sm = std::make_unique<test::ScriptedMessages>();
    // The raw pointer is taken before the unique_ptr moves into TDM, so the messages the editor
    // shows stay readable while tdm lives.
    test::ScriptedMessages* messages = sm.get();
    TDM tdm(folder.path(), std::move(sm));
    // The session is filled by hand from the same Set.ini, with branch 2, instead of logging in,
    // so the editor works against the local database only.
    tdm.session.settings = Settings::load(folder.file("Set.ini"));
    tdm.session.branchStoreId = "2";
    tdm.session.branchStoreName = "城东分店";
    tdm.openStartupLists();
    QMdiArea area;
    EditorWindows ew;
    ew.start(tdm, &area);
    area.resize(1280, 800);
    area.show();

    // The local number is kept before saving because the upload replaces it with a server number;
    // the checks at the end look for both.
    TF_Finance* w = TF_Finance::open(tdm, ew, area, "SK", "收款单");
    ASSERT_NE(w, nullptr);
    const std::string local = w->E_Code->text().toStdString();
    // With a zero delay the lambda runs inside the picker's modal loop, which starts when Enter
    // reaches E_Cus below. Clearing the search lets Enter pick from the unfiltered list.
    QTimer::singleShot(0, [] {
        auto* p = qobject_cast<TF_SelectCus*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        p->E_Find->clear();
        QTest::keyClick(p->E_Find, Qt::Key_Return);
    });
    // keyClick returns only after the customer picker has closed, so the customer is set before
    // the handler is chosen.
    QTest::keyClick(w->E_Cus, Qt::Key_Return);
    w->DBLCB_Manage->setCurrentIndex(1);
    w->E_Brief->setText("e2e收款");
    QTimer::singleShot(0, [] {
        // The button picks the current account and leaves the picker open, Down moves to the next
        // one for a second pick, and Escape closes it, so the receipt gets two account lines.
        auto* p = qobject_cast<TF_SelectAccount*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        p->E_Find->clear();
        QTest::mouseClick(p->B_Select, Qt::LeftButton);
        QTest::keyClick(p->E_Find, Qt::Key_Down);
        QTest::mouseClick(p->B_Select, Qt::LeftButton);
        QTest::keyClick(p->E_Find, Qt::Key_Escape);
    });
    QTest::keyClick(w, Qt::Key_F11);
    // The amounts go straight into the lines dataset, whose rows start at 1. Row 1 is 1000 and row
    // 2 is 200.5, so the header total must come to 1200.5.
    db::Dataset& sk = ew.data.lines.lines("SK");
    sk.moveTo(1);
    sk.edit();
    sk.field("JE").setDouble(1000);
    sk.moveTo(2);
    sk.edit();
    sk.field("JE").setDouble(200.5);
    sk.moveBy(0);
    QTest::keyClick(w, Qt::Key_F8);
    // F8 saves. An empty message list means no check refused the receipt; on failure the last
    // message is printed.
    ASSERT_TRUE(messages->messages().empty()) << messages->last().toStdString();
    {
        db::Connection c = tdm.openLocal();
        // The draft is read under the local number before the upload renames it.
        ASSERT_EQ(db::valueAsDouble(c.scalar("Select 收款金额 From 收付草稿 Where 单据编号=?", {local})), 1200.5);
    }

    const test::LedoRun up = test::runLedo(folder.path(), "upload");
    ASSERT_EQ(up.status, 0) << up.output;
    // The upload's own report must count exactly one receipt.
    EXPECT_NE(up.output.find("成功上传 1 条收付款单到服务器。"), std::string::npos) << up.output;

    test::ServerDb server(gw);
    // The unique brief finds the uploaded receipt whatever number the server gave it. The pattern
    // then checks for a server number, a prefix, eight digits and four digits, not the local kind.
    const std::string number =
        db::valueAsString(server.scalar("Select 单据编号 From 收付款单 Where 摘要='e2e收款'"), db::FieldType::Text);
    EXPECT_TRUE(std::regex_match(number, std::regex("SK-[0-9]{8}-[0-9]{4}"))) << number;
    EXPECT_EQ(db::valueAsDouble(server.scalar("Select 收款金额 From 收付款单 Where 单据编号=?", {number})), 1200.5);
    // The server's lines must sum to the header amount and be the same two lines.
    EXPECT_EQ(db::valueAsDouble(server.scalar("Select Sum(金额) From 收付款单明细 Where 单据编号=?", {number})), 1200.5);
    EXPECT_EQ(db::valueAsInt(server.scalar("Select Count(*) From 收付款单明细 Where 单据编号=?", {number})), 2);
    EXPECT_EQ(db::valueAsString(server.scalar("Select 单据类型 From 收付款单 Where 单据编号=?", {number}), db::FieldType::Text),
              "收款单");
    {
        db::Connection c = tdm.openLocal();
        // Locally the draft now carries the server number with 服务器=0, the upload mark. Its two
        // lines moved with it, and nothing is left under the old local number.
        EXPECT_EQ(db::valueAsInt(c.scalar("Select Count(*) From 收付草稿 Where 单据编号=? And 服务器=0", {number})), 1);
        EXPECT_EQ(db::valueAsInt(c.scalar("Select Count(*) From 收付草稿明细 Where 单据编号=?", {number})), 2);
        EXPECT_EQ(db::valueAsInt(c.scalar("Select Count(*) From 收付草稿 Where 单据编号=?", {local})), 0);
    }

    const test::LedoRun again = test::runLedo(folder.path(), "upload");
    ASSERT_EQ(again.status, 0) << again.output;
    // Only drafts not yet marked are sent, so the second run reports 0 and the server still holds
    // one receipt with this brief.
    EXPECT_NE(again.output.find("成功上传 0 条收付款单到服务器。"), std::string::npos) << again.output;
    EXPECT_EQ(db::valueAsInt(server.scalar("Select Count(*) From 收付款单 Where 摘要='e2e收款'")), 1);

    // The uploaded receipt reached by previous in the window: shown uploaded, not saved again.
    QTest::mouseClick(w->B_Prior, Qt::LeftButton);
    // Previous from the still-open window reaches the renumbered draft. L_Server shows its mark,
    // and B_Save is disabled, so it can't be saved again.
    EXPECT_EQ(w->E_Code->text().toStdString(), number);
    EXPECT_FALSE(w->L_Server->isHidden());
    EXPECT_FALSE(w->B_Save->isEnabled());
    w->close();
}
