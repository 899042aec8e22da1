// A real vanta-gateway under load it must bound: runaway queries, a stop while they run, slow
// connections from other addresses.
#include "base/gbk.h"
#include "rawhttp.h"
#include "support/gatewayprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using vanta::test::GatewayProcess;
using namespace vanta::test::rawhttp;

namespace {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Used wherever a statement must keep running past a time limit; its work grows with the cube of
// the product table's row count.
const std::string kCrossJoin = "Select Count(*) From 商品信息 A, 商品信息 B, 商品信息 C";

TEST(GatewayLimits, RunawayQueryIsRefusedAfterItsLimitAndStopEndsARunningOne)
{
    GatewayProcess gw;
    gw.init(true, 10);
    // Query and batch limits are both one second, so the refusal time can be bounded from both
    // sides.
    gw.start({}, {"--query-seconds", "1", "--batch-seconds", "1"});
    const std::string sid = gw.login("demo", "demo123");
    ASSERT_EQ(sid.rfind("sid=", 0), 0u) << sid;
    auto query = [&](const std::string& sql) {
        return vanta::gbk::toUtf8(GatewayProcess::httpGet(gw.gatewayUrl() + sid + "&tablesql=" + GatewayProcess::escapeVariable(sql)));
    };

    auto start = Clock::now();
    std::string body = query(kCrossJoin);
    double refusedAfter = secondsSince(start);
    EXPECT_EQ(body.rfind("error:", 0), 0u) << body;
    EXPECT_NE(body.find("时限"), std::string::npos) << body;
    // The lower bound leaves a little slack below the one-second limit for timer granularity.
    EXPECT_GT(refusedAfter, 0.9);
    EXPECT_LT(refusedAfter, 5.0);
    std::printf("cross join refused after %.2f s (limit 1 s)\n", refusedAfter);
    // The worker is free again and ordinary queries still run.
    EXPECT_EQ(query("Select Count(*) From 门店信息 Where ID<0"), "Column1\r\n0\r\n");

    // A runaway batch is rolled back whole.
    const std::string batch = "Begin Tran Insert InTo 进销单据明细 (单据编号) Values ('RUN-1') If @@Error>0 GoTo IsError"
                              " Insert InTo 进销单据明细 (单据编号) Select 'RUN-2' From 商品信息 A, 商品信息 B, 商品信息 C"
                              " If @@Error>0 GoTo IsError Commit Tran IsError:If @@TranCount>0 Rollback Tran";
    // The batch inserts RUN-1 before the runaway insert. A RUN-% count of 0 afterwards shows that
    // the first row was rolled back with the rest.
    start = Clock::now();
    body = vanta::gbk::toUtf8(GatewayProcess::httpGet(gw.gatewayUrl() + sid + "&singlesql=" + GatewayProcess::escapeVariable(batch)));
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_NE(body.find("时限"), std::string::npos) << body;
    EXPECT_EQ(query("Select Count(*) From 进销单据明细 Where 单据编号 Like 'RUN-%'"), "Column1\r\n0\r\n");

    // With a long limit, SIGTERM ends the running query and the server.
    gw.start({}, {"--query-seconds", "60"});
    const std::string sid2 = gw.login("demo", "demo123");
    // On its own thread the request blocks until the server ends. A thrown failure becomes a
    // string starting with "error", so the final check accepts either a refused answer or a broken
    // connection.
    auto running = std::async(std::launch::async, [&] {
        try {
            return GatewayProcess::httpGet(gw.gatewayUrl() + sid2 + "&tablesql=" + GatewayProcess::escapeVariable(kCrossJoin));
        } catch (const std::exception& e) {
            return std::string("error (") + e.what() + ")";
        }
    });
    // The half second lets the query start running before the stop is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    start = Clock::now();
    EXPECT_EQ(gw.stop(), 0);
    double stoppedAfter = secondsSince(start);
    std::printf("server stopped %.2f s after SIGTERM during a running query\n", stoppedAfter);
    EXPECT_LT(stoppedAfter, 3.0);
    EXPECT_EQ(running.get().rfind("error", 0), 0u);
}

TEST(GatewayLimits, AStatementStopsWhenItsClientHasGone)
{
    GatewayProcess gw;
    gw.init(true, 10);
    // With a single worker, the later login can only be answered once the abandoned query releases
    // that worker.
    gw.start({}, {"--workers", "1", "--query-seconds", "60"});
    const std::string sid = gw.login("demo", "demo123");
    int fd = connectFrom(portOf(gw), "127.0.0.1");
    ASSERT_GE(fd, 0);
    const std::string request = "GET /webservice/api.aspx?" + sid + "&tablesql=" + GatewayProcess::escapeVariable(kCrossJoin) +
                                " HTTP/1.1\r\nHost: x\r\n\r\n";
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test process.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // The pause lets the worker pick up the query before the client closes its side.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(fd);
    // The only worker is free again long before the query's own limit.
    auto start = Clock::now();
    EXPECT_EQ(gw.login("demo", "demo123").rfind("sid=", 0), 0u);
    double freeAfter = secondsSince(start);
    std::printf("worker free %.2f s after the client left a running query\n", freeAfter);
    // Ten seconds is far below the query's own 60-second limit, so passing means the query was
    // stopped because its client left.
    EXPECT_LT(freeAfter, 10.0);
}

TEST(GatewayLimits, AnswersPastTheRowCapAreRefusedWhole)
{
    GatewayProcess gw;
    gw.init(true, 1);
    // With a cap of 10 rows, Top 10 comes back with its ID header. Top 11 must fail outright
    // rather than arrive cut to ten rows.
    gw.start({}, {"--max-rows", "10"});
    const std::string sid = gw.login("demo", "demo123");
    auto query = [&](const std::string& sql) {
        return vanta::gbk::toUtf8(GatewayProcess::httpGet(gw.gatewayUrl() + sid + "&tablesql=" + GatewayProcess::escapeVariable(sql)));
    };
    EXPECT_EQ(query("Select Top 10 ID From 商品信息").rfind("ID\r\n", 0), 0u);
    std::string body = query("Select Top 11 ID From 商品信息");
    EXPECT_EQ(body.rfind("error:", 0), 0u) << body;
}

TEST(GatewayConnections, SlowClientsHoldNoWorkerAndAreClosedAtTheHeadDeadline)
{
    GatewayProcess gw;
    gw.init(true, 1);
    // There are two workers and ten slow clients; if a slow client held a worker, the login timed
    // below would have to wait.
    gw.start({}, {"--head-seconds", "1.5", "--workers", "2"});
    const int port = portOf(gw);

    // Ten clients from ten addresses send one byte at a time, slower than any request should take.
    std::vector<int> slow;
    for (int i = 0; i < 10; ++i) {
        std::string from = "127.0.0." + std::to_string(10 + i);
        int fd = connectFrom(port, from.c_str());
        ASSERT_GE(fd, 0) << from;
        ASSERT_EQ(::send(fd, "G", 1, MSG_NOSIGNAL), 1);
        slow.push_back(fd);
    }
    // The pause lets the server accept all ten connections before the login is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto start = Clock::now();
    std::string sid = gw.login("demo", "demo123");
    double loginAfter = secondsSince(start);
    EXPECT_EQ(sid.rfind("sid=", 0), 0u) << sid;
    std::printf("login answered in %.3f s beside 10 slow connections (2 workers)\n", loginAfter);
    EXPECT_LT(loginAfter, 1.0);
    for (int fd : slow)
        (void)::send(fd, "E", 1, MSG_NOSIGNAL);

    // The whole head has a deadline: still dribbling, each slow client is answered 408 and closed.
    start = Clock::now();
    std::vector<std::string> answers;
    for (int fd : slow) {
        // Each read waits up to 5000 ms, but the server's deadlines run concurrently, so the whole
        // loop is bounded by closedAfter rather than by ten times the timeout.
        answers.push_back(readAll(fd, 5000));
        ::close(fd);
    }
    double closedAfter = secondsSince(start);
    for (const auto& a : answers)
        EXPECT_EQ(a.rfind("HTTP/1.1 408", 0), 0u) << a;
    EXPECT_LT(closedAfter, 4.0);
    std::printf("slow connections closed %.2f s after the login (head deadline 1.5 s)\n", closedAfter);
    // An empty body for isonline shows the session from the login is still valid after the slow
    // clients were dropped.
    EXPECT_EQ(GatewayProcess::httpGet(gw.gatewayUrl() + sid + "&isonline=1"), "");
}

TEST(GatewayConnections, OneAddressHoldsAtMostItsShareOfConnections)
{
    GatewayProcess gw;
    gw.init(false);
    // Twelve sockets from one address against a cap of eight should leave four closed by the
    // server. The three-second head deadline keeps the eight accepted ones open through the 300 ms
    // check.
    gw.start({}, {"--connections-per-address", "8", "--head-seconds", "3"});
    const int port = portOf(gw);
    std::vector<int> fds;
    for (int i = 0; i < 12; ++i) {
        int fd = connectFrom(port, "127.0.0.60");
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int closed = 0;
    for (int fd : fds) {
        pollfd p{fd, POLLIN, 0};
        char c;
        // A zero-timeout poll followed by recv returning 0 or an error means the server closed the
        // socket. A socket that is open and idle is not readable, so it is not counted.
        if (::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0)
            ++closed;
    }
    EXPECT_EQ(closed, 4);
    // Another address is served meanwhile.
    long status = 0;
    // While the one address sits at its cap, a request from the default client address is still
    // answered.
    GatewayProcess::httpGet(gw.loginPageUrl(), &status);
    EXPECT_EQ(status, 200);
    for (int fd : fds)
        ::close(fd);
}

// A login from the address, raw; true when it was answered with a session, and how long it took.
bool rawLogin(int port, const char* from, double& secs)
{
    auto start = Clock::now();
    const std::string answer = roundTrip(
        port, "GET /webservice/api.aspx?ver=1.0&db=A01&dbName=A01&uid=demo&pwd=demo123 HTTP/1.1\r\nHost: x\r\n\r\n", from, 5000);
    secs = secondsSince(start);
    // A login counts as answered only when the body starts with a session string.
    return bodyOf(answer).rfind("sid=", 0) == 0;
}

TEST(GatewayConnections, IdleAndSlowConnectionsMakeRoomForRealRequests)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start({}, {"--quiet"});
    const int port = portOf(gw);
    struct Case {
        const char* what;
        int sockets;
        int addresses; // the sockets come from this many addresses, the login from the first
        bool slow;     // a byte sent now and then rather than nothing
    } cases[] = {
        {"200 slow sockets of the till's address", 200, 1, true},
        {"540 idle sockets over 22 addresses", 540, 22, false},
    };
    for (const Case& c : cases) {
        std::vector<int> fds;
        for (int i = 0; i < c.sockets; ++i) {
            const std::string from = "127.0.3." + std::to_string(1 + i % c.addresses);
            int fd = connectFrom(port, from.c_str());
            // Connections the server refuses outright are simply left out; only accepted sockets
            // are kept and closed later.
            if (fd >= 0 && c.slow)
                (void)!::send(fd, "G", 1, MSG_NOSIGNAL);
            if (fd >= 0)
                fds.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int ok = 0;
        double longest = 0;
        // Five rounds of two logins make ten attempts. Each round has one login from the crowded
        // first address and one from a fresh address, and longest keeps the slowest of all ten.
        for (int i = 0; i < 5; ++i) {
            double secs = 0;
            ok += rawLogin(port, "127.0.3.1", secs);
            longest = std::max(longest, secs);
            ok += rawLogin(port, "127.0.4.1", secs); // an address of its own
            longest = std::max(longest, secs);
        }
        std::printf("%s: %d of 10 logins, the longest %.3f s\n", c.what, ok, longest);
        EXPECT_EQ(ok, 10) << c.what;
        EXPECT_LT(longest, 1.0) << c.what;
        for (int fd : fds)
            ::close(fd);
    }
}

TEST(GatewayConnections, AnsweredConnectionsStopCountingAtOnce)
{
    GatewayProcess gw;
    gw.init(true, 1);
    // Each of the six tills holds up to two connections, because the previous one is closed only
    // after the next is answered. That is up to twelve from one address against a cap of six, so
    // zero refusals shows answered connections leave the count at once.
    gw.start({}, {"--connections-per-address", "6", "--quiet"});
    const int port = portOf(gw);
    const std::string sid = gw.login("demo", "demo123");
    // Six tills of one address, each at once on its next request while the last connection is
    // still open on its side (read, not yet closed).
    std::atomic<int> answered{0}, refused{0};
    std::vector<std::thread> tills;
    for (int t = 0; t < 6; ++t)
        tills.emplace_back([&] {
            std::vector<int> open;
            for (int i = 0; i < 30; ++i) {
                int fd = connectFrom(port, "127.0.5.1");
                const std::string request = "GET /webservice/api.aspx?" + sid + "&isonline=1 HTTP/1.1\r\nHost: x\r\n\r\n";
                (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                const std::string answer = readAll(fd, 5000);
                (answer.rfind("HTTP/1.1 200", 0) == 0 ? answered : refused)++;
                open.push_back(fd);
                if (open.size() > 1) { // closed one request later
                    ::close(open.front());
                    open.erase(open.begin());
                }
            }
            for (int fd : open)
                ::close(fd);
        });
    for (auto& t : tills)
        t.join();
    EXPECT_EQ(refused.load(), 0);
    // Six tills making thirty requests each gives 180.
    EXPECT_EQ(answered.load(), 180);
}

TEST(GatewayConnections, LongHeadsInFlightStayUnderTheMemoryCeiling)
{
    GatewayProcess gw;
    gw.init(true, 1);
    // With 6 MB for heads, each unfinished 1.5 MB head takes a quarter of the budget. Eight of
    // them add up to 12 MB, so at least four must be turned away.
    gw.start({}, {"--memory-mb", "16", "--head-seconds", "10", "--quiet"}); // 6 MB for answers and long heads
    const int port = portOf(gw);
    // Eight heads of 1.5 MB arriving at once, none finished yet.
    std::vector<int> fds;
    // The head never ends with a blank line, so every one of them stays unfinished on the server.
    const std::string part = "GET /webservice/api.aspx?x=" + std::string(1536 * 1024, 'a');
    for (int i = 0; i < 8; ++i) {
        int fd = connectFrom(port, ("127.0.9." + std::to_string(i + 1)).c_str());
        ASSERT_GE(fd, 0);
        std::size_t done = 0;
        // Partial sends are resumed; a failed send stops the loop, since the server may already
        // have closed that socket.
        while (done < part.size()) {
            ssize_t n = ::send(fd, part.data() + done, part.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        fds.push_back(fd);
    }
    int busy = 0;
    for (int fd : fds) {
        // Heads that were kept get no answer within the one-second read, so only 503 replies with
        // the busy message are counted.
        const std::string answer = readAll(fd, 1000);
        busy += answer.rfind("HTTP/1.1 503", 0) == 0 && bodyOf(answer).find("服务器繁忙") != std::string::npos;
        ::close(fd);
    }
    std::printf("%d of 8 long heads turned away\n", busy);
    EXPECT_GE(busy, 4);
    EXPECT_LT(gw.residentKb(true), 64 * 1024);
    // Turning heads away leaves the gateway able to serve a normal login afterwards.
    EXPECT_EQ(gw.login("demo", "demo123").rfind("sid=", 0), 0u);
}

} // namespace
