// The login dialog driven by keys: refusals and focus of the local path, offline work, the
// gateway falling away, the first-time refusals and the password field's keys.
#include "session/login.h"
#include "app/tf_login.h"
#include "support/ui/programfixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vanta;
using vanta::test::ProgramFixture;

namespace {

// Types any text, one key press per character (QTest::keyClicks knows only Latin keys).
void typeText(QWidget* w, const QString& text)
{
    // Each character is sent as press and release with no key code and the character as the event
    // text, so the line edit inserts it as typed.
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class LoginWindow : public ::testing::Test {
protected:
    // Every test starts with a gateway address nothing answers, so only tests that set another
    // address can reach a server.
    void SetUp() override { f.setAddress(test::unreachableAddress()); }

    // Opens the dialog, types user and password and presses Enter in the password field.
    std::unique_ptr<TF_Login> login(const QString& user, const QString& password, bool offline)
    {
        // The lists are loaded again for each dialog, so staff added just before are seen.
        f.loadLists();
        auto w = std::make_unique<TF_Login>(f.tdm());
        w->show();
        w->activateWindow();
        user_ = w->findChild<QLineEdit*>("E_User");
        pass_ = w->findChild<QLineEdit*>("E_Pass");
        // Checking C_IsWeb is what the offline parameter stands for.
        w->findChild<QCheckBox*>("C_IsWeb")->setChecked(offline);
        // Cleared first so the typed name is the whole field.
        user_->clear();
        typeText(user_, user);
        typeText(pass_, password);
        // Enter in the password field is what starts the login.
        QTest::keyClick(pass_, Qt::Key_Return);
        return w;
    }

    ProgramFixture f;
    QLineEdit* user_ = nullptr;
    QLineEdit* pass_ = nullptr;
};

} // namespace

TEST_F(LoginWindow, LocalPathRefusesWithMessageAndFocus)
{
    // li with a password, zhao disabled, and wang whose password is the placeholder that marks an
    // uninitialised user.
    f.addStaff(1, "li", "secret");
    f.addStaff(2, "zhao", "x", true);
    f.addStaff(3, "wang", login::PasswordPlaceholder);
    struct Case {
        const char* user;
        const char* password;
        const char* message;
        const char* focus;
    } cases[] = {
        {"nobody", "", "此用户不存在。", "E_User"},
        {"zhao", "x", "此用户已停用。", "E_User"},
        {"wang", "", "此用户未初始化。可解压桌面端压缩文件到其他文件夹后登录、初始化。", "E_User"},
        {"Z1", "wrong", "您输入的密码不正确。请重新输入。", "E_Pass"},
    };
    // Each case must be refused with a warning, leave the dialog open and put focus on the field
    // to fix: the user field for a name problem, the password field for a wrong password.
    for (const auto& k : cases) {
        // Cleared per case so the message list holds only this case's warning.
        f.sm().clear();
        auto w = login(QString::fromUtf8(k.user), QString::fromUtf8(k.password), true);
        EXPECT_EQ(f.sm().texts(), std::vector<QString>{QString::fromUtf8(k.message)}) << k.user;
        EXPECT_EQ(f.sm().messages().front().kind, test::ScriptedMessages::Kind::Warning);
        EXPECT_TRUE(w->isVisible()) << k.user;
        // With no focus widget the name compares as empty, which fails every case.
        EXPECT_EQ(w->focusWidget() ? w->focusWidget()->objectName() : QString(),
                  QString::fromLatin1(k.focus))
            << k.user;
        EXPECT_FALSE(f.tdm().session.loginSucceeded);
    }
}

TEST_F(LoginWindow, OfflineWorkLogsInWithoutAnyRequest)
{
    f.addStaff(1, "li", "secret");
    // Refused first; the second login below shows that the dialog still accepts a correct one.
    auto w = login("李", "", true); // a name that is nobody's: refused
    EXPECT_FALSE(f.tdm().session.loginSucceeded);
    f.sm().clear();
    w = login("li名", "secret", true); // found by 姓名, older plain password
    EXPECT_TRUE(f.sm().messages().empty()) << f.sm().last().toStdString();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const Session& s = f.tdm().session;
    EXPECT_TRUE(s.loginSucceeded);
    EXPECT_FALSE(s.online());
    EXPECT_EQ(s.loginName, "li");
    // The branch name comes from the fixture's database; no request was made, since the gateway is
    // unreachable and offline work is checked.
    EXPECT_EQ(s.branchStoreName, "城东店");
    EXPECT_EQ(s.userId, 1);
}

TEST_F(LoginWindow, UpperCaseLoginNameLogsInAsTheStoredUser)
{
    f.addStaff(1, "boss", "secret");
    // The stored name is what the session keeps, not the typed upper-case form.
    auto w = login("BOSS", "secret", true);
    EXPECT_TRUE(f.sm().messages().empty()) << f.sm().last().toStdString();
    EXPECT_TRUE(f.tdm().session.loginSucceeded);
    EXPECT_EQ(f.tdm().session.loginName, "boss");
    EXPECT_EQ(f.tdm().session.userId, 1);
}

TEST_F(LoginWindow, BranchFiltersFollowTheSwitchTableAndAnEmptyOneSharesAll)
{
    f.addStaff(1, "li", "secret");
    struct Case {
        const char* row; // 系统信息 row; empty: no row
        const char* filter;
    };
    // No 系统信息 row shares everything like a row of all 1; only all 0 limits business, stock and
    // suppliers to the user's branch.
    for (auto k : {Case{"", ""}, Case{"(1,1,1)", ""}, Case{"(0,0,0)", " and 分店ID=1"}}) {
        {
            auto c = f.db();
            c.exec("Delete From 系统信息");
            if (*k.row)
                c.exec(std::string("Insert Into 系统信息 (店间业务互查,店间库存互查,供应商店间共享) Values ") + k.row);
        }
        auto w = login("li", "secret", true);
        ASSERT_TRUE(f.tdm().session.loginSucceeded) << f.sm().last().toStdString();
        const Session& s = f.tdm().session;
        EXPECT_EQ(s.businessFilter, k.filter) << k.row;
        EXPECT_EQ(s.stockFilter, k.filter) << k.row;
        EXPECT_EQ(s.supplierFilter, k.filter) << k.row;
        // Reset so the next case's ASSERT can only pass on a fresh login.
        f.tdm().session.loginSucceeded = false;
    }
}

TEST_F(LoginWindow, UnreachableGatewayWorksOfflineWithTheMessage)
{
    // The stored value is the check value of "pw", so the local check passes once the gateway
    // fails.
    f.addStaff(1, "li", login::passwordCheckValue("pw"));
    auto w = login("li", "pw", false);
    // The second line names the address tried and where it is set.
    const std::string tried = f.tdm().session.gatewayAddress().substr(0, f.tdm().session.gatewayAddress().find('?'));
    EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("连接服务器失败！桌面端进入脱机工作。\n连接的地址：") +
                                                   QString::fromStdString(tried) +
                                                   QStringLiteral("（Set.ini 的“Vanta登陆页面地址”，可点“设置”修改）")});
    EXPECT_TRUE(f.tdm().session.loginSucceeded);
    EXPECT_FALSE(f.tdm().session.online());
}

