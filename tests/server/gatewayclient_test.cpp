// The gateway's request forms, their escaping, the client's HTTP behaviour and reading the answers.
#include "base/applog.h"
#include "base/gbk.h"
#include "server/fakegateway.h"
#include "server/gatewayclient.h"
#include "server/gatewayreply.h"
#include "server/serverconnection.h"
#include "server/urlescape.h"
#include "support/stalledlistener.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace vanta;
using namespace vanta::server;

namespace {

// One escaping example: fixed is URL text that is already formed, variable is SQL or value text,
// and expected is fixed unchanged followed by variable escaped.
struct EscapeCase {
    const char* fixed;
    const char* variable;
    const char* expected;
};

TEST(UrlEscape, FixedTextKeepsSeparatorsVariableTextEscapesAmpAndPlus)
{
    // Fixed text passes unchanged, even the '+' and '&' in "&p=a+b&q=1". In variable text the
    // blank, '*', '&', '+', '%', '#', '<', '>' and control characters become upper-case %XX, while
    // quotes, ',', '?', '=', '/', ':' and ';' pass as they are. So '%25%' becomes %2525%25.
    const EscapeCase cases[] = {
        {"http://h/webservice/api.aspx?k=1&tablesql=", "Select * From T", "http://h/webservice/api.aspx?k=1&tablesql=Select%20%2A%20From%20T"},
        // each GBK byte of 商 (C9 CC) and 品 (C6 B7), upper-case hex
        {"&tablesql=", "Select 名称 From 商品信息", "&tablesql=Select%20%C3%FB%B3%C6%20From%20%C9%CC%C6%B7%D0%C5%CF%A2"},
        {"&singlesql=", "摘要='A&B+C'", "&singlesql=%D5%AA%D2%AA='A%26B%2BC'"},
        // a percent sign is escaped once and only once
        {"&tablesql=", "Where 名称 Like '%25%'", "&tablesql=Where%20%C3%FB%B3%C6%20Like%20'%2525%25'"},
        {"&p=a+b&q=1", "#<>", "&p=a+b&q=1%23%3C%3E"},
        {"&x=", "a\r\nb\tc", "&x=a%0D%0Ab%09c"},
        {"&x=", "'\",?=/:;", "&x='\",?=/:;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeUrl(c.fixed, c.variable), c.expected) << c.variable;
}

TEST(UrlEscape, RequestFormsAreBuiltInOrder)
{
    // address ends in "?" and parameters carry the session; each form joins the two and appends
    // its own key.
    GatewayTarget t{"http://h/webservice/api.aspx?", "sid=7&db=a"};
    EXPECT_EQ(GatewayClient::keepAliveUrl(t), "http://h/webservice/api.aspx?sid=7&db=a&isonline=1");
    EXPECT_EQ(GatewayClient::newNumberUrl(t, "SO"), "http://h/webservice/api.aspx?sid=7&db=a&GetSOCode=1");
    EXPECT_EQ(GatewayClient::tableQueryUrl(t, "Select 1"), "http://h/webservice/api.aspx?sid=7&db=a&tablesql=Select%201");
    // The body is wrapped between "Begin Tran" and " Commit Tran IsError:If @@TranCount>0 Rollback
    // Tran". The body's leading blank keeps it apart from Begin Tran. '>' becomes %3E, while '=',
    // '@' and ':' stay.
    EXPECT_EQ(GatewayClient::transactionUrl(t, " Update T Set A=1 If @@Error>0 GoTo IsError"),
              "http://h/webservice/api.aspx?sid=7&db=a&singlesql=Begin%20Tran%20Update%20T%20Set%20A=1%20If%20@@Error%3E0"
              "%20GoTo%20IsError%20Commit%20Tran%20IsError:If%20@@TranCount%3E0%20Rollback%20Tran");
    // Plain login values go out as they stand; values that would break the request are escaped.
    EXPECT_EQ(GatewayClient::loginUrl("http://h/webservice/api.aspx?", {"demo", "zhang", "pw1"}),
              "http://h/webservice/api.aspx?ver=1.0&db=demo&dbName=demo&uid=zhang&pwd=pw1");
    // db and dbName both carry the first login value, here as escaped GBK bytes. The blank, '&',
    // '+', '%' and '#' in uid and pwd are escaped, so the gateway reads them back whole.
    EXPECT_EQ(GatewayClient::loginUrl("http://h/webservice/api.aspx?", {"总店", "a b", "p&w+1%#"}),
              "http://h/webservice/api.aspx?ver=1.0&db=%D7%DC%B5%EA&dbName=%D7%DC%B5%EA&uid=a%20b&pwd=p%26w%2B1%25%23");
}

// How one answer body should be read by isLoginRefusal, hasRows and isCommitted.
struct ReplyCase {
    const char* body;
    bool refusal;
    bool rows;
    bool committed;
};

TEST(GatewayReply, LoginRowsAndTransactionAnswers)
{
    // Only a lower-case "error" prefix is a refusal. Rows need a header line plus at least one
    // data line, split at CRLF or a bare LF. Only the exact body "0" counts as committed, so
    // "0\r\n" and "1" do not.
    const ReplyCase cases[] = {
        {"error", true, false, false},
        {"error:用户名或密码错误", true, false, false},
        {"Error", false, false, false},
        {"sid=1&uid=2", false, false, false},
        {"", false, false, false},
        {"ID,名称\r\n", false, false, false},
        {"ID,名称", false, false, false},
        {"ID,名称\r\n1,\"甲\"\r\n", false, true, false},
        {"ID\n1", false, true, false},
        {"0", false, false, true},
        {"0\r\n", false, false, false},
        {"1", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reply::isLoginRefusal(c.body), c.refusal) << c.body;
        EXPECT_EQ(reply::hasRows(c.body), c.rows) << c.body;
        // Ties hasRows to lines(): "ID,名称\r\n" gives one line and no rows, "ID\n1" gives two lines
        // and rows.
        EXPECT_EQ(reply::hasRows(c.body), reply::lines(c.body).size() >= 2) << c.body;
        EXPECT_EQ(reply::isCommitted(c.body), c.committed) << c.body;
    }
    // The value is the line after the Column1 header; with no data line it is empty.
    EXPECT_EQ(reply::scalarValue("Column1\r\n12.5\r\n"), "12.5");
    EXPECT_EQ(reply::scalarValue("Column1\r\n甲乙\r\n"), "甲乙");
    EXPECT_EQ(reply::scalarValue("Column1\r\n"), "");
    // An empty answer gives no number; a non-empty one comes back unchanged as the number.
    EXPECT_EQ(reply::newNumber(""), std::nullopt);
    EXPECT_EQ(reply::newNumber("SO-20240503-001"), "SO-20240503-001");
    // CRLF, a bare LF and a trailing lone CR each end a line, and no empty line follows the last
    // terminator.
    EXPECT_EQ(reply::lines("a\r\nb\nc\r"), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(GatewayClient, RequestsArriveDecodedWithTheHeadersAndNoCookies)
{
    // Every answer sets a cookie, so the Cookie checks below show that the client never sends it
    // back.
    test::FakeGateway gw([](const test::RecordedRequest& r, httplib::Response& res) {
        res.set_header("Set-Cookie", "ASP.NET_SessionId=abc; path=/");
        // Requests are told apart by their key: uid means a login, singlesql a transaction, and
        // anything else a table query.
        if (r.has("uid"))
            res.set_content("sid=42", "text/plain");
        else if (r.has("singlesql"))
            res.set_content("0", "text/plain");
        else
            res.set_content(gbk::fromUtf8("ID,名称\r\n1,\"甲\"\r\n"), "text/plain");
    });
    GatewayClient c;
    // The fields are db, uid and pwd in that order; each holds characters the escaping must carry.
    LoginValues login{"演示", "a&b", "p+w d"};
    EXPECT_EQ(c.login(gw.address(), login), "sid=42");
    GatewayTarget t{gw.address(), "sid=42"};
    EXPECT_EQ(c.tableQuery(t, "Select * From 商品信息 Where 名称='A&B+C'"), "ID,名称\r\n1,\"甲\"\r\n");
    EXPECT_EQ(c.transaction(t, " Update 进销单据 Set 摘要='1+1 & 2' If @@Error>0 GoTo IsError"), "0");

    auto reqs = gw.requests();
    ASSERT_EQ(reqs.size(), 3u);
    // The fake gateway decodes %XX into raw bytes, so db arrives as GBK bytes rather than UTF-8.
    EXPECT_EQ(reqs[0].param("db"), gbk::fromUtf8("演示"));
    // '&' and '+' arrive as they were typed, so they were escaped rather than read as a separator
    // or a blank.
    EXPECT_EQ(reqs[0].param("uid"), "a&b");
    EXPECT_EQ(reqs[0].param("pwd"), "p+w d");
    EXPECT_EQ(reqs[1].param("sid"), "42");
    EXPECT_EQ(reqs[1].param("tablesql"), gbk::fromUtf8("Select * From 商品信息 Where 名称='A&B+C'"));
    EXPECT_EQ(reqs[2].param("singlesql"),
              gbk::fromUtf8("Begin Tran Update 进销单据 Set 摘要='1+1 & 2' If @@Error>0 GoTo IsError Commit Tran "
                            "IsError:If @@TranCount>0 Rollback Tran"));
    for (const auto& r : reqs) {
        // These header values must match exactly. None of the three requests has a Cookie,
        // although each answer set one.
        EXPECT_EQ(r.accept, "text/html, */*");
        EXPECT_EQ(r.userAgent, "Mozilla/3.0 (compatible; Indy Library)");
        EXPECT_EQ(r.cookie, "");
    }
}

TEST(GatewayClient, FailuresAreErrorsThatTellConnectionFromReply)
{
    // The tablesql text picks the behaviour: a 400 ms stall, a 4096-byte body, or a 500 status for
    // anything else.
    test::FakeGateway gw([](const test::RecordedRequest& r, httplib::Response& res) {
        std::string sql = r.param("tablesql");
        if (sql == "slow")
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        else if (sql == "big")
            res.set_content(std::string(4096, 'x'), "text/plain");
        else
            res.status = 500;
    });
    // 150 ms is shorter than the 400 ms stall and 1024 bytes is less than the 4096-byte body, so
    // each query fails in its own way.
    GatewayOptions o;
    o.downloadTimeoutMs = 150;
    o.maxBodyBytes = 1024;
    GatewayClient c(o);
    GatewayTarget t{gw.address(), "sid=1"};
    // Returns the error kind of one query. If the query does not throw, the test fails and BadText
    // is returned, so every path yields a kind.
    auto kindOf = [&](const std::string& sql) {
        try {
            c.tableQueryBytes(t, sql);
        } catch (const GatewayError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
            EXPECT_EQ(std::string(e.what()).find("sid=1"), std::string::npos); // no session text in messages
            return e.kind();
        }
        ADD_FAILURE() << sql << " did not fail";
        return GatewayError::Kind::BadText;
    };
    EXPECT_EQ(kindOf("fails"), GatewayError::Kind::HttpStatus);
    EXPECT_EQ(kindOf("slow"), GatewayError::Kind::Connection);
    EXPECT_EQ(kindOf("big"), GatewayError::Kind::TooLarge);

    // Nothing listens on the port of a stopped server.
    std::string deadAddress;
    {
        // The server is destroyed when this block ends, leaving an address on whose port nothing
        // listens.
        test::FakeGateway gone;
        deadAddress = gone.address();
    }
    // Staff see the Chinese message alone; the library's own text goes to the log file.
    const auto log = std::filesystem::temp_directory_path() / ("vanta-log-" + std::to_string(::getpid()) + ".log");
    applog::setFile(log.string());
    try {
        c.keepAlive({deadAddress, "sid=1"});
        FAIL() << "no error";
    } catch (const GatewayError& e) {
        EXPECT_TRUE(e.isConnectionFailure());
        // Staff get exactly this text, with no library detail appended.
        EXPECT_EQ(std::string(e.what()), "连接服务器失败。");
    }
    applog::setFile({});
    std::ifstream in(log);
    std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("gateway request failed: "), std::string::npos) << logged;
    // The log holds the library's failure text but never the session parameters.
    EXPECT_EQ(logged.find("sid=1"), std::string::npos);
    std::filesystem::remove(log);
}

TEST(GatewayReply, StaffReadTheGatewaysWordsWithoutItsErrorPrefix)
{
    // An "error" prefix in lower or upper case, with an ASCII or full-width colon, is dropped
    // along with the blanks after it and any trailing CR/LF. A bare "error" without a colon, and
    // any other answer, is shown as it stands.
    const std::pair<const char*, const char*> shown[] = {
        {"error:此用户已停用。", "此用户已停用。"},
        {"ERROR: 用户已停用\r\n", "用户已停用"},
        {"error：数据库忙", "数据库忙"},
        {"error", "error"},
        {"SO-20261216-0001", "SO-20261216-0001"},
        {"0", "0"},
    };
    for (const auto& [body, text] : shown)
        EXPECT_EQ(reply::shownText(body), text) << body;

    // An error answer carrying the expiry words counts, whatever the case of Error. Other errors
    // do not, and neither do the same words inside row data.
    EXPECT_TRUE(reply::isSessionExpired("error:未登录或登录已过期，请重新连接服务器。"));
    EXPECT_TRUE(reply::isSessionExpired("Error:登录已过期"));
    EXPECT_FALSE(reply::isSessionExpired("error:此用户已停用。"));
    EXPECT_FALSE(reply::isSessionExpired("ID,名称\r\n1,\"未登录\"\r\n"));
}

// A gateway restarted under the client: the old session is unknown, a new login gives a new one.
struct RestartedGateway {
    // Setting this to an error text before the first login makes every login refused.
    std::string loginReply = "sid=new";
    // Only sid=new counts as a live session, so a request with the old parameters gets the expiry
    // error. A login is recognised first by its uid, whatever sid it carries.
    test::FakeGateway gw{[this](const test::RecordedRequest& r, httplib::Response& res) {
        if (r.has("uid"))
            res.set_content(gbk::fromUtf8(loginReply), "text/plain");
        else if (r.param("sid") != "new")
            res.set_content(gbk::fromUtf8("error:未登录或登录已过期，请重新连接服务器。"), "text/plain");
        else if (r.has("singlesql"))
            res.set_content("0", "text/plain");
        else if (r.has("GetSOCode"))
            res.set_content("SO-20261216-0001", "text/plain");
        else
            res.set_content(gbk::fromUtf8("Column1\r\n9.41\r\n"), "text/plain");
    }};
};

TEST(GatewayClient, AnUnknownSessionLogsInAgainOnceAndRepeatsTheRequest)
{
    using Send = std::function<std::string(GatewayClient&, const GatewayTarget&)>;
    // Each form is paired with the answer it must finally return once the session has been
    // renewed.
    const std::pair<Send, std::string> forms[] = {
        {[](GatewayClient& c, const GatewayTarget& t) { return c.lookup(t, "Select dbo.F_客户价格(1,12,7,0)"); },
         "Column1\r\n9.41\r\n"},
        {[](GatewayClient& c, const GatewayTarget& t) { return c.tableQuery(t, "Select 1"); }, "Column1\r\n9.41\r\n"},
        {[](GatewayClient& c, const GatewayTarget& t) { return c.transaction(t, " Select 1 If @@Error>0 GoTo IsError"); },
         "0"},
        {[](GatewayClient& c, const GatewayTarget& t) { return c.newNumber(t, "SO"); }, "SO-20261216-0001"},
    };
    for (const auto& [send, expected] : forms) {
        // A fresh server per form keeps the request count separate for each form.
        RestartedGateway server;
        PlainSessionLink session(server.gw.address(), "sid=old");
        GatewayClient client;
        // The renewal logs in through the same client and stores the new parameters in session. It
        // is given the target that received the expiry answer.
        client.setSessionRenewal([&](const GatewayTarget& stale) {
            return renewSession(client, session, {"A01", "demo", "demo123"}, stale);
        });
        EXPECT_EQ(send(client, session.gatewayTarget()), expected);
        EXPECT_EQ(session.gatewayTarget().parameters, "sid=new");
        const auto reqs = server.gw.requests();
        // Three requests in order: the stale one, the login, and the repeat with sid=new.
        ASSERT_EQ(reqs.size(), 3u) << expected;
        EXPECT_EQ(reqs[1].param("uid"), "demo");
        EXPECT_EQ(reqs[1].param("pwd"), "demo123");
        EXPECT_EQ(reqs[2].param("sid"), "new");
    }

    // A refused login stands as the answer, whole; the session stays as it was and nothing is
    // repeated. Without a renewal the answer comes back as it came.
    RestartedGateway server;
    // Now the renewal's login is refused, and the lookup must return that refusal text itself.
    server.loginReply = "error:此用户已停用。";
    PlainSessionLink session(server.gw.address(), "sid=old");
    GatewayClient client;
    client.setSessionRenewal(
        [&](const GatewayTarget& stale) { return renewSession(client, session, {"A01", "demo", "demo123"}, stale); });
    EXPECT_EQ(client.lookup(session.gatewayTarget(), "Select 1"), "error:此用户已停用。");
    EXPECT_EQ(session.gatewayTarget().parameters, "sid=old");
    // Only the stale lookup and the refused login reached the gateway; nothing was repeated.
    EXPECT_EQ(server.gw.requests().size(), 2u);
    // A client with no renewal set returns the expiry answer untouched.
    GatewayClient plain;
    EXPECT_EQ(plain.lookup(session.gatewayTarget(), "Select 1"), "error:未登录或登录已过期，请重新连接服务器。");
    // Offline meanwhile: no login is sent.
    session.setSessionParameters({});
    EXPECT_EQ(client.lookup({server.gw.address(), "sid=old"}, "Select 1"), "error:未登录或登录已过期，请重新连接服务器。");
    // The count rose by two, the plain client's lookup and this one, with no login between them.
    EXPECT_EQ(server.gw.requests().size(), 4u);
}

TEST(GatewayClient, AWaitLimitEndsARequestToAGatewayThatNeverAnswers)
{
    test::StalledListener stalled;
    GatewayOptions o;
    // Per-form limits of one and five minutes lie far above the 30-second bound below, so only the
    // WaitLimit can end these calls in time.
    o.requestTimeoutMs = 60000;
    o.downloadTimeoutMs = 300000;
    GatewayClient client(o);
    const GatewayTarget t{stalled.gatewayUrl(), "sid=1"};
    const std::function<void()> forms[] = {
        [&] { client.lookup(t, "Select 1"); },
        [&] { client.tableQuery(t, "Select 1"); },
        [&] { client.newNumber(t, "SO"); },
        [&] { client.transaction(t, " Select 1 If @@Error>0 GoTo IsError"); },
    };
    for (const auto& send : forms) {
        // Caps this client's wait at 300 while the object is in scope; its end restores the
        // client's own limit, as waitLimit() shows after the loop.
        WaitLimit limit(client, 300);
        const auto start = std::chrono::steady_clock::now();
        try {
            send();
            ADD_FAILURE() << "a stalled request gave an answer";
        } catch (const GatewayError& e) {
            EXPECT_TRUE(e.isConnectionFailure()) << e.what();
        }
        // Ended by the wait limit, far short of the form's own limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    // Each of the four forms reached the listener once before it was cut off.
    EXPECT_EQ(stalled.requests(), 4);
    EXPECT_EQ(client.waitLimit(), 0); // each limit ended with its scope
}

} // namespace
