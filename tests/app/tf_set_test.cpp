// The settings dialog: what a save puts into memory and Set.ini, in which order a bad value stops
// it, the missing file, cancel and the account-clear button.
#include "app/tf_set.h"
#include "config/settings.h"
#include "support/ui/programfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vanta;

namespace {

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto c = f.db();
        // Two accounts, one staff member and two warehouses, including ID 0 '所有仓库', for the
        // dialog's lists.
        c.exec("Insert Into 现金银行 (ID,帐号,名称) Values (3,'001','现金'),(4,'002','工行');"
               "Insert Into 职员信息 (ID,编号,登陆名,密码,姓名,停用) Values (7,'Z7','li','x','李强',0);"
               "Insert Into 仓库 (ID,编号,名称,分店ID) Values (0,'0','所有仓库',0),(5,'05','一号库',1);");
        f.loadLists();
        // A default customer line the dialog must leave alone.
        Settings s = Settings::load(f.folder().file("Set.ini"));
        s.defaultCustomer = "42";
        s.saveDefaultCustomer(f.folder().file("Set.ini"));
        f.tdm().settings().defaultCustomer = "42";
    }
    template <typename T>
    T* get(TF_Set& w, const char* name)
    {
        auto* c = w.findChild<T*>(QString::fromLatin1(name));
        // A missing control is reported by its name.
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void pick(TF_Set& w, const char* combo, const QString& text)
    {
        auto* c = get<QComboBox>(w, combo);
        int i = c->findText(text);
        ASSERT_GE(i, 0) << combo;
        c->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, so it is emitted as a user's pick would.
        emit c->activated(i);
    }
    test::ProgramFixture f;
};

} // namespace

TEST_F(SettingsWindow, SaveTakesEveryControlIntoMemoryAndTheFile)
{
    TF_Set w(f.tdm());
    w.show();
    get<QLineEdit>(w, "E_Site")->setText("http://shop.example/erp/Login.aspx?db=B02&x=1");
    // -5 is saved as 1, like the interval read at start.
    get<QLineEdit>(w, "NE_Min")->setText("-5");
    get<QCheckBox>(w, "C_Web")->setChecked(true);
    get<QCheckBox>(w, "C_Print")->setChecked(true);
    get<QComboBox>(w, "CB_Type")->setCurrentText("普通发票");
    pick(w, "DBLCB_Account", "工行");
    pick(w, "DBLCB_AccountPOS", "现金");
    pick(w, "DBLCB_Manage", "李强");
    pick(w, "DBLCB_Storage", "一号库");
    get<QLineEdit>(w, "E_Soft")->setText("城东门店");
    get<QLineEdit>(w, "E_mbPort")->setText("COM1");
    QTest::mouseClick(get<QPushButton>(w, "B_Save"), Qt::LeftButton);

    EXPECT_TRUE(f.sm().messages().empty()) << f.sm().last().toStdString();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const Session& s = f.tdm().session;
    EXPECT_EQ(s.gatewayAddress(), "http://shop.example/erp/webservice/api.aspx?");
    EXPECT_EQ(s.accountSetName, "B02");
    // The values in memory and those read back from the file must match.
    for (const Settings& st : {f.tdm().settings(), Settings::load(f.folder().file("Set.ini"))}) {
        EXPECT_EQ(st.syncIntervalMinutes, 1);
        EXPECT_EQ(st.offlineWork, "是");
        // C_QQ was not checked here, so the popup stays 否.
        EXPECT_EQ(st.qqPopup, "否");
        EXPECT_EQ(st.printOnCollection, "是");
        EXPECT_EQ(st.invoiceType, "普通发票");
        // The picks by name come back as IDs: 工行 4, 现金 3, 李强 7, 一号库 5.
        EXPECT_EQ(st.collectionAccount, 4);
        EXPECT_EQ(st.posCollectionAccount, 3);
        EXPECT_EQ(st.salesAssistant, 7);
        EXPECT_EQ(st.stockIssuer, 0); // untouched list keeps its value
        EXPECT_EQ(st.goodsWarehouse, 5);
        EXPECT_EQ(st.clientName, "城东门店");
        EXPECT_EQ(st.drawerPort, "COM1");
        EXPECT_EQ(st.defaultCustomer, "42");
    }
}

