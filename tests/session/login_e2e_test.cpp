// Login against a real vanta-gateway with its demo shop: the first login fills Ledo.db and makes
// the shortcut, the next one takes the local path, a stopped gateway means offline work, an https
// gateway is trusted only through the authority Set.ini names, and a clerk without the purchase
// right is refused in the main window.
#include "app/tf_main.h"
#include "session/desktopshortcut.h"
#include "session/login.h"
#include "app/tf_login.h"
#include "support/gatewayprocess.h"
#include "support/ledorun.h"
#include "server/gatewayclient.h"
#include "support/ui/programfixture.h"
#include "support/testcertificates.h"
#include "support/setupneeds.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vanta;

namespace {

bool logIn(test::ProgramFixture& f, const char* user, const char* password)
{
    f.tdm().session.loginSucceeded = false;
    f.loadLists();
    TF_Login w(f.tdm());
    w.setProgramPath(QString::fromStdString(f.folder().file("VantaLedo")));
    w.show();
    w.findChild<QLineEdit*>("E_User")->setText(QString::fromUtf8(user));
    auto* pass = w.findChild<QLineEdit*>("E_Pass");
    QTest::keyClicks(pass, QString::fromUtf8(password));
    QTest::keyClick(pass, Qt::Key_Return);
    return f.tdm().session.loginSucceeded;
}

std::string localPassword(test::ProgramFixture& f, const char* login)
{
    auto c = f.db();
    return db::valueAsString(c.scalar("Select 密码 From 职员信息 Where 登陆名=?", {std::string(login)}),
                             db::FieldType::Text);
}

} // namespace

TEST(LoginE2E, FirstLoginFillsLedoDbThenLocalThenOffline)
{
    test::GatewayProcess g;
    g.init(true);
    g.start();
    test::ProgramFixture f;
    const std::string desk = f.folder().file("desk");
    ::setenv("XDG_DESKTOP_DIR", desk.c_str(), 1);
    f.setAddress(g.loginPageUrl());

    ASSERT_TRUE(logIn(f, "demo", "demo123")) << f.sm().last().toStdString();
    EXPECT_TRUE(f.sm().messages().empty()) << f.sm().last().toStdString();
    EXPECT_TRUE(f.tdm().session.online());
    EXPECT_GT(f.tdm().Q_ZY.recordCount(), 1);
    EXPECT_EQ(f.tdm().session.userName, "李晓梅");
    EXPECT_EQ(localPassword(f, "demo").rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(desk + "/" + ShortcutFileName));
    {
        // The launcher carries the icon beside the program.
        std::ifstream in(desk + "/" + ShortcutFileName);
        const std::string entry((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(entry.find("Icon=/"), std::string::npos) << entry;
        EXPECT_NE(entry.find("vantaledo.svg\n"), std::string::npos) << entry;
    }
    {
        auto c = f.db();
        EXPECT_GT(db::valueAsInt(c.scalar("Select Count(*) From 商品信息")), 0);
    }
    {
        TF_Main m(f.tdm());
        EXPECT_EQ(m.windowTitle(), QStringLiteral("桌面客户端 (20140802)"));
        EXPECT_EQ(m.findChild<QLabel*>("SP_State")->text(), QStringLiteral(" 在线状态"));
    }

    // Second login: the local path, online again, no new download.
    f.tdm().session.goOffline();
    ASSERT_TRUE(logIn(f, "demo", "demo123")) << f.sm().last().toStdString();
    EXPECT_TRUE(f.tdm().session.online());

    // Gateway gone: the local check still lets the user in, offline.
    g.stop();
    f.tdm().session.goOffline();
    f.sm().clear();
    ASSERT_TRUE(logIn(f, "demo", "demo123"));
    ASSERT_EQ(f.sm().texts().size(), 1u);
    EXPECT_TRUE(f.sm().last().startsWith(QStringLiteral("连接服务器失败！桌面端进入脱机工作。\n连接的地址：") +
                                         QString::fromStdString(g.baseUrl())))
        << f.sm().last().toStdString();
    EXPECT_FALSE(f.tdm().session.online());
    ::unsetenv("XDG_DESKTOP_DIR");
}

TEST(LoginE2E, LoginNamesIgnoreAsciiCaseOnTheGatewayAndOnBothPaths)
{
    test::GatewayProcess g;
    g.init(true);
    g.start();
    EXPECT_NE(g.login("DEMO", "demo123").rfind("error", 0), 0u);
    EXPECT_EQ(g.login("DEMO", "wrong").rfind("error", 0), 0u);

    test::ProgramFixture f;
    ::setenv("XDG_DESKTOP_DIR", f.folder().file("desk").c_str(), 1);
    f.setAddress(g.loginPageUrl());
    // First-time path: the role query and the local password update find the row "demo".
    ASSERT_TRUE(logIn(f, "DEMO", "demo123")) << f.sm().last().toStdString();
    EXPECT_TRUE(f.tdm().session.online());
    EXPECT_EQ(f.tdm().session.userName, "李晓梅");
    EXPECT_EQ(localPassword(f, "demo").rfind("$argon2id$", 0), 0u);

    // Local path, online again, in yet another spelling.
    f.tdm().session.goOffline();
    f.sm().clear();
    ASSERT_TRUE(logIn(f, "Demo", "demo123")) << f.sm().last().toStdString();
    EXPECT_TRUE(f.sm().messages().empty()) << f.sm().last().toStdString();
    EXPECT_TRUE(f.tdm().session.online());
    EXPECT_EQ(f.tdm().session.loginName, "demo");
    ::unsetenv("XDG_DESKTOP_DIR");
}

// The gateway's refusal is shown in its own words, without the "error:" it starts with.
TEST(LoginE2E, ADisabledUserReadsTheGatewaysWordsAlone)
{
    test::GatewayProcess g;
    g.init(true);
    g.start();
    test::ProgramFixture f;
    ::setenv("XDG_DESKTOP_DIR", f.folder().file("desk").c_str(), 1);
    f.setAddress(g.loginPageUrl());
    EXPECT_FALSE(logIn(f, "gone", "gone123"));
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("此用户已停用。")});
    EXPECT_FALSE(f.tdm().session.online());
    ::unsetenv("XDG_DESKTOP_DIR");
}

