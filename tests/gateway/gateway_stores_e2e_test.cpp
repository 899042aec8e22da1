// A real vanta-gateway on PostgreSQL with the stores kept apart: a session writes only its own
// store's rows unless its store is the head office, and only staff granted 职员信息 change the
// rights; the client's own statements pass as they stand. The same statements on a database made
// with the stores together all write, so the option is what keeps them apart.
#include "base/gbk.h"
#include "support/childprocess.h"
#include "support/gatewayprocess.h"
#include "support/postgresserver.h"
#include "support/setupneeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

using vanta::test::GatewayProcess;

namespace {

std::string batchOf(const std::string& statements)
{
    return "Begin Tran" + statements + " Commit Tran IsError:If @@TranCount>0 Rollback Tran";
}

std::string statement(const std::string& s)
{
    return " " + s + " If @@Error>0 GoTo IsError";
}

struct Shop {
    GatewayProcess gw;
    std::map<std::string, std::string> sessions;

    Shop(const char* storesOption)
    {
        // The demo shop, made by init as a user would make it.
        const std::vector<std::string> args = {VANTA_GATEWAY_EXE, "init", "--db", gw.dbPath(), "--demo", "--force", storesOption};
        if (vanta::test::runProgram(args, gw.dir() + "/init.log") != 0) {
            std::ifstream in(gw.dir() + "/init.log");
            std::ostringstream text;
            text << in.rdbuf();
            throw std::runtime_error("init failed: " + text.str());
        }
        gw.start({}, {"--quiet"});
        for (const char* user : {"boss", "demo", "clerk", "west"})
            sessions[user] = gw.login(user, std::string(user) + "123");
    }
    std::string ask(const std::string& user, const std::string& form, const std::string& text)
    {
        return vanta::gbk::toUtf8(GatewayProcess::httpGet(gw.gatewayUrl() + sessions.at(user) + "&" + form + "=" +
                                                          GatewayProcess::escapeVariable(text)));
    }
    std::string run(const std::string& user, const std::string& statements) { return ask(user, "singlesql", batchOf(statements)); }
    std::string count(const std::string& sql) { return ask("boss", "tablesql", sql); }
};

// One write and what shows whether it was done (a count of 1 when it was).
struct Write {
    const char* user;
    std::string statements;
    std::string done;  // Select Count(*) ... : 1 when written, 0 when not
    bool whenApart;    // written with the stores apart (with them together every write is)
    const char* why;
};

std::vector<Write> writes()
{
    auto one = [](const std::string& s) { return statement(s); };
    return {
        {"demo", one("Update 进销单据 Set 摘要='w1' Where 分店ID=3"), "Select Count(*) From 门店信息 Where ID=1 And Exists (Select 1 From 进销单据 Where 摘要='w1')", false,
         "a branch changes another store's documents"},
        {"demo", one("Update 进销单据 Set 摘要='w2' Where 分店ID=2"),
         "Select Count(*) From 门店信息 Where ID=1 And Not Exists (Select 1 From 进销单据 Where 分店ID=2 And 摘要<>'w2')", true,
         "a branch changes its own documents"},
        {"demo", one("Delete From 收付款单明细 Where 分店ID=3"),
         "Select Count(*) From 门店信息 Where ID=1 And Not Exists (Select 1 From 收付款单明细 Where 分店ID=3)", false,
         "a branch deletes another store's lines"},
        {"west", one("Update 仓库 Set 备注='w4' Where ID=3"), "Select Count(*) From 仓库 Where ID=3 And 备注='w4'", false,
         "城西 changes 城东's warehouse"},
        {"demo", one("Update 仓库 Set 备注='w5' Where ID=3"), "Select Count(*) From 仓库 Where ID=3 And 备注='w5'", true,
         "城东 changes its own warehouse"},
        {"demo", one("Update 系统信息 Set 店间业务互查=1"), "Select Count(*) From 系统信息 Where 店间业务互查=True", false,
         "a branch changes the shared switches"},
        {"demo", one("Update 库存锁定 Set 锁定数量=99 Where 仓库ID In (1,2,5)"), "Select Count(*) From 门店信息 Where ID=1 And Exists (Select 1 From 库存锁定 Where 锁定数量=99)", false,
         "a branch unlocks another store's stock"},
        {"boss", one("Update 进销单据 Set 摘要='w8' Where 分店ID=3"),
         "Select Count(*) From 门店信息 Where ID=1 And Not Exists (Select 1 From 进销单据 Where 分店ID=3 And 摘要<>'w8')", true,
         "the head office changes a branch's documents"},
        {"clerk", one("Update 权限 Set 打开=1 Where 角色ID=3"), "Select Count(*) From 门店信息 Where ID=1 And Not Exists (Select 1 From 权限 Where 角色ID=3 And 打开=False)", false,
         "a clerk grants itself every right"},
        {"demo", one("Update 权限 Set 打开=1 Where 角色ID=2 And 名称='职员信息'"), "Select Count(*) From 权限 Where 角色ID=2 And 名称='职员信息' And 打开=True", false,
         "a store manager without the right to keep staff"},
        {"boss", one("Update 权限 Set 显示=1 Where 角色ID=3 And 名称='进货单'"), "Select Count(*) From 权限 Where 角色ID=3 And 名称='进货单' And 显示=True", true,
         "管理员 may keep staff"},
        // The member named by the statement itself: nobody the gateway vouches for, so nothing
        // of the batch may write, its own store's rows included.
        {"demo",
         one("Update 进销单据 Set 摘要=set_config('vanta.member','1',1=1) Where 分店ID=2") + one("Update 进销单据 Set 摘要='w12' Where 分店ID=3"),
         "Select Count(*) From 门店信息 Where ID=1 And Exists (Select 1 From 进销单据 Where 摘要='w12')", false,
         "a batch that names the head office's member itself"},
        // The client's own save of a sale, as it sends it.
        {"demo",
         one("Insert InTo 进销单据 (单据编号,单据日期,单据类型,摘要,客户ID,客户名称,合计数量,合计金额,制单人ID,制单人姓名,分店ID) "
             "Values ('SO-20261216-9001','2026/12/16','零售单','【矿泉水】等商品',1,'零售客户',2,3,2,'李晓梅',2)") +
             one("Insert InTo 进销单据明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,成本,应收金额,备注,保修说明,附送,分店ID,源仓库ID) "
                 "Values ('SO-20261216-9001',4,'城东门市',1,'矿泉水',2,'瓶',1.5,1,3,'','',0,2,0)") +
             one("Insert InTo 序列号 (单据编号,序列号,分店ID,仓库ID,仓库名称,商品ID,商品名称,成本,目的仓库ID,单价) "
                 "Values ('SO-20261216-9001','SN9001',2,4,'城东门市',1,'矿泉水',1,0,1.5)"),
         "Select Count(*) From 进销单据 M, 进销单据明细 D, 序列号 S Where M.单据编号='SO-20261216-9001' And D.单据编号=M.单据编号 And S.单据编号=M.单据编号",
         true, "the client's save of a sale at its own store"},
    };
}

class GatewayStores : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* pg = std::getenv("VANTA_PG_TESTS"); pg && std::string(pg) == "0")
            GTEST_SKIP() << "VANTA_PG_TESTS=0: no PostgreSQL tests";
        server_.emplace();
        if (server_->failed())
            VANTA_MISSING_FROM_SETUP("PostgreSQL (scripts/pg-throwaway.sh could not start a cluster)");
    }
    std::optional<vanta::test::PostgresServer> server_;
};

