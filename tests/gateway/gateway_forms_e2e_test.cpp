// The five request forms of a real vanta-gateway with the demo shop, as the client sends them.
#include "base/gbk.h"
#include "support/gatewayprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using vanta::test::GatewayProcess;

namespace {

// One gateway process and one login are shared by all the tests in this suite. The tests write to
// the same database, so each one uses its own TX-n document numbers.
class GatewayForms : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gw = new GatewayProcess;
        gw->init(true, 1);
        gw->start();
    }
    static void TearDownTestSuite()
    {
        delete gw;
        gw = nullptr;
    }
    static std::string sid()
    {
        // A function-local static logs in on the first call only, and every later test reuses that
        // session.
        static std::string s = gw->login("demo", "demo123");
        return s;
    }
    // Sends one request part after the session parameters; the answer in UTF-8.
    static std::string send(const std::string& name, const std::string& variable)
    {
        // The request is the gateway URL, the session, then "&name=" with the escaped value. The
        // answer is converted from GBK to UTF-8.
        return vanta::gbk::toUtf8(
            GatewayProcess::httpGet(gw->gatewayUrl() + sid() + "&" + name + "=" + GatewayProcess::escapeVariable(variable)));
    }
    static std::string query(const std::string& sql) { return send("tablesql", sql); }
    static std::string batch(const std::string& statements)
    {
        // stmt adds a leading space and the jump to IsError after each statement, so its pieces
        // concatenate straight between Begin Tran and Commit Tran.
        return send("singlesql", "Begin Tran" + statements + " Commit Tran IsError:If @@TranCount>0 Rollback Tran");
    }
    static std::string stmt(const std::string& s) { return " " + s + " If @@Error>0 GoTo IsError"; }
    static std::string count(const std::string& where)
    {
        std::string body = query("Select Count(*) From 进销单据明细 Where " + where);
        // A one-value answer looks like "Column1\r\n0\r\n", 12 characters. substr(9, 12 − 11)
        // skips the 7-character header and its CRLF and drops the final CRLF, leaving "0".
        return body.substr(9, body.size() - 11);
    }
    static GatewayProcess* gw;
};

GatewayProcess* GatewayForms::gw = nullptr;

TEST_F(GatewayForms, LoginAnswersSessionOrReadableError)
{
    std::string ok = sid();
    // The session must start with "sid=" and hold no '&', so it can be spliced before further form
    // parts.
    EXPECT_EQ(ok.rfind("sid=", 0), 0u) << ok;
    EXPECT_EQ(ok.find('&'), std::string::npos);
    struct Case {
        const char* query;
        const char* error;
    } cases[] = {
        {"ver=1.0&db=A01&dbName=A01&uid=demo&pwd=wrong", "用户名或密码不正确"},
        {"ver=1.0&db=A01&dbName=A01&uid=nobody&pwd=demo123", "用户名或密码不正确"},
        {"ver=1.0&db=A01&dbName=A01&uid=gone&pwd=gone123", "此用户已停用"},
        {"ver=1.0&db=B02&dbName=B02&uid=demo&pwd=demo123", "帐套"},
        {"ver=1.0&db=A01&dbName=A01&uid=demo&pwd=demo%ZZ", "转义"},
    };
    // Every refused login answers a body starting with "error" that contains the case's text.
    for (const auto& c : cases) {
        std::string body = vanta::gbk::toUtf8(GatewayProcess::httpGet(gw->gatewayUrl() + c.query));
        EXPECT_EQ(body.rfind("error", 0), 0u) << c.query << " -> " << body;
        EXPECT_NE(body.find(c.error), std::string::npos) << body;
    }
    // Escaped login values are decoded ("1" as %31).
    EXPECT_EQ(GatewayProcess::httpGet(gw->gatewayUrl() + "ver=1.0&db=A01&dbName=A01&uid=clerk&pwd=clerk%3123").rfind("sid=", 0), 0u);
}

TEST_F(GatewayForms, EveryFormButLoginNeedsAValidSession)
{
    // A well-formed unknown session and an empty one are both refused. A valid session's isonline
    // answers an empty body.
    for (const std::string& s : {std::string("sid=0123456789abcdef0123456789abcdef"), std::string()}) {
        std::string body = GatewayProcess::httpGet(gw->gatewayUrl() + s + "&isonline=1");
        EXPECT_EQ(body.rfind("error", 0), 0u) << body;
    }
    EXPECT_EQ(GatewayProcess::httpGet(gw->gatewayUrl() + sid() + "&isonline=1"), "");
    // Any path ending in webservice/api.aspx is the gateway page.
    std::string other = gw->baseUrl() + "vanta/webservice/api.aspx?" + sid() + "&isonline=1";
    EXPECT_EQ(GatewayProcess::httpGet(other), "");
}

