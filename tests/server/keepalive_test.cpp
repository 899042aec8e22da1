// The keep-alive worker and the connect/disconnect command, counted on a stand-in gateway.
#include "base/gbk.h"
#include "server/fakegateway.h"
#include "server/keepaliveworker.h"
#include "server/serverconnection.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::server;
using namespace std::chrono_literals;

namespace {

// Waits until the predicate holds or two seconds passed.
template <class P>
bool eventually(P pred)
{
    // 400 tries, 5 ms apart; the call after the loop gives the predicate one last chance after the
    // final sleep.
    for (int i = 0; i < 400; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

// Each test gets its own fake gateway, which answers logins with loginReply and everything else
// with an empty body. It also gets a session link on that gateway whose parameters start empty,
// that is offline.
class KeepAlive : public ::testing::Test {
protected:
    std::string loginReply = "sid=9";
    test::FakeGateway gw{[this](const test::RecordedRequest& r, httplib::Response& res) {
        if (r.has("uid"))
            res.set_content(gbk::fromUtf8(loginReply), "text/plain");
    }};
    PlainSessionLink session{gw.address(), ""};
    LoginValues login{"demo", "zhang", "pw"};
};

TEST_F(KeepAlive, OfflineSendsNothingOnlinePingsWithTheCurrentParameters)
{
    // While the session parameters are empty, the worker sends nothing in 100 ms, even at a 10 ms
    // period.
    KeepAliveWorker worker(session, false, 10ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(gw.requests().size(), 0u);

    // Going online only means setting the parameters; the worker reads them again for each ping.
    session.setSessionParameters("sid=5");
    // Two pings or more show that it repeats rather than pinging once.
    ASSERT_TRUE(eventually([&] { return gw.count("isonline") >= 2; }));
    for (const auto& r : gw.requests()) {
        EXPECT_EQ(r.param("isonline"), "1");
        EXPECT_EQ(r.param("sid"), "5");
    }
    EXPECT_EQ(session.gatewayTarget().parameters, "sid=5"); // the worker never changes the state
}

TEST_F(KeepAlive, DisconnectThenConnectSendsOneLoginAndNoPingBetween)
{
    GatewayClient client;
    KeepAliveWorker worker(session, true, 10ms);
    // The login through client stores sid=9 in session, and pings follow with it.
    ASSERT_TRUE(connectToServer(client, session, login, &worker).online());
    ASSERT_TRUE(eventually([&] { return gw.count("isonline") >= 1; }));

    EXPECT_EQ(disconnectFromServer(session, &worker), kDisconnectedMessage);
    EXPECT_FALSE(session.gatewayTarget().online());
    std::this_thread::sleep_for(60ms); // a ping already under way ends here
    // mark counts every request so far; the next 60 ms must add none.
    std::size_t mark = gw.requests().size();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(gw.requests().size(), mark);

    ConnectResult r = connectToServer(client, session, login, &worker);
    EXPECT_EQ(r.message, kConnectedMessage);
    auto reqs = gw.requests();
    ASSERT_GT(reqs.size(), mark);
    // The first request after the disconnect is the login, so no ping slipped in before it.
    EXPECT_TRUE(reqs[mark].has("uid"));
    // Two logins in all, one for each connect.
    EXPECT_EQ(gw.count("uid"), 2u);
    EXPECT_EQ(session.gatewayTarget().parameters, "sid=9");
    // A successful connect leaves the worker running again.
    EXPECT_FALSE(worker.paused());
}

TEST_F(KeepAlive, RefusalAndNetworkFailureLeaveTheClientAsExpected)
{
    GatewayClient client;
    KeepAliveWorker worker(session, true, 10ms);
    // The gateway refuses with an error prefix; the result's message shows only the words after
    // it.
    loginReply = "error:密码错误";
    ConnectResult refused = connectToServer(client, session, login, &worker);
    EXPECT_EQ(refused.outcome, ConnectResult::Outcome::Refused);
    EXPECT_EQ(refused.message, "密码错误");
    EXPECT_FALSE(session.gatewayTarget().online());
    // A refused connect leaves the worker paused and the session offline.
    EXPECT_TRUE(worker.paused());

    // A network failure changes nothing, not even parameters left by an automatic fallback.
    std::string dead;
    {
        test::FakeGateway gone;
        dead = gone.address();
    }
    // This link starts with sid=old, which a failed connect must leave in place.
    PlainSessionLink unreachable(dead, "sid=old");
    ConnectResult failed = connectToServer(client, unreachable, login, &worker);
    EXPECT_EQ(failed.outcome, ConnectResult::Outcome::NetworkFailure);
    EXPECT_EQ(failed.message, kConnectFailedMessage);
    EXPECT_EQ(unreachable.gatewayTarget().parameters, "sid=old");
    EXPECT_TRUE(worker.paused());
}

TEST_F(KeepAlive, StopEndsAPingInProgress)
{
    // Each answer now takes 600 ms, so the first ping is still waiting when the worker is
    // destroyed.
    gw.setHandler([](const test::RecordedRequest&, httplib::Response&) { std::this_thread::sleep_for(600ms); });
    session.setSessionParameters("sid=1");
    auto worker = std::make_unique<KeepAliveWorker>(session, false, 10ms);
    ASSERT_TRUE(eventually([&] { return gw.count("isonline") >= 1; }));
    auto start = std::chrono::steady_clock::now();
    worker.reset();
    // Destruction must finish well within the 600 ms answer, so the worker must end the ping
    // instead of waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
}

} // namespace

#include "session/sessiongatewaylink.h"

namespace {

TEST(SessionGatewayLinkTest, ReadsAndEmptiesTheSessionValues)
{
    Session s;
    s.setGatewayAddress("http://h/webservice/api.aspx?");
    s.setSessionParameters("sid=3");
    // The link reads the address and parameters from the Session itself; disconnecting through it
    // empties the Session's own state.
    SessionGatewayLink link(s);
    EXPECT_EQ(link.gatewayTarget().address, "http://h/webservice/api.aspx?");
    EXPECT_TRUE(link.gatewayTarget().online());
    EXPECT_EQ(disconnectFromServer(link), kDisconnectedMessage);
    EXPECT_FALSE(s.online());
}

} // namespace
