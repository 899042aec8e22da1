// Login abuse against a real vanta-gateway: names cannot be told apart by timing, guessing slows
// down, and sessions of users disabled or given a new password end at their next request.
#include "base/gbk.h"
#include "rawhttp.h"
#include "support/gatewayprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using vanta::test::GatewayProcess;
using namespace vanta::test::rawhttp;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string loginTarget(const std::string& user, const std::string& password)
{
    return "/webservice/api.aspx?ver=1.0&db=A01&dbName=A01&uid=" + user + "&pwd=" + password;
}

// One login from the given source address; the body and the seconds it took.
std::string timedLogin(int port, const std::string& user, const std::string& password, const std::string& from, double& secs)
{
    auto start = Clock::now();
    std::string answer = roundTrip(port, "GET " + loginTarget(user, password) + " HTTP/1.1\r\nHost: x\r\n\r\n", from.c_str());
    secs = std::chrono::duration<double>(Clock::now() - start).count();
    return bodyOf(answer);
}

int runGateway(const std::string& args)
{
    return std::system((std::string(VANTA_GATEWAY_EXE) + " " + args + " >/dev/null 2>&1").c_str());
}

TEST(GatewayLogin, UnknownUserCostsWhatAWrongPasswordCosts)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start();
    const int port = portOf(gw);
    const std::vector<std::pair<std::string, std::string>> known = {
        {"boss", "boss123"}, {"demo", "demo123"}, {"clerk", "clerk123"}, {"west", "west123"}, {"keeper", "keeper123"}};
    // Interleaved samples from fresh addresses, so no throttle is involved; a round whose medians
    // differ is retried, since a loaded machine can disturb one round but not the cost itself.
    double unknownMedian = 0, wrongMedian = 0;
    for (int round = 0; round < 5; ++round) {
        std::vector<double> unknown, wrong;
        for (int i = 0; i < 15; ++i) {
            double secs = 0;
            std::string from = "127.1." + std::to_string(round) + "." + std::to_string(2 * i + 1);
            std::string body = timedLogin(port, "nobody" + std::to_string(round * 100 + i), "demo123", from, secs);
            EXPECT_EQ(body, "error:用户名或密码不正确。");
            unknown.push_back(secs);
            from = "127.1." + std::to_string(round) + "." + std::to_string(2 * i + 2);
            body = timedLogin(port, known[static_cast<std::size_t>(i) % known.size()].first, "wrong", from, secs);
            EXPECT_EQ(body, "error:用户名或密码不正确。");
            wrong.push_back(secs);
        }
        // The right passwords clear the names' failures before the next round.
        for (const auto& [user, password] : known)
            ASSERT_EQ(gw.login(user, password).rfind("sid=", 0), 0u) << user;
        unknownMedian = median(unknown);
        wrongMedian = median(wrong);
        if (std::abs(unknownMedian - wrongMedian) <= 0.1 * std::max(unknownMedian, wrongMedian))
            break;
    }
    std::printf("login medians: unknown user %.2f ms, wrong password %.2f ms\n", unknownMedian * 1000, wrongMedian * 1000);
    EXPECT_LE(std::abs(unknownMedian - wrongMedian), 0.1 * std::max(unknownMedian, wrongMedian));
}

TEST(GatewayLogin, RepeatedWrongPasswordsWaitLongerAndTheRightOneStillWorks)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start();
    std::vector<double> secs;
    for (int i = 0; i < 20; ++i) {
        auto start = Clock::now();
        std::string body = vanta::gbk::toUtf8(gw.login("demo", "guess" + std::to_string(i)));
        secs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        EXPECT_EQ(body.rfind("error:", 0), 0u) << body;
    }
    std::printf("wrong password: 1st answered in %.0f ms, 20th in %.0f ms\n", secs.front() * 1000, secs.back() * 1000);
    EXPECT_GT(secs.back(), secs.front() + 0.15);
    EXPECT_EQ(gw.login("demo", "demo123").rfind("sid=", 0), 0u);
    // Other names are not slowed by demo's failures.
    auto start = Clock::now();
    EXPECT_EQ(gw.login("clerk", "clerk123").rfind("sid=", 0), 0u);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), secs.back());
    // The failures are logged with the name and the address, never the password.
    std::ifstream in(gw.dir() + "/serve.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("failed login of 'demo' from 127.0.0.1 (20 failures)"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("guess1"), std::string::npos);
}

// Sends a login from the address and gives up reading after timeoutMs (an attacker does not wait).
void loginAndLeave(int port, const std::string& user, const std::string& password, const std::string& from, int timeoutMs)
{
    int fd = connectFrom(port, from.c_str());
    if (fd < 0)
        return;
    const std::string request = "GET " + loginTarget(user, password) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    readAll(fd, timeoutMs);
    ::close(fd);
}

