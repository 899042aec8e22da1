// Start without windows: the two messages that end the program, and the three lists of Ledo.db.
#include "program/startup.h"
#include "base/error.h"
#include "base/gbk.h"
#include "localdb/localdatabase.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vanta;
namespace fs = std::filesystem;

namespace {

class StartupFolder : public ::testing::Test {
protected:
    void writeSetIni(const std::string& utf8Lines)
    {
        dir_.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\n" + utf8Lines));
    }
    void makeDatabase(const std::string& key)
    {
        std::ifstream in(std::string(VANTA_SOURCE_DIR) + "/data/ledo_schema.sql", std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        db::createLocalDatabase(folder_ + "Ledo.db", key, ss.str());
    }
    // Runs the list loading and returns the error text ("" when it worked).
    std::string loadListsError(Session& s)
    {
        try {
            startup::loadLists(s, {zy_, zh_, ck_});
            return "";
        } catch (const Error& e) {
            return e.what();
        }
    }

    test::TempFolder dir_;
    const std::string folder_ = dir_.path();
    db::Dataset zy_, zh_, ck_;
};

} // namespace

TEST_F(StartupFolder, MissingSetIniStopsTheProgram)
{
    Session s;
    try {
        startup::loadConfiguration(s, folder_);
        FAIL() << "a folder without Set.ini must stop the start";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "配置文件 Set.ini 丢失。系统无法运行！");
    }
}

TEST_F(StartupFolder, ConfigurationFillsTheSession)
{
    writeSetIni("Vanta登陆页面地址=http://h/erp/Login.aspx?db=A01&lang=cn\r\n数据同步间隔分=-3\r\n默认客户=17\r\n");
    Session s;
    startup::loadConfiguration(s, folder_);
    EXPECT_EQ(s.programFolder, folder_);
    EXPECT_EQ(s.gatewayAddress(), "http://h/erp/webservice/api.aspx?");
    EXPECT_EQ(s.accountSetName, "A01");
    EXPECT_EQ(s.settings.syncIntervalMinutes, 1);
    EXPECT_EQ(s.defaultCustomer, "17");
    EXPECT_FALSE(s.online());
    EXPECT_EQ(startup::executableFolder().back(), '/');
}

TEST_F(StartupFolder, ListsComeFromLedoDbWithTheConfiguredKey)
{
    writeSetIni("本地数据库密码=门店'密钥\r\n");
    makeDatabase("门店'密钥");
    Session s;
    startup::loadConfiguration(s, folder_);

    // A fresh database: no staff (the login then takes its first-time path), the seed warehouse.
    EXPECT_EQ(loadListsError(s), "");
    EXPECT_EQ(zy_.recordCount(), 0);
    EXPECT_EQ(zh_.recordCount(), 0);
    ASSERT_EQ(ck_.recordCount(), 1);
    EXPECT_EQ(ck_.field("名称").asString(), "所有仓库");

    {
        db::Connection c = db::openLocalDatabase(folder_, "门店'密钥");
        c.exec("INSERT INTO 职员信息 (ID,编号,姓名,停用) VALUES (1,'001','张三',0),(2,'002','李四',1),(3,'003','王五',0);"
               "INSERT INTO 现金银行 (ID,帐号,名称) VALUES (1,'1001','现金');");
    }
    EXPECT_EQ(loadListsError(s), "");
    ASSERT_EQ(zy_.recordCount(), 2); // disabled staff are left out
    EXPECT_EQ(zy_.fieldCount(), 3);
    EXPECT_EQ(zh_.recordCount(), 1);
    // The lists stay usable with the database closed (detached): the file can even go.
    fs::remove(folder_ + "Ledo.db");
    zy_.last();
    EXPECT_EQ(zy_.field("姓名").asString(), "王五");
}