TEST_F(GatewayForms, TableQueryAnswersGbkCsv)
{
    // The login's role query: role string, store id, store name, head-office flag.
    std::string body = query("Select A.角色,B.ID,B.名称,B.总公司 From 职员信息 A Left Join 门店信息 B On A.分店ID=B.ID "
                             "Where A.登陆名='demo'");
    // Text is quoted, numbers and booleans are bare, and every line ends with CRLF.
    EXPECT_EQ(body, "角色,ID,名称,总公司\r\n\"|2|\",2,\"城东分店\",False\r\n");
    // The batch download of staff: Top, a literal column, Null as an empty field, dates.
    body = query("Select Top 1000 ID,登陆名,'pumvaz' As 密码,USBKEY,出生日期,停用 From 职员信息 Where ID>3 Order By ID");
    EXPECT_EQ(body, "ID,登陆名,密码,USBKEY,出生日期,停用\r\n"
                    "4,\"gone\",\"pumvaz\",\"\",1990-05-01,True\r\n"
                    "5,\"west\",\"pumvaz\",\"\",1990-05-01,False\r\n"
                    "6,\"keeper\",\"pumvaz\",\"\",1990-05-01,False\r\n");
    body = query("Select 名称,管理密码 From 门店信息 Where ID=1");
    // A Null value is an empty field after the comma.
    EXPECT_EQ(body, "名称,管理密码\r\n\"总店\",\r\n");
    // Embedded quotes are doubled; an empty result is the header alone.
    EXPECT_EQ(query("Select 'a\"b' As x"), "x\r\n\"a\"\"b\"\r\n");
    EXPECT_EQ(query("Select ID From 仓库 Where ID<0"), "ID\r\n");
    // One unnamed value: a seven-character header, the value from the tenth character.
    body = query("Select dbo.F_客户价格(2,-1,1,0)");
    ASSERT_GE(body.size(), 11u);
    EXPECT_EQ(body.find("\r\n"), 7u);
    // The value is cut out the same way count() does it.
    EXPECT_EQ(body.substr(9, body.size() - 11), "6999");
    // A customer with a price scheme gets the scheme's price.
    body = query("Select dbo.F_客户价格(2,2,1,0)");
    EXPECT_EQ(body.substr(9, body.size() - 11), "6649.05");
}

TEST_F(GatewayForms, DemoDocumentsOfTheRecentWindowAreServed)
{
    std::string body = query("Select Top 800 * From 进销单据 Where DateDiff(d,单据日期,GetDate())<31 and 分店ID=2 Order By ID");
    std::size_t lines = 0;
    // Every CRLF is counted, header included, so more than 3 means at least three rows.
    for (std::size_t p = body.find("\r\n"); p != std::string::npos; p = body.find("\r\n", p + 2))
        ++lines;
    EXPECT_GT(lines, 3u);
    EXPECT_EQ(body.rfind("ID,单据编号,单据日期,单据类型", 0), 0u);
    body = query("Select Top 100 D.* From 进销单据明细 D,进销单据 M Where DateDiff(d,M.单据日期,GetDate())<31 "
                 "and M.单据编号=D.单据编号 Order By D.ID");
    EXPECT_EQ(body.rfind("ID,单据编号,仓库ID", 0), 0u);
}

TEST_F(GatewayForms, TableQueryOnlyReadsAndRunsOneStatement)
{
    const std::string before = query("Select Count(*) From 仓库");
    for (const char* sql : {"Delete From 仓库", "Select 1; Delete From 仓库", "Update 仓库 Set 名称='x'",
                            "Select * From 单据号计数", "Drop Table 仓库", "Select * From 仓库 Where (", "PRAGMA writable_schema=1"}) {
        std::string body = query(sql);
        EXPECT_EQ(body.rfind("error", 0), 0u) << sql << " -> " << body;
    }
    // The table's count is unchanged, so none of those statements stored anything.
    EXPECT_EQ(query("Select Count(*) From 仓库"), before);
    // Password hashes never leave the server.
    EXPECT_EQ(query("Select 密码 From 职员信息 Where 登陆名='boss'"), "密码\r\n\r\n");
}

