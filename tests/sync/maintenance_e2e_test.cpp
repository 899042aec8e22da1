// The maintenance commands and the `ledo` tool against a real vanta-gateway with the demo shop.
#include "program/startup.h"
#include "base/error.h"
#include "base/gbk.h"
#include "localdb/localdatabase.h"
#include "sync/maintenance.h"
#include "session/maintenancesession.h"
#include "server/gatewayreply.h"
#include "session/sessiongatewaylink.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using namespace vanta;
using namespace vanta::maintenance;

namespace {

// One gateway process serves every test in the suite: it is started once in SetUpTestSuite and
// deleted in TearDownTestSuite. Each test gets its own folder, session and client.
class MaintenanceE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gw = new test::GatewayProcess;
        gw->init(true, 1);
        gw->start();
    }
    static void TearDownTestSuite()
    {
        delete gw;
        gw = nullptr;
    }
    // A program folder with the blank Ledo.db and a Set.ini pointing at the gateway.
    void SetUp() override
    {
        std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", folder.file("Ledo.db"));
        // Set.ini holds only the login page address, written as GBK like a shipped file.
        folder.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\nVanta登陆页面地址=" + gw->loginPageUrl() + "\r\n"));
        // The password files end with a newline, the way the ledo tool's --password-file reads
        // them in the tests below.
        folder.writeFile("pw.txt", "boss123\n");
        folder.writeFile("bad.txt", "wrong\n");
    }
    // Logs the session in as boss the way a local login does once the staff are there.
    void onlineSession()
    {
        startup::loadConfiguration(session, folder.path());
        // Logs in against the real gateway; a refusal text instead of a session id stops the
        // helper.
        const std::string sid = client.login(session.gatewayAddress(), {session.accountSetName, "boss", "boss123"});
        ASSERT_FALSE(server::reply::isLoginRefusal(sid)) << sid;
        session.setSessionParameters(sid);
        session.loginName = "boss";
        session.setPassword("boss123");
        session.roleString = "1";
    }
    // Each call opens a new connection to the folder's encrypted local database.
    db::Connection local() { return db::openLocalDatabase(folder.path(), VANTA_LOCAL_DB_PASSWORD); }
    static std::int64_t count(db::Connection& c, const std::string& sql)
    {
        // std::get throws bad_variant_access when the result is not an integer, e.g. NULL.
        return std::get<std::int64_t>(c.scalar(sql));
    }
    static std::int64_t serverCount(const std::string& sql)
    {
        return std::get<std::int64_t>(test::ServerDb(*gw).scalar(sql));
    }
    // Runs the built ledo on the folder; returns its exit status, output in out.
    int ledo(const std::string& args, std::string& out)
    {
        // Standard error is merged into standard output, so out holds both, in the order ledo
        // writes them.
        const std::string cmd = std::string(VANTA_BINARY_DIR) + "/src/ledo --dir " + folder.path() + " " + args + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        out.clear();
        char buf[4096];
        // Reads in 4096-byte chunks until fread returns 0 at end of output.
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        const int status = ::pclose(p);
        // A ledo killed by a signal gives -1 instead of an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static test::GatewayProcess* gw;
    test::TempFolder folder;
    Session session;
    server::GatewayClient client;
    // session is declared before link, so it is already built when link is constructed from it.
    server::SessionGatewayLink link{session};
};

test::GatewayProcess* MaintenanceE2E::gw = nullptr;

} // namespace

TEST_F(MaintenanceE2E, InitialisationKeepsDraftsTemplatesLocalNumbersAndShiftsAndLeavesACompactedEncryptedFile)
{
    onlineSession();
    std::int64_t templates = 0;
    {
        auto c = local();
        // The template rows counted here must survive initialisation unchanged.
        templates = count(c, "Select Count(*) From YWD") + count(c, "Select Count(*) From CWD");
        c.execute("Insert InTo 进销草稿 (单据编号) Values ('SO-本地-1')");
        c.execute("Insert InTo 收付草稿明细 (单据编号) Values ('SK-本地-1')");
        // This computer's own: the local numbers already printed today, and the closed shifts.
        c.execute("Insert InTo 本地编号 (前缀,计数) Values ('SO-261216-本地-',7)");
        // 应有现金=12.5 makes this shift row recognisable after initialisation.
        c.execute("Insert InTo 交班记录 (收银台,职员ID,结束时间,应有现金) Values ('till',1,'2026-12-16 18:00:00',12.5)");
    }
    const std::string text = initialiseLocalData(sessionEnvironment(session, client, link));
    EXPECT_EQ(text.rfind("本地数据初始化成功。\n\n仓库 ", 0), 0u) << text;

    // temp.db gone, a wrong key refused and a free list of 0 show that the rebuilt file replaced
    // the old one, is encrypted and is compacted.
    EXPECT_FALSE(std::filesystem::exists(folder.file("temp.db")));
    EXPECT_THROW(db::openLocalDatabase(folder.path(), "not the key"), Error);
    auto c = local();
    EXPECT_EQ(count(c, "PRAGMA freelist_count"), 0);
    EXPECT_EQ(count(c, "Select Count(*) From YWD") + count(c, "Select Count(*) From CWD"), templates);
    EXPECT_EQ(count(c, "Select Count(*) From 进销草稿"), 1);
    EXPECT_EQ(count(c, "Select Count(*) From 收付草稿明细"), 1);
    EXPECT_EQ(count(c, "Select 计数 From 本地编号 Where 前缀='SO-261216-本地-'"), 7);
    EXPECT_EQ(count(c, "Select Count(*) From 交班记录 Where 应有现金=12.5"), 1);
    EXPECT_EQ(count(c, "Select Count(*) From 仓库 Where ID=0 And 名称='所有仓库'"), 1);
    // The extra local row is warehouse 0, 所有仓库, checked just above.
    EXPECT_EQ(count(c, "Select Count(*) From 仓库"), 1 + serverCount("Select Count(*) From 仓库"));
    // The boss's password is stored locally as an argon2id hash after the download.
    EXPECT_NE(count(c, "Select Count(*) From 职员信息 Where 登陆名='boss' And 密码 Like '$argon2id$%'"), 0);
}

