// A real vanta-gateway against statements that would reach past their request: locks held for
// the cluster, other clients' sessions, dangerous functions, answers that grow without bound, and
// waiting for the write lock.
#include "base/gbk.h"
#include "rawhttp.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using vanta::test::GatewayProcess;
using vanta::test::ServerDb;
using namespace vanta::test::rawhttp;

namespace {

std::string ask(const GatewayProcess& gw, const std::string& sid, const std::string& form, const std::string& text)
{
    return vanta::gbk::toUtf8(GatewayProcess::httpGet(gw.gatewayUrl() + sid + "&" + form + "=" + GatewayProcess::escapeVariable(text)));
}

std::string batchOf(const std::vector<std::string>& statements)
{
    std::string text = "Begin Tran";
    for (const auto& s : statements)
        text += " " + s + " If @@Error>0 GoTo IsError";
    return text + " Commit Tran IsError:If @@TranCount>0 Rollback Tran";
}

bool isError(const std::string& body)
{
    return body.rfind("error:", 0) == 0;
}

class GatewayResources : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gw = new GatewayProcess;
        gw->init(true, 1);
        gw->start();
        sid = gw->login("demo", "demo123");
    }
    static void TearDownTestSuite()
    {
        delete gw;
        gw = nullptr;
    }
    static std::string query(const std::string& sql) { return ask(*gw, sid, "tablesql", sql); }
    static std::string batch(const std::vector<std::string>& statements) { return ask(*gw, sid, "singlesql", batchOf(statements)); }
    // On PostgreSQL: what the gateway's read role may do in the database itself, past the
    // gateway's own check of the statement (the owner takes the role for the statement).
    static void asReadRole(const std::function<void(ServerDb&)>& run)
    {
        if (!GatewayProcess::onPostgres())
            return;
        ServerDb db(*gw);
        const std::string role = std::get<std::string>(db.scalar("Select 值 From vanta.帐套信息 Where 名称='读取角色'"));
        db.exec("SET ROLE \"" + role + "\"");
        run(db);
        db.exec("RESET ROLE");
    }
    // Stores a value as another program would: past the gateway, and on PostgreSQL past the
    // triggers that keep what clients write readable in GBK.
    static void storeElsewhere(ServerDb& db, const std::string& sql, const vanta::db::Value& value)
    {
        if (GatewayProcess::onPostgres())
            db.exec("SET session_replication_role = replica");
        db.execute(sql, {value});
        if (GatewayProcess::onPostgres())
            db.exec("SET session_replication_role = DEFAULT");
    }
    static GatewayProcess* gw;
    static std::string sid;
};

GatewayProcess* GatewayResources::gw = nullptr;
std::string GatewayResources::sid;

TEST_F(GatewayResources, NoRequestHoldsLocksBeyondItselfAndTheNextOnesRun)
{
    // Two hundred thousand advisory locks would fill the cluster's lock table; one would stay on
    // the pooled connection.
    for (const char* sql : {"Select Count(pg_advisory_lock(g)) From generate_series(1,200000) g",
                            "Select Count(pg_advisory_xact_lock(g)) From generate_series(1,200000) g",
                            "Select pg_try_advisory_lock(1)", "Select PG_CATALOG.\"pg_advisory_lock\" (1)",
                            "Select pg_advisory_lock /* a */ (1)"})
        EXPECT_TRUE(isError(query(sql))) << sql;
    EXPECT_TRUE(isError(batch({"Update 仓库 Set 备注='锁' Where pg_try_advisory_lock(7)"})));
    EXPECT_TRUE(isError(batch({"Update 仓库 Set 备注='锁' Where ID=(Select 1 From pg_advisory_lock(7))"})));
    // The database refuses them to the gateway's roles as well.
    asReadRole([](ServerDb& db) {
        EXPECT_THROW(db.scalar("Select pg_advisory_lock(1)"), std::exception);
    });
    if (GatewayProcess::onPostgres()) {
        ServerDb db(*gw);
        EXPECT_EQ(std::get<std::int64_t>(db.scalar("Select Count(*) From pg_locks Where locktype='advisory'")), 0);
    }
    // Everything else goes on as before.
    EXPECT_EQ(query("Select Count(*) From 门店信息 Where ID<0"), "Column1\r\n0\r\n");
    EXPECT_EQ(batch({"Update 仓库 Set 备注='照常' Where ID=1"}), "0");
    EXPECT_EQ(gw->login("boss", "boss123").rfind("sid=", 0), 0u);
}

