// Set.ini: GBK text read with defaults, written back in place in the dialog's order.
#include "config/settings.h"
#include "base/error.h"
#include "base/gbk.h"
#include "base/ini.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vanta;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder; path_ can use folder_ because members are built in the
// order they are declared.
class SetIniFile : public ::testing::Test {
protected:
    // Tests write UTF-8 literals and store them as GBK, which is the form Set.ini is read in.
    void writeUtf8(const std::string& utf8) { folder_.writeFile("Set.ini", gbk::fromUtf8(utf8)); }
    std::string readBytes() const { return folder_.readFile("Set.ini"); }

    test::TempFolder folder_;
    const std::string path_ = folder_.file("Set.ini");
};

} // namespace

// A file holding only the section header gives every default: sync interval 20, default customer
// "-1", accounts 0, and offline work empty and so not yes.
TEST_F(SetIniFile, OnlyTheSectionHeaderGivesEveryDefault)
{
    writeUtf8("[系统配置]\r\n");
    Settings s = Settings::load(path_);
    EXPECT_EQ(s.loginPageAddress, "");
    EXPECT_EQ(s.syncIntervalMinutes, 20);
    EXPECT_EQ(s.defaultCustomer, "-1");
    EXPECT_EQ(s.clientName, "桌面客户端");
    EXPECT_EQ(s.collectionAccount, 0);
    EXPECT_EQ(s.posCollectionAccount, 0);
    EXPECT_EQ(s.offlineWork, "");
    EXPECT_FALSE(Settings::isYes(s.offlineWork));
    EXPECT_EQ(s.localDbPassword, VANTA_LOCAL_DB_PASSWORD);
    EXPECT_EQ(s.localDbPassword, "qelmbod");
}

TEST_F(SetIniFile, ChineseValuesInGbkRoundTrip)
{
    writeUtf8("[系统配置]\r\n");
    Settings s;
    s.loginPageAddress = "http://店铺.example/路径/Login.aspx?db=A01&lang=cn";
    s.syncIntervalMinutes = 7;
    s.offlineWork = "是";
    s.qqPopup = "否";
    s.invoiceType = "增值税发票";
    s.collectionAccount = 3;
    s.salesAssistant = -2;
    s.stockIssuer = 5;
    s.goodsWarehouse = 12;
    s.posCollectionAccount = 4;
    s.drawerPort = "LPT1";
    s.drawerCommand = "27,112,0";
    s.printOnCollection = "是";
    s.keepDocumentSettings = "是";
    s.clientName = "张记五金门店";
    s.upgradeAddress = "http://host/升级/Update.rar";
    s.defaultLoginUser = "王小二";
    // save needs the file to exist, so the header was written first.
    s.save(path_);

    std::string bytes = readBytes();
    // The client name is found in its GBK form, ended by CRLF.
    EXPECT_NE(bytes.find(gbk::fromUtf8("桌面端名称=张记五金门店\r\n")), std::string::npos);
    EXPECT_EQ(bytes.find("\xE5\xBC\xA0"), std::string::npos) << "file must be GBK, not UTF-8";

    Settings r = Settings::load(path_);
    EXPECT_EQ(r.loginPageAddress, s.loginPageAddress);
    EXPECT_EQ(r.syncIntervalMinutes, 7);
    EXPECT_TRUE(Settings::isYes(r.offlineWork));
    EXPECT_EQ(r.qqPopup, "否");
    // cloudGoods was never set, yet it reads 否: save writes every yes/no key, and an empty value
    // is written as 否.
    EXPECT_EQ(r.cloudGoods, "否"); // yes/no keys are written as 是/否
    EXPECT_EQ(r.invoiceType, "增值税发票");
    EXPECT_EQ(r.collectionAccount, 3);
    EXPECT_EQ(r.salesAssistant, -2);
    EXPECT_EQ(r.stockIssuer, 5);
    EXPECT_EQ(r.goodsWarehouse, 12);
    EXPECT_EQ(r.posCollectionAccount, 4);
    EXPECT_EQ(r.drawerPort, "LPT1");
    EXPECT_EQ(r.drawerCommand, "27,112,0");
    EXPECT_EQ(r.printOnCollection, "是");
    EXPECT_EQ(r.keepDocumentSettings, "是");
    EXPECT_EQ(r.clientName, "张记五金门店");
    EXPECT_EQ(r.upgradeAddress, s.upgradeAddress);
    EXPECT_EQ(r.defaultLoginUser, "王小二");
    // save does not write 默认客户, so the default -1 survives the reload.
    EXPECT_EQ(r.defaultCustomer, "-1"); // not written by the dialog
}