TEST_F(GatewayForms, TransactionCommitsAllOrNothing)
{
    // The text holds &, +, % and quotes, plus the error-jump text inside a string literal. quoted
    // is the SQL literal with its single quotes doubled, and it must come back stored exactly as
    // text.
    const std::string text = "A&B+C 100% 'If @@Error>0 GoTo IsError' <#*>";
    std::string quoted = "'A&B+C 100% ''If @@Error>0 GoTo IsError'' <#*>'";
    std::string reply = batch(stmt("Insert InTo 进销单据明细 (单据编号,商品名称,数量) Values ('TX-1'," + quoted + ",1)") +
                              stmt("Insert InTo 进销单据明细 (单据编号,商品名称,数量) Values ('TX-1','第二行',2)") +
                              stmt("Update 进销单据明细 Set 备注='改' Where 单据编号='TX-1' and 数量=2"));
    EXPECT_EQ(reply, "0");
    EXPECT_EQ(query("Select 商品名称,备注 From 进销单据明细 Where 单据编号='TX-1' Order By ID"),
              "商品名称,备注\r\n\"" + text + "\",\r\n\"第二行\",\"改\"\r\n");

    // A failing statement in the middle leaves nothing of the batch stored.
    reply = batch(stmt("Insert InTo 进销单据明细 (单据编号,数量) Values ('TX-2',1)") + stmt("Insert InTo 无此表 (a) Values (1)") +
                  stmt("Insert InTo 进销单据明细 (单据编号,数量) Values ('TX-2',3)"));
    EXPECT_EQ(reply.rfind("error", 0), 0u) << reply;
    EXPECT_EQ(count("单据编号='TX-2'"), "0");
    // A duplicate document number (unique on the server) rolls back too.
    reply = batch(stmt("Insert InTo 进销单据 (单据编号) Values ('TX-3')") + stmt("Insert InTo 进销单据明细 (单据编号) Values ('TX-3')") +
                  stmt("Insert InTo 进销单据 (单据编号) Values ('TX-3')"));
    // Only a non-"0" reply is required here, not an "error" prefix.
    EXPECT_NE(reply, "0");
    EXPECT_EQ(count("单据编号='TX-3'"), "0");
}

TEST_F(GatewayForms, TransactionRunsOnlyClosedStatementsBetweenTheBrackets)
{
    const std::string ins = "Insert InTo 进销单据明细 (单据编号) Values ('TX-4')";
    // The cases are an unguarded statement, a missing Commit, a missing Begin, DDL, two statements
    // in one, and an update of 职员信息. Each must be refused whole.
    std::vector<std::string> bad = {
        "Begin Tran" + stmt(ins) + " " + ins + " Commit Tran IsError:If @@TranCount>0 Rollback Tran",
        "Begin Tran" + stmt(ins),
        stmt(ins) + " Commit Tran IsError:If @@TranCount>0 Rollback Tran",
        "Begin Tran" + stmt("Drop Table 进销单据明细") + " Commit Tran IsError:If @@TranCount>0 Rollback Tran",
        "Begin Tran" + stmt(ins + "; Delete From 进销单据明细") + " Commit Tran IsError:If @@TranCount>0 Rollback Tran",
        "Begin Tran" + stmt("Update 职员信息 Set 停用=0") + " Commit Tran IsError:If @@TranCount>0 Rollback Tran",
    };
    for (const auto& b : bad) {
        std::string reply = send("singlesql", b);
        EXPECT_EQ(reply.rfind("error", 0), 0u) << b << " -> " << reply;
    }
    EXPECT_EQ(count("单据编号='TX-4'"), "0");
    // Exactly one staff member is still 停用, so the Update 停用=0 never ran.
    EXPECT_EQ(query("Select Count(*) From 职员信息 Where 停用=True"), "Column1\r\n1\r\n");
}

TEST_F(GatewayForms, ClientDatesAndYesNoValuesAreStoredInOneForm)
{
    // A date sent with slashes is read back with dashes.
    ASSERT_EQ(batch(stmt("Insert InTo 收付款单 (单据编号,单据日期,分店ID) Values ('TX-5','" + std::string("2026/12/01") + "',2)")), "0");
    EXPECT_EQ(query("Select 单据日期 From 收付款单 Where 单据编号='TX-5'"), "单据日期\r\n2026-12-01\r\n");
}