TEST_F(GatewayResources, TableQueriesCallOnlyWhatAReportNeeds)
{
    // What the client's queries and reports use still answers.
    const std::string ok = query("Select Count(*),Max(ID),Min(ID),Sum(ID),IsNull(Null,1),Len('ab'),Left('ab',1),Right('ab',1),"
                                 "Upper('a'),Round(1.25,1),Abs(-1),DateDiff(d,GetDate(),GetDate()) From 门店信息 Where 名称 Like '%店'");
    EXPECT_FALSE(isError(ok)) << ok;
    struct Case {
        const char* sql;
        const char* answerHas; // in the refusal, or nothing
    } refused[] = {
        {"Select fts3_tokenizer('simple')", "fts3_tokenizer"},
        {"Select Length(fts3_tokenizer('simple'))", "fts3_tokenizer"},
        {"Select load_extension('libc.so.6')", nullptr},
        {"Select hex(randomblob(16))", nullptr},
        {"Select pg_sleep(0)", nullptr},
        {"Select \"pg_sleep\"(0)", nullptr},
        {"Select query_to_xml('select 1',true,true,'')", nullptr},
        {"Select $$x$$", nullptr}, // PostgreSQL's quoting (an unbound parameter to SQLite: answers Null)
        {"Select U&\"\\0070g_sleep\"(0)", nullptr},
        {"Select E'\\'', pg_sleep(0), ''", nullptr},
        {"Select * From pg_stat_activity", nullptr},
        {"Select * From information_schema.tables", nullptr},
        {"Select * From sqlite_master", nullptr},
    };
    for (const Case& c : refused) {
        if (!GatewayProcess::onPostgres() && std::string(c.sql) == "Select $$x$$")
            continue;
        const std::string body = query(c.sql);
        EXPECT_TRUE(isError(body)) << c.sql << " -> " << body.substr(0, 200);
        if (c.answerHas && !GatewayProcess::onPostgres()) {
            EXPECT_NE(body.find(c.answerHas), std::string::npos) << body;
        }
    }
    // Nor may a transaction call a dangerous one; nothing of it stays.
    EXPECT_TRUE(isError(batch({"Update 仓库 Set 备注='批' Where ID=1", "Update 仓库 Set 备注=fts3_tokenizer('simple') Where ID=1"})));
    EXPECT_NE(query("Select 备注 From 仓库 Where ID=1"), "备注\r\n\"批\"\r\n");
}

TEST_F(GatewayResources, OtherSessionsStatementsAndBackendsAreOutOfReach)
{
    // Another client's query runs meanwhile, with a text worth stealing.
    const std::string other = gw->login("boss", "boss123");
    auto running = std::async(std::launch::async, [&] {
        return ask(*gw, other, "tablesql",
                   "Select Count(*) From 商品信息 A, 商品信息 B, 商品信息 C, 商品信息 D Where A.名称<>'秘密-42'");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const char* sql : {"Select query From pg_stat_activity", "Select pg_stat_get_activity(Null)",
                            "Select pg_cancel_backend(pid) From pg_stat_activity", "Select pg_terminate_backend(1)"}) {
        const std::string body = query(sql);
        EXPECT_TRUE(isError(body)) << sql << " -> " << body;
        EXPECT_EQ(body.find("秘密-42"), std::string::npos) << sql;
    }
    asReadRole([](ServerDb& db) {
        EXPECT_THROW(db.rows("Select query From pg_stat_activity"), std::exception);
        EXPECT_THROW(db.scalar("Select pg_cancel_backend(pg_backend_pid())"), std::exception);
    });
    // The other client's query ended by its own time limit or its end, never by this one.
    const std::string body = running.get();
    EXPECT_TRUE(!isError(body) || body.find("时限") != std::string::npos) << body;
}

TEST_F(GatewayResources, ACharacterGbkCannotHoldGoesOutAsAQuestionMark)
{
    // Another program stored an emoji in a goods name: the goods download must still work.
    ServerDb db(*gw);
    const auto old = db.scalar("Select 名称 From 商品信息 Where ID=1");
    storeElsewhere(db, "Update 商品信息 Set 名称=? Where ID=1", std::string("苹果\xF0\x9F\x8D\x8E汁"));
    EXPECT_EQ(query("Select 名称 From 商品信息 Where ID=1"), "名称\r\n\"苹果?汁\"\r\n");
    const std::string all = query("Select ID,名称 From 商品信息 Order By ID");
    EXPECT_FALSE(isError(all)) << all.substr(0, 200);
    storeElsewhere(db, "Update 商品信息 Set 名称=? Where ID=1", old);
    std::ifstream in(gw->dir() + "/serve.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("1 character GBK cannot encode, sent as ?"), std::string::npos);
}

TEST_F(GatewayResources, ATransactionStoringTextGbkCannotHoldIsRefusedNamingTheColumn)
{
    const std::string emoji = GatewayProcess::onPostgres() ? "chr(128512)" : "char(128512)";
    EXPECT_EQ(batch({"Update 仓库 Set 备注='之前' Where ID=2", "Update 商品信息 Set 名称=名称||" + emoji + " Where ID=1"}),
              "error:语句执行失败：商品信息.名称 含有 GBK 无法表示的字符。");
    EXPECT_NE(query("Select 备注 From 仓库 Where ID=2"), "备注\r\n\"之前\"\r\n"); // nothing of it stayed
    EXPECT_EQ(batch({"Insert InTo 仓库 (编号,名称,分店ID) Values ('E','仓'||" + emoji + ",1)"}),
              "error:语句执行失败：仓库.名称 含有 GBK 无法表示的字符。");
    // A row that already holds such text (stored by another program) still takes other changes.
    ServerDb db(*gw);
    const auto old = db.scalar("Select 名称 From 商品信息 Where ID=2");
    storeElsewhere(db, "Update 商品信息 Set 名称=? Where ID=2", std::string("梨\xF0\x9F\x8D\x90"));
    EXPECT_EQ(batch({"Update 商品信息 Set 零售价=零售价+1 Where ID=2"}), "0");
    storeElsewhere(db, "Update 商品信息 Set 名称=? Where ID=2", old);
}

} // namespace
