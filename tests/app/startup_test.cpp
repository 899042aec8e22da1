// Start without windows: the two messages that end the program, and the three lists of Ledo.db.
#include "app/startup.h"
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

// Each test gets its own temporary program folder and three empty datasets for the lists.
class StartupFolder : public ::testing::Test {
protected:
    void writeSetIni(const std::string& utf8Lines)
    {
        // Set.ini needs the [系统配置] section header and GBK text, so every line given here is placed
        // under it.
        dir_.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\n" + utf8Lines));
    }
    void makeDatabase(const std::string& key)
    {
        // The schema is read whole in binary mode and handed to createLocalDatabase as one text.
        std::ifstream in(std::string(VANTA_SOURCE_DIR) + "/data/ledo_schema.sql", std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        db::createLocalDatabase(folder_ + "Ledo.db", key, ss.str());
    }
    // Runs the list loading and returns the error text ("" when it worked).
    std::string loadListsError(Session& s)
    {
        try {
            // The datasets go in the order staff, cash/bank accounts, warehouses, as the checks on
            // zy_, zh_ and ck_ below show.
            startup::loadLists(s, {zy_, zh_, ck_});
            return "";
        } catch (const Error& e) {
            return e.what();
        }
    }

    test::TempFolder dir_;
    // Initialised from dir_, which is declared first and so already exists.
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
    // The interval -3 comes back as 1, and the address yields both the gateway and the account set
    // named after db=.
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
    // A key holding a quote shows that the configured key reaches the database unchanged.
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
    // Of the three staff, 李四 has 停用=1, leaving 张三 and 王五.
    ASSERT_EQ(zy_.recordCount(), 2); // disabled staff are left out
    EXPECT_EQ(zy_.fieldCount(), 3);
    EXPECT_EQ(zh_.recordCount(), 1);
    // The lists stay usable with the database closed (detached): the file can even go.
    fs::remove(folder_ + "Ledo.db");
    // The last of the two remaining staff rows is 王五, read after the file is gone.
    zy_.last();
    EXPECT_EQ(zy_.field("姓名").asString(), "王五");
}

TEST_F(StartupFolder, UnreadableDatabaseStopsTheProgram)
{
    writeSetIni("");
    Session s;
    startup::loadConfiguration(s, folder_);
    const std::string failed = "连接数据库失败，请重试！";

    // Four different failures, all reported with the one message.
    EXPECT_EQ(loadListsError(s), failed) << "missing file";

    makeDatabase("another key");
    EXPECT_EQ(loadListsError(s), failed) << "wrong key";

    std::ofstream(folder_ + "Ledo.db", std::ios::binary | std::ios::trunc) << std::string(4096, '\x07');
    EXPECT_EQ(loadListsError(s), failed) << "garbage";

    fs::remove(folder_ + "Ledo.db");
    {
        // Created with the right key but holding only one table, so opening works and the list
        // queries fail.
        db::Connection c = db::Connection::create(folder_ + "Ledo.db", s.settings.localDbPassword);
        c.exec("CREATE TABLE 职员信息 (ID INTEGER, 编号 TEXT, 姓名 TEXT, 停用 BOOLEAN)");
    }
    EXPECT_EQ(loadListsError(s), failed) << "tables missing";
}