TEST_F(SetIniFile, SaveWritesTheDialogKeysInOrderAndKeepsOtherLines)
{
    // The file holds the default customer, two keys that save never writes and another section;
    // all their lines must stay where they are.
    writeUtf8("; 门店配置\r\n[系统配置]\r\n默认客户=88\r\n打印机=柜台一号\r\n本地数据库密码=另一个\r\n\r\n[其他]\r\n钱箱端口=不要动\r\n");
    Settings s = Settings::load(path_);
    EXPECT_EQ(s.localDbPassword, "另一个");
    s.defaultCustomer = "99"; // the dialog never writes this one
    // An interval of 0 is saved as 1, as the expected text shows.
    s.syncIntervalMinutes = 0;
    s.save(path_);

    std::string text = gbk::toUtf8(readBytes());
    // Existing lines keep their place; the dialog's keys not yet in the section are appended in a
    // fixed order after its last line and before the blank line, with empty strings and zero ids
    // written as they stand.
    const char* expected =
        "; 门店配置\r\n[系统配置]\r\n默认客户=88\r\n打印机=柜台一号\r\n本地数据库密码=另一个\r\n"
        "Vanta登陆页面地址=\r\n数据同步间隔分=1\r\n脱机工作=否\r\nQQ弹屏=否\r\n云商品库=否\r\n"
        "发票类型=\r\n收款账号=0\r\n导购员=0\r\n出库人=0\r\n商品仓库=0\r\nPOS收款账号=0\r\n"
        "保存单据设置=否\r\n桌面端名称=桌面客户端\r\n桌面端升级=\r\n默认登陆用户名=\r\n"
        "钱箱端口=\r\n钱箱指令=\r\n收款自动打印=否\r\n\r\n[其他]\r\n钱箱端口=不要动\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(SetIniFile, DefaultCustomerIsSavedAlone)
{
    // The odd values, 1 for a yes/no key and text for an integer, must survive, because
    // saveDefaultCustomer rewrites only 默认客户 whatever else changed in memory.
    writeUtf8("[系统配置]\r\n脱机工作=1\r\n默认客户=-1\r\n数据同步间隔分=abc\r\n");
    Settings s = Settings::load(path_);
    s.defaultCustomer = "42";
    s.clientName = "不应写入";
    s.saveDefaultCustomer(path_);
    EXPECT_EQ(gbk::toUtf8(readBytes()), "[系统配置]\r\n脱机工作=1\r\n默认客户=42\r\n数据同步间隔分=abc\r\n");
}

TEST_F(SetIniFile, MissingFileIsRefusedAndNothingIsCreated)
{
    try {
        Settings::load(path_);
        FAIL() << "load of a missing file must fail";
    } catch (const Error& e) {
        // load says the system cannot run; save, saveDefaultCustomer and requireFileForSave also
        // throw on a missing file, with a shorter message, and no file may be created.
        EXPECT_STREQ(e.what(), "配置文件 Set.ini 丢失。系统无法运行！");
    }
    EXPECT_THROW(Settings::requireFileForSave(path_), Error);
    Settings s;
    // Pointers to member functions put both save paths through the same checks.
    for (auto save : {&Settings::save, &Settings::saveDefaultCustomer}) {
        try {
            (s.*save)(path_);
            FAIL() << "save to a missing file must fail";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "配置文件 Set.ini 丢失。");
        }
        EXPECT_FALSE(fs::exists(path_));
    }
}