TEST(GatewayLogin, ARightPasswordIsCheckedAndAcceptedWhateverOthersFailed)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start({}, {"--quiet"});
    const int port = portOf(gw);
    // Guessing demo's password from one address, several at once, and unknown names from another,
    // while real logins come in.
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::vector<std::thread> attackers;
    for (int t = 0; t < 6; ++t)
        attackers.emplace_back([&, t] {
            for (int i = 0; !stop || i < 25; ++i) {
                loginAndLeave(port, "demo", "guess" + std::to_string(t * 1000 + i), "127.0.2.1", 100);
                loginAndLeave(port, "nobody" + std::to_string(t * 1000 + i), "x", "127.0.2.2", 100);
                attempts += 2;
            }
        });
    struct Case {
        const char* user;
        const char* password;
        const char* from;
    } cases[] = {
        {"demo", "demo123", "127.0.2.3"},   // the guessed name from another address
        {"clerk", "clerk123", "127.0.2.1"}, // another name from the guessing address
        {"boss", "boss123", "127.0.2.2"},   // the address that tries unknown names
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto check = [&](const Case& c) {
        double secs = 0;
        const std::string body = timedLogin(port, c.user, c.password, c.from, secs);
        EXPECT_EQ(body.rfind("sid=", 0), 0u) << c.user << " from " << c.from << ": " << body;
        EXPECT_LT(secs, 1.0) << c.user << " from " << c.from;
    };
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases)
            check(c);
    stop = true;
    for (auto& a : attackers)
        a.join();
    std::printf("%d failed attempts meanwhile\n", attempts.load());
    // Once the guessing stopped, the guessed name logs in from the guessing address too.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    check({"demo", "demo123", "127.0.2.1"});
    // A wrong password from the guessing address is still held back.
    double secs = 0;
    EXPECT_EQ(timedLogin(port, "clerk", "wrong", "127.0.2.2", secs), "error:用户名或密码不正确。");
    EXPECT_GT(secs, 0.5);
}

