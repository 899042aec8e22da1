// The main window's upgrade, help and web commands without a network: "No" changes nothing, a
// child window that keeps its document cancels the upgrade, and the help and web commands open
// what they should through the desktop services (only http and https addresses).
#include "shell/tdm.h"
#include "app/tf_main.h"
#include "app/commands/ui_upgrade.h"
#include "app/commands/upgrade.h"
#include "support/ui/programfixture.h"
#include "support/ui/recordingdesktop.h"
#include "updater/upgradeinstall.h"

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

    // Yes, but the download fails: every window stays open, also one that would keep its
    // document, and the old archive stays.
    w->addChild(new KeepingChild);
    auto* other = new QWidget;
    w->addChild(other);
    f.sm().clear();
    f.sm().answer(true);
    action("N_Update")->trigger();
    ASSERT_EQ(f.sm().messages().size(), 2u);
    EXPECT_EQ(f.sm().messages()[1].kind, ScriptedMessages::Kind::Error);
    EXPECT_TRUE(f.sm().last().contains(QStringLiteral("连接服务器失败"))) << f.sm().last().toStdString();
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 3);
    EXPECT_FALSE(other->parentWidget()->isHidden());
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
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 4);
    EXPECT_EQ(f.folder().readFile("Update.rar"), "old archive");
    EXPECT_EQ(desktop->ended, 0);
}

TEST_F(UpgradeWindow, HelpOpensTheManualAndWebCommandsOpenOnlyWebAddresses)
{
    f.folder().writeFile("桌面端操作说明.html", "<html></html>");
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
    EXPECT_TRUE(f.sm().texts().empty()) << f.sm().last().toStdString();
}

// A desktop without a program to open the manual or a page with (no xdg-utils, no browser), or a
// missing manual: staff are told what could not be opened.
TEST_F(UpgradeWindow, HelpAndWebSayWhatCouldNotBeOpened)
{
    const QString manual = QString::fromStdString(f.folder().file("桌面端操作说明.html"));
    action("N12")->trigger();
    EXPECT_TRUE(desktop->files.empty());
    ASSERT_EQ(f.sm().messages().size(), 1u);
    EXPECT_EQ(f.sm().messages()[0].kind, ScriptedMessages::Kind::Warning);
    EXPECT_TRUE(f.sm().last().contains(QStringLiteral("找不到帮助文件"))) << f.sm().last().toStdString();
    EXPECT_TRUE(f.sm().last().contains(manual));

    desktop->opens = false;
    f.folder().writeFile("桌面端操作说明.html", "<html></html>");
    f.tdm().settings().loginPageAddress = "http://127.0.0.1:8080/vanta/Login.aspx?db=A01";
    f.tdm().settings().productPageAddress = "http://www.ardun.com/";
    struct Case {
        const char* command;
        QString named;
    } cases[] = {
        {"N12", manual},
        {"N9", QStringLiteral("http://127.0.0.1:8080/vanta/Login.aspx?db=A01")},
        {"N10", QStringLiteral("http://www.ardun.com/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        f.sm().clear();
        action(c.command)->trigger();
        ASSERT_EQ(f.sm().messages().size(), 1u);
        EXPECT_EQ(f.sm().messages()[0].kind, ScriptedMessages::Kind::Warning);
        EXPECT_TRUE(f.sm().last().contains(QStringLiteral("xdg-utils"))) << f.sm().last().toStdString();
        EXPECT_TRUE(f.sm().last().contains(c.named)) << f.sm().last().toStdString();
    }
}

// Update could not install: the next start says why, once.
TEST_F(UpgradeWindow, TheNextStartShowsWhyTheLastUpgradeFailedOnce)
{
    f.folder().writeFile(updater::kFailureNoteName, "升级失败：升级文件不完整。程序未作改动。");
    showUpgradeFailure(f.tdm());
    ASSERT_EQ(f.sm().messages().size(), 1u);
    EXPECT_EQ(f.sm().messages()[0].kind, ScriptedMessages::Kind::Error);
    EXPECT_EQ(f.sm().last(), QStringLiteral("升级失败：升级文件不完整。程序未作改动。"));
    showUpgradeFailure(f.tdm());
    EXPECT_EQ(f.sm().messages().size(), 1u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f.folder().file(updater::kFailureNoteName))));
}