TEST_F(LoginWindow, FirstLoginWithoutAServerNamesTheAddressTried)
{
    // No staff yet: the first-time path, which needs the server.
    auto w = login("demo", "demo123", false);
    const std::string tried = f.tdm().session.gatewayAddress().substr(0, f.tdm().session.gatewayAddress().find('?'));
    ASSERT_EQ(f.sm().texts().size(), 1u);
    EXPECT_EQ(f.sm().last(), QStringLiteral("连接服务器失败。\n连接的地址：") + QString::fromStdString(tried) +
                                 QStringLiteral("（Set.ini 的“Vanta登陆页面地址”，可点“设置”修改）"));
    EXPECT_FALSE(f.tdm().session.loginSucceeded);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LoginWindow, FirstTimePathRefusesBeforeAnyRequest)
{
    struct Case {
        const char* address;
        const char* user;
        const char* message;
    } cases[] = {
        {"", "li", "请设置软件接口地址！"},
        {"http://127.0.0.1:9/v/Login.aspx?db=A01&", "", "用户账号必须输入！"},
        {"http://127.0.0.1:9/v/Login.aspx?db=A01&", "admin", "桌面端目前暂不支持系统管理员登录！"},
    };
    for (const auto& k : cases) {
        f.sm().clear();
        f.setAddress(k.address);
        // Online login, so the first-time path with its checks is taken.
        auto w = login(QString::fromUtf8(k.user), "pw", false);
        EXPECT_EQ(f.sm().texts(), std::vector<QString>{QString::fromUtf8(k.message)}) << k.user;
        EXPECT_TRUE(w->isVisible());
    }
    // With the address set, the first-time path asks the gateway; unreachable, its error is shown.
    f.sm().clear();
    f.setAddress(test::unreachableAddress());
    auto w = login("li", "pw", false);
    ASSERT_EQ(f.sm().messages().size(), 1u);
    // The failed request is shown as an error, where the refusals of the local path are warnings.
    EXPECT_EQ(f.sm().messages().front().kind, test::ScriptedMessages::Kind::Error);
    EXPECT_FALSE(f.tdm().session.loginSucceeded);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(LoginWindow, PasswordFieldDropsWideCharactersAndEscapeCloses)
{
    f.loadLists();
    TF_Login w(f.tdm());
    w.show();
    auto* pass = w.findChild<QLineEdit*>("E_Pass");
    // Only a, b, c and d survive: 中, the no-break space and é are dropped from the password.
    typeText(pass, QStringLiteral("ab中c\u00a0d\u00e9"));
    EXPECT_EQ(pass->text(), QStringLiteral("abcd"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("桌面客户端登录"));
    // Escape closes the dialog as Rejected, with no login.
    QTest::keyClick(pass, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(f.tdm().session.loginSucceeded);
}