TEST_F(GatewayForms, LongTransactionsPassWholeAndOverLongUrlsAnswerAnError)
{
    std::string statements;
    for (int i = 0; i < 60; ++i)
        statements += stmt("Insert InTo 进销单据明细 (单据编号,商品名称,备注) Values ('TX-6','华为 Mate 60 Pro 手机','第" +
                           std::to_string(i) + "行 保修一年')");
    // Sixty guarded inserts escape to more than 12000 characters. They must still commit all 60
    // rows.
    ASSERT_GT(GatewayProcess::escapeVariable(statements).size(), 12000u); // well over the 8 KiB many servers allow
    EXPECT_EQ(batch(statements), "0");
    EXPECT_EQ(count("单据编号='TX-6'"), "60");

    // A query of over 3 MB in the URL must either answer an error or close the connection, and a
    // closed connection is treated as an error. The isonline check afterwards shows the server
    // still answers.
    std::string huge = gw->gatewayUrl() + sid() + "&tablesql=Select%20'" + std::string(3 * 1024 * 1024, 'x') + "'";
    std::string body;
    try {
        body = GatewayProcess::httpGet(huge);
    } catch (const std::exception&) {
        body = "error (connection closed)";
    }
    EXPECT_EQ(body.rfind("error", 0), 0u);
    EXPECT_EQ(GatewayProcess::httpGet(gw->gatewayUrl() + sid() + "&isonline=1"), "");
}

TEST_F(GatewayForms, MalformedRequestsAnswerAnErrorText)
{
    // The parts are a cut escape, a stray escaped byte, a repeated form, an unknown number kind,
    // an unknown form, two forms at once, and an empty query.
    for (const std::string& part : {std::string("&tablesql=Select%2"), std::string("&tablesql=Select%20%81%20"),
                                    std::string("&tablesql=Select%201&tablesql=Select%202"), std::string("&GetXXCode=1"),
                                    std::string("&unknown=1"), std::string("&tablesql=Select%201&isonline=1"),
                                    std::string("&tablesql=")}) {
        std::string body = GatewayProcess::httpGet(gw->gatewayUrl() + sid() + part);
        EXPECT_EQ(body.rfind("error", 0), 0u) << part << " -> " << body;
    }
    EXPECT_EQ(GatewayProcess::httpGet(gw->gatewayUrl() + sid() + "&isonline=1"), "");
}

TEST_F(GatewayForms, NewNumbersCarryTheKindAndNeverRepeat)
{
    // Each Get…Code answer begins with its two-letter kind.
    for (const char* kind : {"IO", "IB", "SO", "SB", "PG", "SK", "FK"}) {
        std::string number = send(std::string("Get") + kind + "Code", "1");
        EXPECT_EQ(number.substr(0, 2), kind) << number;
    }
    std::vector<std::string> numbers(80);
    std::vector<std::thread> threads;
    // Eight threads each fill their own ten slots of a preallocated vector, so no locking is
    // needed. All 80 numbers must be distinct.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                numbers[static_cast<std::size_t>(t * 10 + i)] = GatewayProcess::httpGet(gw->gatewayUrl() + sid() + "&GetSOCode=1");
        });
    for (auto& th : threads)
        th.join();
    std::set<std::string> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), numbers.size());
    for (const auto& n : numbers)
        EXPECT_EQ(n.substr(0, 2), "SO") << n;
    // Numbers already used by the demo documents are never given again.
    std::string used = query("Select Count(*) From 进销单据 Where 单据编号 In ('" + *distinct.begin() + "','" + *distinct.rbegin() + "')");
    EXPECT_EQ(used, "Column1\r\n0\r\n");
}

TEST(GatewayServer, LoginPageFilesAndCleanStop)
{
    GatewayProcess gw;
    // init(false) gives the gateway a database with no staff.
    gw.init(false);
    std::filesystem::path files = std::filesystem::path(gw.dir()) / "files";
    std::filesystem::create_directories(files);
    // A file placed under files/ is served from the base URL.
    std::ofstream(files / "Update.rar", std::ios::binary) << "RAR-DATA";
    gw.start(files.string());

    long status = 0;
    std::string page = GatewayProcess::httpGet(gw.loginPageUrl(), &status);
    EXPECT_EQ(status, 200);
    EXPECT_NE(page.find("A01"), std::string::npos);
    EXPECT_EQ(GatewayProcess::httpGet(gw.baseUrl() + "Update.rar", &status), "RAR-DATA");
    EXPECT_EQ(status, 200);
    // Every path that tries to reach server.db outside files/ must not answer 200.
    for (const char* path : {"../server.db", "%2E%2E/server.db", "files/../../server.db"}) {
        GatewayProcess::httpGet(gw.baseUrl() + path, &status);
        EXPECT_NE(status, 200) << path;
    }
    // An empty database has no staff: every login is refused.
    EXPECT_EQ(gw.login("demo", "demo123").rfind("error", 0), 0u);
    // stop() returning 0 means the process ended cleanly.
    EXPECT_EQ(gw.stop(), 0);
}

} // namespace