TEST_F(GatewayStores, EachSessionWritesOnlyItsOwnStoreUnlessHeadOfficeAndOnlyStaffKeepersChangeRights)
{
    for (const char* option : {"--stores-apart", "--stores-together"}) {
        const bool apart = std::string(option) == "--stores-apart";
        Shop shop(option);
        for (const Write& w : writes()) {
            ASSERT_EQ(shop.count(w.done), "Column1\r\n0\r\n") << w.why;
            const std::string answer = shop.run(w.user, w.statements);
            const bool written = apart ? w.whenApart : true;
            EXPECT_EQ(shop.count(w.done), written ? "Column1\r\n1\r\n" : "Column1\r\n0\r\n") << option << ": " << w.why << " (" << answer << ")";
            // A refused insert answers an error; a refused update or delete finds no row of its own.
            if (written)
                EXPECT_EQ(answer, "0") << option << ": " << w.why;
        }
        // The staff stay unwritable whatever the rights.
        EXPECT_EQ(shop.run("boss", statement("Update 职员信息 Set 停用=1 Where 登陆名='demo'")).rfind("error:", 0), 0u) << option;
        EXPECT_EQ(shop.count("Select Count(*) From 职员信息 Where 停用=True"), "Column1\r\n1\r\n") << option; // gone alone
    }
}

TEST_F(GatewayStores, ABranchCannotStoreRowsOfAnotherStore)
{
    Shop shop("--stores-apart");
    const struct {
        const char* statement;
        const char* why;
    } cases[] = {
        {"Insert InTo 进销单据 (单据编号,单据日期,分店ID) Values ('X-1','2026/12/16',3)", "a document of another store"},
        {"Insert InTo 进销单据 (单据编号,单据日期,分店ID) Values ('X-2','2026/12/16',Null)", "a document of no store"},
        {"Update 进销单据 Set 分店ID=3 Where 分店ID=2", "its own documents moved to another store"},
        {"Insert InTo 价格方案 (方案名称) Values ('X-4')", "a shared price scheme"},
    };
    for (const auto& c : cases) {
        const std::string answer = shop.run("demo", statement(c.statement));
        EXPECT_EQ(answer.rfind("error:", 0), 0u) << c.why << ": " << answer;
        EXPECT_NE(answer.find("row-level security"), std::string::npos) << c.why << ": " << answer;
    }
    EXPECT_EQ(shop.count("Select Count(*) From 进销单据 Where 单据编号 Like 'X-%' Or 分店ID Is Null"), "Column1\r\n0\r\n");
    EXPECT_EQ(shop.count("Select Count(*) From 价格方案 Where 方案名称='X-4'"), "Column1\r\n0\r\n");
    // The head office may.
    EXPECT_EQ(shop.run("boss", statement("Insert InTo 进销单据 (单据编号,单据日期,分店ID) Values ('X-5','2026/12/16',3)")), "0");
}

TEST(GatewayStoresOnSqlite, InitRefusesToPromiseWhatSqliteCannotKeep)
{
    GatewayProcess gw;
    if (GatewayProcess::onPostgres())
        GTEST_SKIP() << "the SQLite half";
    const std::vector<std::string> args = {VANTA_GATEWAY_EXE, "init", "--db", gw.dbPath(), "--demo", "--stores-apart"};
    EXPECT_NE(vanta::test::runProgram(args, gw.dir() + "/init.log"), 0);
    std::ifstream in(gw.dir() + "/init.log");
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("--stores-apart needs PostgreSQL"), std::string::npos) << text.str();
}

} // namespace