TEST(SettingsValues, YesNoAndIntegerRules)
{
    // Each case parses a Set.ini body from bytes with fromBytes; no file is involved.
    auto read = [](const std::string& lines) { return Settings::fromBytes(gbk::fromUtf8("[系统配置]\r\n" + lines)); };
    struct YesCase { const char* value; bool yes; };
    // Only exactly 是 counts as yes: 1, yes, 是的 and empty text are all no.
    for (auto c : {YesCase{"是", true}, YesCase{"否", false}, YesCase{"", false}, YesCase{"1", false},
                   YesCase{"yes", false}, YesCase{"是的", false}})
        EXPECT_EQ(Settings::isYes(read(std::string("脱机工作=") + c.value + "\r\n").offlineWork), c.yes) << c.value;

    struct IntCase { const char* line; int minutes; };
    // Values below 1 become 1 and blanks around a number are accepted; a missing, empty,
    // non-numeric, partly numeric or out-of-range value gives the default 20.
    for (auto c : {IntCase{"数据同步间隔分=0", 1}, IntCase{"数据同步间隔分=-3", 1}, IntCase{"", 20},
                   IntCase{"数据同步间隔分=5", 5}, IntCase{"数据同步间隔分= 15 ", 15},
                   IntCase{"数据同步间隔分=abc", 20}, IntCase{"数据同步间隔分=12abc", 20},
                   IntCase{"数据同步间隔分=", 20}, IntCase{"数据同步间隔分=99999999999", 20}})
        EXPECT_EQ(read(std::string(c.line) + "\r\n").syncIntervalMinutes, c.minutes) << c.line;

    // The customer's wait: 1 to 60 seconds, anything else the default 5.
    for (auto c : {IntCase{"", 5}, IntCase{"收银等待秒=3", 3}, IntCase{"收银等待秒=0", 5}, IntCase{"收银等待秒=61", 5},
                   IntCase{"收银等待秒=60", 60}, IntCase{"收银等待秒=x", 5}})
        EXPECT_EQ(read(std::string(c.line) + "\r\n").customerWaitSeconds, c.minutes) << c.line;

    // A leading letter makes the account fall back to 0, while a leading plus sign is accepted,
    // giving warehouse 4.
    EXPECT_EQ(read("收款账号=x7\r\n商品仓库=+4\r\n").collectionAccount, 0);
    EXPECT_EQ(read("商品仓库=+4\r\n").goodsWarehouse, 4);
}

// Minutes become milliseconds held between one minute and one day: 20 gives 1,200,000; 35792 is
// the first count whose product passes INT_MAX (35792 × 60000 = 2,147,520,000) and still gives
// 86,400,000.
TEST(SettingsValues, SyncIntervalBecomesATimerIntervalOfOneMinuteToOneDay)
{
    struct Case { int minutes; int ms; };
    for (auto c : {Case{INT_MIN, 60000}, Case{-5, 60000}, Case{0, 60000}, Case{1, 60000}, Case{20, 1200000},
                   Case{1440, 86400000}, Case{1441, 86400000}, Case{35792, 86400000}, Case{99999999, 86400000},
                   Case{INT_MAX, 86400000}})
        EXPECT_EQ(syncTimerIntervalMs(c.minutes), c.ms) << c.minutes;
}

TEST(SettingsValues, ShippedSampleHoldsEveryKeyInGbk)
{
    // The sample Set.ini from the source tree must be valid GBK as a whole and hold every dialog
    // key in the section.
    std::ifstream in(std::string(VANTA_SOURCE_DIR) + "/data/Set.ini", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    ASSERT_TRUE(gbk::isValid(ss.str()));
    IniFile ini = IniFile::fromBytes(ss.str());
    for (const char* key : {"Vanta登陆页面地址", "数据同步间隔分", "脱机工作", "QQ弹屏", "云商品库", "默认客户",
                            "发票类型", "收款账号", "导购员", "出库人", "商品仓库", "POS收款账号", "钱箱端口",
                            "钱箱指令", "收款自动打印", "保存单据设置", "桌面端名称", "桌面端升级",
                            "默认登陆用户名"})
        EXPECT_TRUE(ini.value(Settings::Section, key).has_value()) << key;
    // The database key is not kept in the clear in the shipped file: the built-in default applies.
    EXPECT_FALSE(ini.value(Settings::Section, "本地数据库密码").has_value());
    EXPECT_EQ(Settings::fromBytes(ss.str()).localDbPassword, VANTA_LOCAL_DB_PASSWORD);
}
