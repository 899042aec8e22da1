// What a run leaves in the logs: ledo's login, upload and switch to offline work in the program
// folder's VantaLedo.log, each request's form, user and outcome in the gateway's log; never a
// password, a password hash, a session id or a statement's values.
#include "base/gbk.h"
#include "localdb/connection.h"
#include "localdb/localdatabase.h"
#include "support/gatewayprocess.h"
#include "support/ledorun.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

using namespace vanta;

// Three runs of ledo against one folder: a download with the gateway up, an upload of one money
// draft, and a compact after the gateway has stopped, so the log holds the first-time, the online
// and the offline login.
TEST(RunLog, LoginUploadAndOfflineAreLoggedWithoutSecrets)
{
    test::GatewayProcess gw;
    gw.init(true);
    gw.start();
    test::TempFolder folder;
    std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", folder.file("Ledo.db"));
    // Set.ini is written in GBK with CRLF line ends and points the login page at the gateway just
    // started.
    folder.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\nVanta登陆页面地址=" + gw.loginPageUrl() + "\r\n"));
    // The password text that the checks at the end look for in both logs.
    folder.writeFile("pw.txt", "boss123\n");

    auto run = test::runLedo(folder.path(), "download");
    ASSERT_EQ(run.status, 0) << run.output;
    // Stored as the draft's 摘要 so that its absence from both logs shows that a statement's values
    // are not logged.
    const std::string marker = "摘要-日志-4711";
    {
        // The block ends the connection before ledo opens the database again.
        auto c = db::openLocalDatabase(folder.path(), VANTA_LOCAL_DB_PASSWORD);
        // The marker goes in as a bound value, the way ledo's own statements carry user data.
        c.execute("Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,客户ID,客户名称,收款金额,分店ID) Values "
                  "('SK-261215-本地-001','2026-12-15','收款单',?,1,'客户',10,1)",
                  {marker});
        // One detail line for the same 单据编号, with 金额 10 equal to the head's 收款金额, so the upload
        // counts it as one money draft.
        c.execute("Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,分店ID) Values "
                  "('SK-261215-本地-001',1,'现金',10,1)");
    }
    run = test::runLedo(folder.path(), "upload");
    ASSERT_EQ(run.status, 0) << run.output;
    // With the gateway stopped, the compact run's login finds no connection, which gives the
    // "offline work" line checked below.
    ASSERT_EQ(gw.stop(), 0);
    run = test::runLedo(folder.path(), "compact");
    ASSERT_EQ(run.status, 0) << run.output;

    const std::string log = folder.readFile("VantaLedo.log");
    // Each fragment is searched anywhere in the log, so only presence is checked, not order.
    for (const char* expected :
         {"ledo[", "start: ledo ", "login: first-time login of boss", "login: first-time download done in ",
          "download: 下载增量数据 done in ", "login: boss passed the local check", "login: online",
          "upload: 0 goods and 1 money drafts uploaded, 0 unconfirmed, in ", "login: no connection, offline work",
          "end: compact done"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;

    const std::string serverLog = gw.dir() + "/serve.log";
    std::ifstream in(serverLog);
    const std::string served((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The patterns accept any time in ms and any byte count, so only the form, user and outcome
    // are fixed.
    for (const std::regex& line :
         {std::regex("127\\.0\\.0\\.1 login user 'boss' [0-9.]+ ms ok"),
          std::regex("table query user 'boss' [0-9.]+ ms ok, [0-9]+ bytes"),
          std::regex("new number SK user 'boss' [0-9.]+ ms ok"), std::regex("transaction user 'boss' [0-9.]+ ms ok")})
        EXPECT_TRUE(std::regex_search(served, line)) << served.substr(0, 2000);

    // Session ids are 32 hex digits.
    const std::regex sessionId("[0-9a-f]{32}");
    // The same five checks run on ledo's log and on the gateway's log.
    for (const std::string* text : {&log, &served}) {
        EXPECT_EQ(text->find("boss123"), std::string::npos);
        EXPECT_EQ(text->find("argon2"), std::string::npos);
        EXPECT_EQ(text->find("sid="), std::string::npos);
        EXPECT_FALSE(std::regex_search(*text, sessionId));
        EXPECT_EQ(text->find(marker), std::string::npos);
    }
}
