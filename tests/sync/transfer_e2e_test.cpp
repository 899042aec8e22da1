// Table downloads and the connection against a real vanta-gateway with the demo shop.
#include "server/gatewayreply.h"
#include "server/localfolder.h"
#include "server/serverconnection.h"
#include "sync/tabletransfer.h"
#include "session/firsttimelogin.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::server;
namespace cols = vanta::login::columns;

namespace {

// Every test in the suite shares one gateway process. Each test object gets its own LocalFolder
// and logs in afresh in SetUp, so rows downloaded in one test never show up in another test's
// local counts.
class TransferE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Started once, before any test's SetUp runs, because SetUp needs the gateway's URL and
        // account set.
        gw = new test::GatewayProcess;
        gw->init(true, 1);
        gw->start();
    }
    static void TearDownTestSuite()
    {
        // The pointer is nulled after deletion so the static does not dangle once the suite is
        // over.
        delete gw;
        gw = nullptr;
    }
    void SetUp() override
    {
        // login returns either a session id or the gateway's refusal text. When the assertion
        // fails, that refusal text is printed.
        std::string sid = client.login(gw->gatewayUrl(), {gw->accountSet(), "boss", "boss123"});
        ASSERT_FALSE(reply::isLoginRefusal(sid)) << sid;
        // The session gets its address and parameters here, before any test uses transfer, which
        // was built with references to client and session.
        session.setAddress(gw->gatewayUrl());
        session.setSessionParameters(sid);
    }
    // Adds rows to the server table 价格方案 directly in the server database.
    static void addServerSchemes(int n)
    {
        test::ServerDb server(*gw);
        // All n inserts share one transaction, so thousands of rows commit at once.
        server.exec("Begin");
        for (int i = 0; i < n; ++i)
            server.execute("INSERT INTO 价格方案 (方案名称) VALUES (?)", {"方案" + std::to_string(i)});
        server.exec("Commit");
    }

    static test::GatewayProcess* gw;
    test::LocalFolder local;
    GatewayClient client;
    PlainSessionLink session;
    // Declared after local, client and session, so those members are constructed before transfer
    // takes references to them.
    TableTransfer transfer{client, session, local.conn, local.folder.path()};
};

test::GatewayProcess* TransferE2E::gw = nullptr;

TEST_F(TransferE2E, InitialisationListDownloadsEveryTable)
{
    transfer.clearServerCopies();
    struct Item {
        const char* table;
        std::string columns, condition;
    };
    const Item batches[] = {
        {"仓库", "*", ""},          {"常用分类明细", "*", ""},          {"价格方案", "*", ""},
        {"客户分类", "*", ""},      {"客户信息", cols::Customers, " and 停用=0"},
        {"库存锁定", "*", ""},      {"门店信息", cols::Stores, ""},      {"商品分类", "*", ""},
        {"商品信息", cols::Goods, ""}, {"商品库存", cols::GoodsStock, " and 库存数量<>0"},
        {"综合库存", cols::StoreStock, " and 库存数量<>0"}, {"业务序列号", cols::Serials, " and 进出标记=0"},
        {"现金银行", "*", ""},      {"职员信息", cols::Staff, ""},
        {"权限", cols::Permissions, cols::PermissionCondition}, {"系统信息", cols::Switches, ""},
    };
    for (const Item& b : batches) {
        TransferReport r = transfer.batch(b.table, b.columns, b.condition);
        // The report line is the table name, a space, the row count and 条记录. For example, 12 rows
        // into 仓库 gives "仓库 12 条记录".
        EXPECT_EQ(r.line(), std::string(b.table) + " " + std::to_string(r.rows) + " 条记录");
        // The local table holds exactly the downloaded rows, except 仓库, which holds one row more:
        // 12 downloaded means 13 local.
        EXPECT_EQ(local.count(b.table), static_cast<std::int64_t>(r.rows) + (std::string(b.table) == "仓库" ? 1 : 0)) << b.table;
    }
    for (const char* t : {"仓库", "价格方案", "客户信息", "门店信息", "商品信息", "职员信息", "权限", "系统信息", "现金银行"})
        EXPECT_GT(local.count(t), 0) << t;
    // These statements fetch documents of the last 31 days, capped at 800 or 1000 rows and ordered
    // by ID. The detail statements join each detail row to its master by 单据编号.
    const std::pair<const char*, std::string> statements[] = {
        {"进销单据", "Select Top 800 * From 进销单据 Where DateDiff(d,单据日期,GetDate())<31 Order By ID"},
        {"进销单据明细", "Select Top 1000 D.* From 进销单据明细 D,进销单据 M Where DateDiff(d,M.单据日期,GetDate())<31 and "
                          "M.单据编号=D.单据编号 Order By D.ID"},
        {"收付款单", "Select Top 1000 * From 收付款单 Where DateDiff(d,单据日期,GetDate())<31 Order By ID"},
        {"收付款单明细", "Select Top 1000 D.* From 收付款单明细 D,收付款单 M Where DateDiff(d,M.单据日期,GetDate())<31 and "
                          "M.单据编号=D.单据编号 Order By D.ID"},
    };
    // A statement that matches no rows still stores the newest server row (see
    // StatementWithoutRowsTakesTheNewestServerRow), so each count here is at least one even
    // without recent documents.
    for (const auto& [table, select] : statements)
        EXPECT_GT(transfer.statement(table, select).rows, 0u) << table;

    // IS NOT also counts NULL, so a staff row whose 密码 is missing or holds any other value makes
    // the count non-zero.
    EXPECT_EQ(local.count("职员信息 WHERE 密码 IS NOT 'pumvaz'"), 0);
    // The store columns 管理密码 and 授权号 must be empty in the local copy, as must the goods columns
    // checked on the next line.
    EXPECT_EQ(local.count("门店信息 WHERE 管理密码 IS NOT NULL OR 授权号 IS NOT NULL"), 0);
    EXPECT_EQ(local.count("商品信息 WHERE 生产日期 IS NOT NULL OR 保质期 IS NOT NULL OR 成本价 IS NOT NULL"), 0);
    // GLOB is case-sensitive and anchored at the start, so every 单据日期 must begin with digits in
    // the form YYYY-MM-DD.
    EXPECT_EQ(local.count("进销单据 WHERE 单据日期 NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'"), 0);
}

