// A real vanta-gateway facing careless or hostile requests: methods, NUL bytes, the head limit.
#include "base/gbk.h"
#include "rawhttp.h"
#include "support/gatewayprocess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vanta::test::GatewayProcess;
using namespace vanta::test::rawhttp;

namespace {

// One gateway process and one login serve every test of this suite, so counters and table contents
// carry over from one test to the next; each test reads its own baseline before acting.
class GatewayRequests : public ::testing::Test {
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
    // The part is appended straight after the session string, so callers pass it with a leading
    // '&'.
    static std::string get(const std::string& part) { return GatewayProcess::httpGet(gw->gatewayUrl() + sid + part); }
    // The SQL is escaped into the tablesql value, and the answer is converted from GBK to UTF-8 so
    // it can be compared with the UTF-8 literals in these tests.
    static std::string query(const std::string& sql) { return vanta::gbk::toUtf8(get("&tablesql=" + GatewayProcess::escapeVariable(sql))); }
    static GatewayProcess* gw;
    static std::string sid;
};

GatewayProcess* GatewayRequests::gw = nullptr;
std::string GatewayRequests::sid;

TEST_F(GatewayRequests, OnlyGetRunsAnAction)
{
    const int port = portOf(*gw);
    const std::string target = "/webservice/api.aspx?" + sid + "&GetSOCode=1";
    // Reading the counter through a plain GET records the baseline and also takes one number
    // itself. That is why, after the five refused methods, the final read expects exactly before +
    // 1.
    int before = counterOf(get("&GetSOCode=1"));
    for (const char* method : {"HEAD", "POST", "PUT", "DELETE", "OPTIONS"}) {
        std::string answer = roundTrip(port, std::string(method) + " " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 405", 0), 0u) << method << " -> " << answer;
        // A HEAD answer carries no body even on an error, so only the other methods are checked
        // for the error: prefix.
        if (std::string(method) == "HEAD")
            EXPECT_EQ(bodyOf(answer), "") << answer;
        else
            EXPECT_EQ(bodyOf(answer).rfind("error:", 0), 0u) << answer;
    }
    // None of them used a number.
    EXPECT_EQ(counterOf(get("&GetSOCode=1")), before + 1);
}

TEST_F(GatewayRequests, NulInAnyValueIsRefusedAndNothingChanges)
{
    const std::string count = "Select Count(*) From 进销单据明细 Where 单据编号='NUL-1'";
    ASSERT_EQ(query(count), "Column1\r\n0\r\n");
    // Cut at the NUL, the statement would insert a row and drop the rest.
    std::string escaped = GatewayProcess::escapeVariable("Begin Tran Insert InTo 进销单据明细 (单据编号,备注) Values ('NUL-1','a')");
    // The %00 is added already escaped, so a raw NUL reaches the gateway inside the singlesql
    // value instead of being escaped again.
    escaped += "%00" + GatewayProcess::escapeVariable(" Or junk If @@Error>0 GoTo IsError Commit Tran IsError:If @@TranCount>0 Rollback Tran");
    // The whole table's count is taken so the last check proves no row was added anywhere, not
    // only under NUL-1.
    std::string total = query("Select Count(*) From 进销单据明细");
    for (const std::string& part : std::vector<std::string>{"&singlesql=" + escaped, "&tablesql=Select%201%00", "&GetSOCode=1%00",
                                    "&isonline=1&x%00=1"}) {
        std::string body = vanta::gbk::toUtf8(get(part));
        EXPECT_EQ(body.rfind("error:", 0), 0u) << part << " -> " << body;
    }
    // The text before the NUL is the right password, yet the login must still fail.
    std::string login = vanta::gbk::toUtf8(GatewayProcess::httpGet(gw->gatewayUrl() + "ver=1.0&db=A01&dbName=A01&uid=demo&pwd=demo123%00x"));
    EXPECT_EQ(login.rfind("error:", 0), 0u) << login;
    EXPECT_EQ(query(count), "Column1\r\n0\r\n");
    EXPECT_EQ(query("Select Count(*) From 进销单据明细"), total);
}

TEST_F(GatewayRequests, HeadLimitIsExact)
{
    const int port = portOf(*gw);
    constexpr std::size_t kLimit = 2 * 1024 * 1024;
    // Builds a GET of exactly size bytes by padding one header with 'p'. With kLimit the whole
    // head, blank line included, is 2097152 bytes. The size must exceed the fixed start and end
    // lengths.
    auto request = [&](std::size_t size) {
        std::string start = "GET /webservice/api.aspx?" + sid + "&GetSOCode=1 HTTP/1.1\r\nHost: x\r\nX-Pad: ";
        const std::string end = "\r\n\r\n";
        return start + std::string(size - start.size() - end.size(), 'p') + end;
    };
    int before = counterOf(get("&GetSOCode=1"));
    // A head of exactly the limit is still served and takes one number.
    std::string atLimit = bodyOf(roundTrip(port, request(kLimit)));
    ASSERT_EQ(atLimit.rfind("SO-", 0), 0u) << atLimit.substr(0, 200);
    EXPECT_EQ(counterOf(atLimit), before + 1);
    // One byte more is refused before any action runs. The closing check of before + 2 counts only
    // the at-limit request and this final get.
    EXPECT_EQ(bodyOf(roundTrip(port, request(kLimit + 1))), "error:请求过长。");
    EXPECT_EQ(counterOf(get("&GetSOCode=1")), before + 2);
}

} // namespace