// A Ledo.db the program cannot use ends the start with the system's message and, on its own line,
// what is wrong with the file; the file itself is left exactly as it was.
TEST_F(StartupFolder, UnreadableDatabaseStopsTheProgramSayingWhatIsWrong)
{
    writeSetIni("");
    Session s;
    startup::loadConfiguration(s, folder_);
    const std::string failed = "连接数据库失败，请重试！\n本地数据库文件 Ledo.db ";

    EXPECT_EQ(loadListsError(s), failed + "不存在。") << "missing file";

    makeDatabase(s.settings.localDbPassword);
    const std::string good = dir_.readFile("Ledo.db");
    makeDatabase("another key");
    const std::string otherKey = dir_.readFile("Ledo.db");
    fs::remove(folder_ + "Ledo.db");
    {
        db::Connection c = db::Connection::create(folder_ + "Ledo.db", s.settings.localDbPassword);
        c.exec("CREATE TABLE 职员信息 (ID INTEGER, 编号 TEXT, 姓名 TEXT, 停用 BOOLEAN)");
    }
    const std::string tablesMissing = dir_.readFile("Ledo.db");
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"zero bytes", "", "是空的（0 字节）"},
        {"truncated", good.substr(0, good.size() - 700), "不完整"},
        {"truncated at a page", good.substr(0, 16 * 1024), "已损坏或不完整"},
        {"wrong key", otherKey, "无法用设置的本地数据库密码打开"},
        {"garbage", std::string(4096, '\x07'), "无法用设置的本地数据库密码打开"},
        {"tables missing", tablesMissing, "缺少数据表"},
    };
    for (const Case& c : cases) {
        dir_.writeFile("Ledo.db", c.bytes);
        const std::string text = loadListsError(s);
        EXPECT_EQ(text.rfind(failed, 0), 0u) << c.name << ": " << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(dir_.readFile("Ledo.db"), c.bytes) << c.name << ": the user's file was changed";
    }
}

// Set.ini values the program cannot work with stop the start with the key named; the file is only
// read.
TEST_F(StartupFolder, UnusableSettingsStopTheStartNamingTheKey)
{
    struct Case {
        const char* name;
        std::string bytes; // the whole file
        const char* says;
    };
    auto gbkFile = [](const std::string& lines) { return gbk::fromUtf8("[系统配置]\r\n" + lines); };
    const Case cases[] = {
        {"bytes that are not GBK", gbkFile("桌面端名称=") + "\x80\xff\xfe" + "\r\n", "“桌面端名称”的值不是有效的 GBK 文字"},
        {"saved as UTF-8", "[系统配置]\r\n桌面端名称=分店\r\n", "以 UTF-8 编码保存"},
        {"interval past the timer", gbkFile("数据同步间隔分=2000000\r\n"), "“数据同步间隔分”的值 2000000 太大"},
        {"negative account", gbkFile("POS收款账号=-4\r\n"), "“POS收款账号”的值 -4 不是有效的编号"},
        {"empty key", gbkFile("本地数据库密码=\r\n"), "“本地数据库密码”是空的"},
        {"customer that is no id", gbkFile("默认客户=1 or 1=1\r\n"), "“默认客户”的值“1 or 1=1”不是客户编号"},
        {"drawer port over Ledo.db", gbkFile("钱箱端口=" + folder_ + "Ledo.db\r\n"), "“钱箱端口”的值"},
    };
    for (const Case& c : cases) {
        dir_.writeFile("Set.ini", c.bytes);
        Session s;
        try {
            startup::loadConfiguration(s, folder_);
            ADD_FAILURE() << c.name << ": the start must stop";
        } catch (const Error& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("配置文件 Set.ini ", 0), 0u) << c.name << ": " << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find("系统无法运行！"), std::string::npos) << c.name << ": " << text;
        }
        EXPECT_EQ(dir_.readFile("Set.ini"), c.bytes) << c.name;
    }
    // The edges that still work: a bad byte in a comment is never read, the largest interval, -1.
    dir_.writeFile("Set.ini", gbkFile("") + "; \x80\xff\r\n" +
                                  gbk::fromUtf8("数据同步间隔分=35791\r\n默认客户=-1\r\n钱箱端口=/dev/ttyS0\r\n"));
    Session s;
    EXPECT_NO_THROW(startup::loadConfiguration(s, folder_));
    EXPECT_EQ(s.settings.syncIntervalMinutes, 35791);
}