TEST(GatewayLogin, ATillLogsInWhileItsOwnNameIsFloodedWithWrongPasswordsFromItsAddress)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start({}, {"--quiet"});
    const int port = portOf(gw);
    const std::string till = "127.0.4.1";
    double secs = 0;
    ASSERT_EQ(timedLogin(port, "demo", "demo123", till, secs).rfind("sid=", 0), 0u); // the shift began

    // About 1000 wrong passwords a second for demo from the till's own address, not waited for.
    std::atomic<bool> stop{false};
    std::vector<std::thread> guessers;
    const auto attackStart = Clock::now();
    for (int t = 0; t < 4; ++t)
        guessers.emplace_back([&, t] {
            for (long i = 0; !stop; ++i) {
                std::this_thread::sleep_until(attackStart + std::chrono::microseconds(4000 * i));
                int fd = connectFrom(port, till.c_str());
                if (fd < 0)
                    continue;
                const std::string r = "GET " + loginTarget("demo", "guess" + std::to_string(t * 1000000 + i)) +
                                      " HTTP/1.1\r\nHost: x\r\n\r\n";
                (void)!::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
                ::close(fd);
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The till's right password gets in every time; a wrong one never does.
    for (int i = 0; i < 20; ++i) {
        const std::string body = timedLogin(port, "demo", "demo123", till, secs);
        EXPECT_EQ(body.rfind("sid=", 0), 0u) << "login " << i + 1 << " of 20: " << body;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(timedLogin(port, "demo", "demo1234", till, secs).rfind("sid=", 0), std::string::npos);
    stop = true;
    for (auto& g : guessers)
        g.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the held-back answers go out

    // A new password or a disabled account is seen at once: the old password is refused, and the
    // disabled account still answers a wrong password as before.
    ASSERT_EQ(runGateway("user --db " + gw.dbPath() + " --login demo --password demo456"), 0);
    EXPECT_EQ(timedLogin(port, "demo", "demo123", till, secs), "error:用户名或密码不正确。");
    EXPECT_EQ(timedLogin(port, "demo", "demo456", till, secs).rfind("sid=", 0), 0u);
    ASSERT_EQ(runGateway("user --db " + gw.dbPath() + " --login demo --disable"), 0);
    EXPECT_EQ(timedLogin(port, "demo", "demo123", till, secs), "error:用户名或密码不正确。");
    EXPECT_EQ(timedLogin(port, "demo", "demo456", till, secs), "error:此用户已停用。");
}

TEST(GatewayLogin, ATrustedProxyNamesTheClientOthersCannot)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start({}, {"--trusted-proxy", "127.0.8.1"});
    const int port = portOf(gw);
    auto viaProxy = [&](const char* from, const char* forwarded, const std::string& password) {
        return bodyOf(roundTrip(port,
                                "GET " + loginTarget("demo", password) + " HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + forwarded +
                                    "\r\n\r\n",
                                from));
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viaProxy("127.0.8.1", "10.9.9.9, 10.1.1.1", "guess" + std::to_string(i)), "error:用户名或密码不正确。");
    EXPECT_EQ(viaProxy("127.0.8.1", "10.1.1.2", "guess").rfind("error:", 0), 0u);
    EXPECT_EQ(viaProxy("127.0.8.2", "10.1.1.3", "guess").rfind("error:", 0), 0u); // not a trusted proxy
    EXPECT_EQ(viaProxy("127.0.8.1", "10.1.1.2", "demo123").rfind("sid=", 0), 0u);
    gw.stop();
    std::ifstream in(gw.dir() + "/serve.log");
    std::stringstream log;
    log << in.rdbuf();
    for (const char* line : {"failed login of 'demo' from 10.1.1.1 (3 failures)", "failed login of 'demo' from 10.1.1.2 (1 failure)",
                             "failed login of 'demo' from 127.0.8.2 (1 failure)", "10.1.1.2 login user 'demo'"})
        EXPECT_NE(log.str().find(line), std::string::npos) << line << "\n" << log.str();
    EXPECT_EQ(log.str().find("10.1.1.3"), std::string::npos);
}

TEST(GatewayLogin, ADisabledAccountAnswersLikeAWrongPasswordUntilThePasswordIsRight)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start({}, {"--quiet"});
    // gone is disabled in the demo shop.
    struct Case {
        const char* user;
        const char* password;
        const char* answer;
    } cases[] = {
        {"gone", "wrong", "error:用户名或密码不正确。"},
        {"nobody", "wrong", "error:用户名或密码不正确。"},
        {"demo", "wrong", "error:用户名或密码不正确。"},
        {"gone", "gone123", "error:此用户已停用。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vanta::gbk::toUtf8(gw.login(c.user, c.password)), c.answer) << c.user << "/" << c.password;
}

TEST(GatewayLogin, SessionEndsWhenTheUserIsDisabledOrThePasswordChanges)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start();
    auto ask = [&](const std::string& sid, const std::string& form, const std::string& sql) {
        return vanta::gbk::toUtf8(GatewayProcess::httpGet(gw.gatewayUrl() + sid + "&" + form + "=" + GatewayProcess::escapeVariable(sql)));
    };
    // Every form checks the session's staff member, a transaction as well as a table query; a
    // refused transaction stores nothing.
    struct Form {
        const char* name;
        const char* sql;
        const char* answer;
    } forms[] = {
        {"tablesql", "Select Count(*) From 门店信息 Where ID<0", "Column1\r\n0\r\n"},
        {"singlesql",
         "Begin Tran Insert InTo 仓库 (编号,名称,分店ID) Values ('S','会话检查',1) If @@Error>0 GoTo IsError "
         "Commit Tran IsError:If @@TranCount>0 Rollback Tran",
         "0"},
    };
    std::vector<std::string> demo, clerk;
    for (const Form& f : forms) {
        demo.push_back(gw.login("demo", "demo123"));
        clerk.push_back(gw.login("clerk", "clerk123"));
        ASSERT_EQ(ask(demo.back(), f.name, f.sql), f.answer) << f.name;
        ASSERT_EQ(ask(clerk.back(), f.name, f.sql), f.answer) << f.name;
    }

    ASSERT_EQ(runGateway("user --db " + gw.dbPath() + " --login demo --disable"), 0);
    for (std::size_t i = 0; i < std::size(forms); ++i)
        EXPECT_EQ(ask(demo[i], forms[i].name, forms[i].sql), "error:此用户已停用。") << forms[i].name;
    EXPECT_EQ(vanta::gbk::toUtf8(GatewayProcess::httpGet(gw.gatewayUrl() + demo[0] + "&isonline=1")).rfind("error:", 0), 0u);
    EXPECT_EQ(vanta::gbk::toUtf8(gw.login("demo", "demo123")), "error:此用户已停用。");

    ASSERT_EQ(runGateway("user --db " + gw.dbPath() + " --login clerk --password clerk456"), 0);
    for (std::size_t i = 0; i < std::size(forms); ++i)
        EXPECT_EQ(ask(clerk[i], forms[i].name, forms[i].sql), "error:未登录或登录已过期，请重新连接服务器。") << forms[i].name;
    const std::string again = gw.login("clerk", "clerk456");
    ASSERT_EQ(again.rfind("sid=", 0), 0u) << again;
    EXPECT_EQ(ask(again, "tablesql", forms[0].sql), "Column1\r\n0\r\n");
    EXPECT_EQ(ask(again, "tablesql", "Select Count(*) From 仓库 Where 名称='会话检查'"), "Column1\r\n2\r\n");
}

} // namespace
