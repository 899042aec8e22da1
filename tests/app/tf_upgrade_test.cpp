// The main window's upgrade, help and web commands without a network: "No" changes nothing, a
// child window that keeps its document cancels the upgrade, and the help and web commands open
// what they should through the desktop services (only http and https addresses).
#include "app/tdm.h"
#include "app/tf_main.h"
#include "app/commands/ui_upgrade.h"
#include "app/commands/upgrade.h"
#include "support/programfixture.h"
#include "support/recordingdesktop.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::test;

namespace {

// A child window whose own close question is answered No.
class KeepingChild : public QWidget {
protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

class UpgradeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.setAddress(unreachableAddress());
        f.addStaff(1, "li", "x");
        f.tdm().session.branchStoreId = "1";
        f.tdm().session.roleString = "|2|";
        f.loadLists();
        auto d = std::make_unique<RecordingDesktop>();
        desktop = d.get();
        f.tdm().setDesktopServices(std::move(d));
        registerUpgradeCommands(f.tdm().openers);
        f.tdm().settings().upgradeAddress = unreachableAddress() + "Update.rar";
        f.folder().writeFile("Update.rar", "old archive");
        w = std::make_unique<TF_Main>(f.tdm());
    }
    QAction* action(const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name)); }
    ProgramFixture f;
    RecordingDesktop* desktop = nullptr;
    std::unique_ptr<TF_Main> w;
};

} // namespace

TEST_F(UpgradeWindow, NoOrAKeptChildWindowChangesNothing)
{
    auto* child = new QWidget;
    w->addChild(child);
    f.sm().answer(false);
    action("N_Update")->trigger();
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QString::fromUtf8(upgrade::kQuestion)});
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(f.folder().readFile("Update.rar"), "old archive");
    EXPECT_EQ(desktop->ended, 0);

    // Yes, but a child keeps its document: the upgrade stops before any download.
    w->addChild(new KeepingChild);
    f.sm().clear();
    f.sm().answer(true);
    action("N_Update")->trigger();
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QString::fromUtf8(upgrade::kQuestion)});
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(f.folder().readFile("Update.rar"), "old archive");
    EXPECT_EQ(desktop->ended, 0);

    // An empty upgrade address is reported before any window is closed.
    auto* plain = new QWidget;
    w->addChild(plain);
    f.tdm().settings().upgradeAddress.clear();
    f.sm().clear();
    f.sm().answer(true);
    action("N_Update")->trigger();
    ASSERT_EQ(f.sm().messages().size(), 2u);
    EXPECT_EQ(f.sm().messages()[1].kind, ScriptedMessages::Kind::Error);
    EXPECT_TRUE(f.sm().last().contains(QStringLiteral("没有设置升级地址")));
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(f.folder().readFile("Update.rar"), "old archive");
    EXPECT_EQ(desktop->ended, 0);
}

TEST_F(UpgradeWindow, HelpOpensTheManualAndWebCommandsOpenOnlyWebAddresses)
{
    action("N12")->trigger();
    ASSERT_EQ(desktop->files.size(), 1u);
    EXPECT_EQ(desktop->files[0], QString::fromStdString(f.folder().path()) + QStringLiteral("桌面端操作说明.html"));
    // The manual ships in data/ and opens as a web page.
    QFile manual(QStringLiteral(VANTA_SOURCE_DIR "/data/桌面端操作说明.html"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(manual.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    for (const char* topic : {"登录", "POS销售", "收款", "进货单", "本地单据", "上传本地单据", "系统设置", "软件升级"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;

    struct Case {
        const char* login;
        const char* product;
        std::vector<QString> opened;
    } cases[] = {
        {"http://127.0.0.1:8080/Login.aspx?db=A01", "https://example.com/vanta",
         {"http://127.0.0.1:8080/Login.aspx?db=A01", "http://127.0.0.1:8080/Login.aspx?db=A01",
          "https://example.com/vanta"}},
        {"file:///etc/passwd", "javascript:alert(1)", {}},
        {"HTTPS://127.0.0.1/Login.aspx", "http:///nohost", {"HTTPS://127.0.0.1/Login.aspx", "HTTPS://127.0.0.1/Login.aspx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        desktop->pages.clear();
        f.tdm().settings().loginPageAddress = c.login;
        f.tdm().settings().productPageAddress = c.product;
        action("N9")->trigger();
        auto* web = w->findChild<QToolButton*>(QStringLiteral("SB_Web"));
        // The hidden button takes no clicks from the user; its signal still runs N9.
        EXPECT_TRUE(web->isHidden());
        emit web->clicked();
        action("N10")->trigger();
        EXPECT_EQ(desktop->pages, c.opened);
    }
    EXPECT_TRUE(f.sm().texts().empty());
}