TEST_F(SettingsWindow, BadIntervalStopsAfterTheAddressAndWritesNothing)
{
    const std::string before = f.folder().readFile("Set.ini");
    TF_Set w(f.tdm());
    w.show();
    get<QLineEdit>(w, "E_Site")->setText("http://new.example/a/Login.aspx?db=C03&");
    // An empty interval is the bad value; the client name and the QQ box come after it.
    get<QLineEdit>(w, "NE_Min")->setText("");
    get<QLineEdit>(w, "E_Soft")->setText("不该保存");
    get<QCheckBox>(w, "C_QQ")->setChecked(true);
    QTest::mouseClick(get<QPushButton>(w, "B_Save"), Qt::LeftButton);

    ASSERT_EQ(f.sm().messages().size(), 1u);
    EXPECT_EQ(f.sm().messages()[0].kind, test::ScriptedMessages::Kind::Error);
    EXPECT_EQ(f.sm().last(), QStringLiteral("'' 不是有效的整数值。"));
    // The error keeps the dialog open.
    EXPECT_TRUE(w.isVisible());
    // The address and what follows from it were already taken; nothing after the interval was.
    EXPECT_EQ(f.tdm().session.accountSetName, "C03");
    EXPECT_EQ(f.tdm().settings().loginPageAddress, "http://new.example/a/Login.aspx?db=C03&");
    // Although C_QQ was checked, the value in memory keeps 否.
    EXPECT_EQ(f.tdm().settings().qqPopup, "否");
    EXPECT_EQ(f.tdm().settings().clientName, "桌面客户端");
    // Set.ini is unchanged, byte for byte.
    EXPECT_EQ(f.folder().readFile("Set.ini"), before);
}

TEST_F(SettingsWindow, MissingFileCancelAndAccountClear)
{
    {
        // Without Set.ini the save is refused before the address is taken, unlike the bad
        // interval.
        std::filesystem::remove(f.folder().file("Set.ini"));
        TF_Set w(f.tdm());
        w.show();
        get<QLineEdit>(w, "E_Site")->setText("http://changed/Login.aspx?db=X&");
        QTest::mouseClick(get<QPushButton>(w, "B_Save"), Qt::LeftButton);
        EXPECT_EQ(f.sm().texts(), std::vector<QString>{QStringLiteral("配置文件 Set.ini 丢失。")});
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(f.tdm().session.accountSetName, "A01");
        EXPECT_FALSE(std::filesystem::exists(f.folder().file("Set.ini")));
    }
    // A file with only the section header, for the cancel and clear cases.
    f.folder().writeFile("Set.ini", "[系统配置]\r\n");
    f.tdm().settings().collectionAccount = 4;
    {
        TF_Set w(f.tdm());
        w.show();
        // Account 4 shows as 工行 when the dialog opens.
        EXPECT_EQ(get<QComboBox>(w, "DBLCB_Account")->currentText(), QStringLiteral("工行"));
        get<QLineEdit>(w, "E_Soft")->setText("改了又取消");
        QTest::mouseClick(get<QPushButton>(w, "B_Cancel"), Qt::LeftButton);
        // Cancel takes nothing into memory or the file.
        EXPECT_EQ(f.tdm().settings().clientName, "桌面客户端");
        EXPECT_EQ(f.folder().readFile("Set.ini"), "[系统配置]\r\n");
    }
    {
        TF_Set w(f.tdm());
        w.show();
        // SB_Account empties the account choice, and a save then stores 0.
        QTest::mouseClick(get<QToolButton>(w, "SB_Account"), Qt::LeftButton);
        EXPECT_EQ(get<QComboBox>(w, "DBLCB_Account")->currentText(), QString());
        QTest::mouseClick(get<QPushButton>(w, "B_Save"), Qt::LeftButton);
        EXPECT_EQ(f.tdm().settings().collectionAccount, 0);
        EXPECT_EQ(Settings::load(f.folder().file("Set.ini")).collectionAccount, 0);
    }
}

TEST_F(SettingsWindow, SalespersonAndIssuerCanBeSetBackToNone)
{
    f.tdm().settings().salesAssistant = 7;
    f.tdm().settings().stockIssuer = 7;
    TF_Set w(f.tdm());
    w.show();
    EXPECT_EQ(get<QComboBox>(w, "DBLCB_Manage")->currentText(), "李强");
    // An empty entry must be in both lists, or pick's ASSERT fails; choosing it saves 0.
    pick(w, "DBLCB_Manage", QString());
    pick(w, "DBLCB_Store", QString());
    QTest::mouseClick(get<QPushButton>(w, "B_Save"), Qt::LeftButton);
    EXPECT_TRUE(f.sm().messages().empty()) << f.sm().last().toStdString();
    for (const Settings& st : {f.tdm().settings(), Settings::load(f.folder().file("Set.ini"))}) {
        EXPECT_EQ(st.salesAssistant, 0);
        EXPECT_EQ(st.stockIssuer, 0);
    }
}