TEST_F(MaintenanceE2E, StockSynchronisationKeepsOnlyNonZeroStock)
{
    onlineSession();
    {
        auto c = local();
        // A zero-stock row is planted so that the check below shows synchronisation drops it.
        c.execute("Insert InTo 商品库存 (ID,商品ID,库存数量) Values (999999,1,0)");
    }
    const std::string text = synchroniseStock(sessionEnvironment(session, client, link));
    EXPECT_EQ(text.rfind("本地商品库存同步成功。\n库存锁定 ", 0), 0u) << text;
    auto c = local();
    EXPECT_EQ(count(c, "Select Count(*) From 库存锁定"), serverCount("Select Count(*) From 库存锁定"));
    // The local count must equal the server's count of rows whose stock is not zero.
    EXPECT_EQ(count(c, "Select Count(*) From 商品库存"), serverCount("Select Count(*) From 商品库存 Where 库存数量<>0"));
    EXPECT_EQ(count(c, "Select Count(*) From 商品库存 Where 库存数量=0"), 0);
    EXPECT_GT(count(c, "Select Count(*) From 商品库存"), 0);
}

TEST_F(MaintenanceE2E, LedoDownloadsUploadsAndRefusesAWrongPassword)
{
    std::string out;
    // A fresh Ledo.db: the first-time login downloads everything, then the incremental download.
    ASSERT_EQ(ledo("--user boss --password-file " + folder.file("pw.txt") + " download", out), 0) << out;
    // The incremental run after the first-time download finds no new warehouse rows.
    EXPECT_NE(out.find("服务器最新增量数据已经下载到本地。\n\n仓库 0 条记录\n"), std::string::npos) << out;

    // Two drafts saved offline go up, each in its own transaction, and only once.
    {
        auto c = local();
        c.execute("Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,客户ID,客户名称,收款金额,分店ID) Values "
                  "('SK-本地-1','2026-12-15','收款单','O''Brien',1,'客户',10,1)");
        c.execute("Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,分店ID) Values ('SK-本地-1',1,'现金',10,1)");
    }
    const auto before = serverCount("Select Count(*) From 收付款单");
    ASSERT_EQ(ledo("--user boss --password-file " + folder.file("pw.txt") + " upload", out), 0) << out;
    EXPECT_NE(out.find("\n成功上传 0 条进销单据到服务器。\n成功上传 1 条收付款单到服务器。"), std::string::npos) << out;
    EXPECT_EQ(serverCount("Select Count(*) From 收付款单"), before + 1);
    EXPECT_EQ(serverCount("Select Count(*) From 收付款单 Where 摘要='O''Brien'"), 1);
    // A second upload sends nothing, so a draft that has gone up once is not sent again.
    ASSERT_EQ(ledo("--user boss --password-file " + folder.file("pw.txt") + " upload", out), 0) << out;
    EXPECT_NE(out.find("成功上传 0 条收付款单到服务器。"), std::string::npos) << out;

    EXPECT_NE(ledo("--user boss --password-file " + folder.file("bad.txt") + " upload", out), 0);
    EXPECT_NE(out.find("您输入的密码不正确。请重新输入。"), std::string::npos) << out;

    // Clearing the drafts: refused while one is not on the server, unless asked for by name.
    local().execute("Insert InTo 进销草稿 (单据编号) Values ('SO-本地-9')");
    local().execute("Insert InTo 本地编号 (前缀,计数) Values ('SO-261216-本地-',7)");
    local().execute("Insert InTo 交班记录 (收银台,职员ID,结束时间) Values ('till',1,'2026-12-16 18:00:00')");
    // Exit status 1 with one draft not yet on the server; nothing is cleared.
    EXPECT_EQ(ledo("--user boss --password-file " + folder.file("pw.txt") + " clear-drafts", out), 1);
    EXPECT_NE(out.find("本地还有 1 张单据没有上传到服务器"), std::string::npos) << out;
    EXPECT_EQ(std::get<std::int64_t>(local().scalar("Select Count(*) From 进销草稿")), 1);
    ASSERT_EQ(ledo("--user boss --password-file " + folder.file("pw.txt") + " --discard-unsent clear-drafts", out), 0)
        << out;
    EXPECT_NE(out.find("本地单据已清空。"), std::string::npos) << out;
    EXPECT_EQ(std::get<std::int64_t>(local().scalar("Select Count(*) From 进销草稿")), 0);
    EXPECT_EQ(std::get<std::int64_t>(local().scalar("Select Count(*) From 收付草稿")), 0);
    // What the clearing kept: the counters (the cleared draft's number is not made again) and the shifts.
    EXPECT_EQ(std::get<std::int64_t>(local().scalar("Select 计数 From 本地编号 Where 前缀='SO-261216-本地-'")), 7);
    // The cleared draft 'SO-本地-9' leaves counter 9 for prefix 'SO-本地-', so number 9 is not made
    // again.
    EXPECT_EQ(std::get<std::int64_t>(local().scalar("Select 计数 From 本地编号 Where 前缀='SO-本地-'")), 9);
    // The one shift inserted above is kept by the clearing.
    EXPECT_EQ(std::get<std::int64_t>(local().scalar("Select Count(*) From 交班记录")), 1);
}