TEST_F(TransferE2E, NewRowsTakePassesOfAThousandAndASecondRunInsertsNothing)
{
    // Brings the table up to date first, so the batches below count only the rows added
    // afterwards.
    transfer.batch("价格方案", "*");
    std::vector<std::size_t> passes;
    // Records the row count of each pass as the batch reports its progress.
    transfer.setProgress([&](const TransferProgress& p) { passes.push_back(p.passRows); });

    addServerSchemes(2500);
    // 2500 new rows arrive in passes of at most 1000: 1000, 1000, then 500.
    EXPECT_EQ(transfer.batch("价格方案", "*").line(), "价格方案 2500 条记录");
    EXPECT_EQ(passes, (std::vector<std::size_t>{1000, 1000, 500}));

    passes.clear();
    addServerSchemes(2000);
    EXPECT_EQ(transfer.batch("价格方案", "*").rows, 2000u);
    // 2000 rows fill two passes exactly, so a third pass runs and finds 0 rows before the batch
    // stops.
    EXPECT_EQ(passes, (std::vector<std::size_t>{1000, 1000, 0}));

    passes.clear();
    EXPECT_EQ(transfer.batch("价格方案", "*").rows, 0u);
    // With nothing new, a single pass of 0 rows ends the batch.
    EXPECT_EQ(passes, (std::vector<std::size_t>{0}));
}

TEST_F(TransferE2E, StatementWithoutRowsTakesTheNewestServerRow)
{
    // No document has this 单据编号, yet one row is stored: the server's row with the largest ID.
    TransferReport r = transfer.statement("进销单据", "Select * From 进销单据 Where 单据编号='没有这张单'");
    EXPECT_EQ(r.rows, 1u);
    std::string newest = client.tableQuery(session.gatewayTarget(), "Select Max(ID) From 进销单据");
    // scalar returns a variant, and std::get throws if the local ID is not held as a 64-bit
    // integer.
    EXPECT_EQ(std::to_string(std::get<std::int64_t>(local.conn.scalar("SELECT ID FROM 进销单据"))), reply::scalarValue(newest));
}

TEST_F(TransferE2E, DisconnectThenConnectSendsOneLogin)
{
    // A keep-alive worker given 20 ms is passed to both disconnect and connect, alongside the
    // session.
    KeepAliveWorker worker(session, false, std::chrono::milliseconds(20));
    EXPECT_EQ(disconnectFromServer(session, &worker), kDisconnectedMessage);
    ConnectResult r = connectToServer(client, session, {gw->accountSet(), "boss", "boss123"}, &worker);
    EXPECT_EQ(r.outcome, ConnectResult::Outcome::Connected) << r.message;
    EXPECT_TRUE(session.gatewayTarget().online());
    // The new session works for the next download.
    EXPECT_GT(transfer.batch("现金银行", "*").rows, 0u);
    // A wrong password after a working connect gives the outcome Refused and leaves the target
    // offline.
    ConnectResult refused = connectToServer(client, session, {gw->accountSet(), "boss", "wrong"}, &worker);
    EXPECT_EQ(refused.outcome, ConnectResult::Outcome::Refused);
    // The gateway's own words, without its "error:" prefix.
    EXPECT_EQ(refused.message, "用户名或密码不正确。") << refused.message;
    EXPECT_FALSE(session.gatewayTarget().online());
}

} // namespace