TEST(LoginE2E, ClerkIsRefusedThePurchaseDocument)
{
    test::GatewayProcess g;
    g.init(true);
    g.start();
    test::ProgramFixture f;
    ::setenv("XDG_DESKTOP_DIR", f.folder().file("desk").c_str(), 1);
    f.setAddress(g.loginPageUrl());
    ASSERT_TRUE(logIn(f, "clerk", "clerk123")) << f.sm().last().toStdString();
    TF_Main m(f.tdm());
    f.sm().clear();
    QTest::mouseClick(m.findChild<QToolButton*>("SB_Pur"), Qt::LeftButton);
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("您没有权限执行此功能。")});
    ::unsetenv("XDG_DESKTOP_DIR");
}

// An https gateway with its own authority. Set.ini names the login page and, in 网关证书, a file in
// the program folder; the configuration is read as at the start. Without the setting the first
// login is refused saying why; with the gateway's authority it goes through online; with another
// one a till that has logged in before works offline and says why.
TEST(LoginE2E, HttpsGatewayIsTrustedThroughTheAuthorityNamedInSetIni)
{
    test::GatewayProcess g;
    g.init(true);
    if (!test::makeTestCertificates(g.dir()))
        VANTA_MISSING_FROM_SETUP("openssl (to make the test certificates)");
    g.start({}, {"--tls-cert", g.dir() + "/server.pem", "--tls-key", g.dir() + "/server.key"});
    ASSERT_EQ(g.loginPageUrl().rfind("https://127.0.0.1:", 0), 0u) << g.loginPageUrl();
    test::ProgramFixture f;
    ::setenv("XDG_DESKTOP_DIR", f.folder().file("desk").c_str(), 1);
    for (const char* pem : {"ca.pem", "other.pem"})
        std::filesystem::copy_file(g.dir() + "/" + pem, f.folder().file(pem));
    f.setSetting("Vanta登陆页面地址", g.loginPageUrl());
    const QString untrusted = QStringLiteral("服务器的安全证书未通过验证，已拒绝连接。");

    EXPECT_FALSE(logIn(f, "demo", "demo123"));
    ASSERT_EQ(f.sm().messages().size(), 1u);
    EXPECT_TRUE(f.sm().last().startsWith(untrusted)) << f.sm().last().toStdString();
    EXPECT_EQ(f.tdm().Q_ZY.recordCount(), 0);

    f.setSetting("网关证书", "ca.pem");
    f.sm().clear();
    ASSERT_TRUE(logIn(f, "demo", "demo123")) << f.sm().last().toStdString();
    EXPECT_TRUE(f.sm().messages().empty()) << f.sm().last().toStdString();
    EXPECT_TRUE(f.tdm().session.online());
    EXPECT_EQ(f.tdm().session.userName, "李晓梅");
    EXPECT_GT(f.tdm().Q_ZY.recordCount(), 1);

    f.setSetting("网关证书", "other.pem");
    f.tdm().session.goOffline();
    f.sm().clear();
    ASSERT_TRUE(logIn(f, "demo", "demo123"));
    EXPECT_FALSE(f.tdm().session.online());
    ASSERT_EQ(f.sm().messages().size(), 1u);
    EXPECT_TRUE(f.sm().last().startsWith(QStringLiteral("连接服务器失败！桌面端进入脱机工作。\n") + untrusted))
        << f.sm().last().toStdString();
    // ledo on the same folder says the same.
    f.folder().writeFile("pw.txt", "demo123\n");
    const test::LedoRun r = test::runLedo(f.folder().path(), "download", "demo");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("连接服务器失败！桌面端进入脱机工作。\n" + untrusted.toStdString()), std::string::npos)
        << r.output;
    server::setGatewayCaFile("");
    ::unsetenv("XDG_DESKTOP_DIR");
}
