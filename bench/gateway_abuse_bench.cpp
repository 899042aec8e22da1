// vanta-gateway under attack and load, on both storages (arg postgres: 0 SQLite, 1 PostgreSQL from
// VANTA_TEST_POSTGRES or a throwaway cluster). Figures, never a failure on time:
//  - login: a real till's login from an address that also holds 200 slow sockets, and from an
//    address that also sends 1000 wrong passwords a second for one name (20 logins each: how many
//    succeeded within 1 s, and the longest);
//  - tills: 16 tills on one address (the reverse-proxy case) x 500 mixed requests: resets, errors;
//  - memory: the gateway's peak resident memory while 8 clients ask for rows of 80 and 160 MB at
//    once (past the row cap, a share of the answers' memory), against the ceiling (default 512 MB).
#include "support/gatewayprocess.h"
#include "../tests/gateway/rawhttp.h"
#include "benchstorage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using vanta::test::GatewayProcess;
using namespace vanta::test::rawhttp;

namespace {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string loginRequest(const std::string& user, const std::string& password)
{
    return "GET /webservice/api.aspx?ver=1.0&db=A01&dbName=A01&uid=" + user + "&pwd=" + password + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

// Twenty logins of demo from the address, one after the other: how many got a session within 1 s.
void realLogins(benchmark::State& state, int port, const char* from, const char* label)
{
    int fast = 0;
    double longest = 0;
    for (int i = 0; i < 20; ++i) {
        auto start = Clock::now();
        const bool ok = bodyOf(roundTrip(port, loginRequest("demo", "demo123"), from, 5000)).rfind("sid=", 0) == 0;
        const double secs = secondsSince(start);
        longest = std::max(longest, secs);
        fast += ok && secs <= 1.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    state.counters[std::string(label) + "_ok_within_1s"] = fast;
    state.counters[std::string(label) + "_longest_s"] = longest;
    std::printf("%s: %d of 20 logins within 1 s, the longest %.3f s\n", label, fast, longest);
}

void BM_Login(benchmark::State& state)
{
    BenchStorage storage(state.range(0) == 1);
    if (storage.failed()) {
        state.SkipWithError("PostgreSQL did not start");
        return;
    }
    for (auto _ : state) {
        GatewayProcess gw;
        gw.init(true, 1);
        gw.start({}, {"--quiet"});
        const int port = portOf(gw);

        // 200 slow sockets from the till's address, kept at 200 as the gateway closes them.
        std::atomic<bool> stop{false};
        std::thread slow([&] {
            std::vector<int> fds;
            while (!stop) {
                fds.erase(std::remove_if(fds.begin(), fds.end(),
                                         [](int fd) {
                                             char c;
                                             if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0 ||
                                                 (errno != EAGAIN && errno != EWOULDBLOCK)) {
                                                 ::close(fd);
                                                 return true;
                                             }
                                             return false;
                                         }),
                          fds.end());
                while (fds.size() < 200) {
                    int fd = connectFrom(port, "127.0.7.1");
                    if (fd < 0)
                        break;
                    (void)!::send(fd, "G", 1, MSG_NOSIGNAL);
                    fds.push_back(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            for (int fd : fds)
                ::close(fd);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        realLogins(state, port, "127.0.7.1", "slow_sockets");
        stop = true;
        slow.join();

        // 1000 wrong passwords a second from the till's address (sent, not waited for): for another
        // name, then for the till's own name, whose attempts the gateway cannot tell from the till's.
        for (const char* target : {"boss", "demo"}) {
            stop = false;
            std::atomic<long> sent{0};
            std::vector<std::thread> guessers;
            auto attackStart = Clock::now();
            for (int t = 0; t < 4; ++t)
                guessers.emplace_back([&, t] {
                    for (long i = 0; !stop; ++i) {
                        // Paced: each of the four sends 250 a second.
                        auto due = attackStart + std::chrono::microseconds(4000 * i);
                        std::this_thread::sleep_until(due);
                        int fd = connectFrom(port, "127.0.7.2");
                        if (fd < 0)
                            continue;
                        const std::string r = loginRequest(target, "guess" + std::to_string(t * 1000000 + i));
                        (void)!::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
                        ::close(fd);
                        ++sent;
                    }
                });
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::string label = std::string("guessing_") + (std::string(target) == "demo" ? "same_name" : "other_name");
            realLogins(state, port, "127.0.7.2", label.c_str());
            stop = true;
            for (auto& g : guessers)
                g.join();
            const double rate = sent / secondsSince(attackStart);
            state.counters[label + "_guesses_per_s"] = rate;
            std::printf("wrong passwords sent for %s: %.0f a second\n", target, rate);
            std::this_thread::sleep_for(std::chrono::seconds(1)); // the held-back answers go out
        }
    }
}
BENCHMARK(BM_Login)->Arg(0)->Arg(1)->ArgName("postgres")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_TillsOnOneAddress(benchmark::State& state)
{
    BenchStorage storage(state.range(0) == 1);
    if (storage.failed()) {
        state.SkipWithError("PostgreSQL did not start");
        return;
    }
    for (auto _ : state) {
        GatewayProcess gw;
        gw.init(true, 1);
        gw.start({}, {"--quiet", "--workers", "16"}); // the default connection caps
        const int port = portOf(gw);
        std::atomic<int> resets{0}, errors{0}, answered{0};
        auto start = Clock::now();
        std::vector<std::thread> tills;
        for (int t = 0; t < 16; ++t)
            tills.emplace_back([&, t] {
                std::string sid = bodyOf(roundTrip(port, loginRequest("demo", "demo123"), "127.0.7.3"));
                for (int i = 0; i < 500; ++i) {
                    std::string part;
                    switch (i % 5) {
                    case 0: part = "&isonline=1"; break;
                    case 1: part = "&tablesql=" + GatewayProcess::escapeVariable("Select Top 20 ID,名称 From 商品信息 Order By ID"); break;
                    case 2: part = "&GetSOCode=1"; break;
                    case 3:
                        part = "&singlesql=" + GatewayProcess::escapeVariable(
                                                   "Begin Tran Update 仓库 Set 备注='till " + std::to_string(t) +
                                                   "' Where ID=1 If @@Error>0 GoTo IsError Commit Tran IsError:If @@TranCount>0 Rollback Tran");
                        break;
                    default: part = "&tablesql=" + GatewayProcess::escapeVariable("Select Count(*) From 门店信息"); break;
                    }
                    const std::string answer =
                        roundTrip(port, "GET /webservice/api.aspx?" + sid + part + " HTTP/1.1\r\nHost: x\r\n\r\n", "127.0.7.3");
                    if (answer.rfind("HTTP/1.1 200", 0) != 0)
                        ++resets;
                    else if (bodyOf(answer).rfind("error", 0) == 0)
                        ++errors;
                    else
                        ++answered;
                }
            });
        for (auto& t : tills)
            t.join();
        const double secs = secondsSince(start);
        state.counters["resets"] = resets.load();
        state.counters["errors"] = errors.load();
        state.counters["requests_per_s"] = (resets.load() + errors.load() + answered.load()) / secs;
        std::printf("16 tills x 500 requests on one address: %d answered, %d resets, %d errors, %.0f requests/s\n",
                    answered.load(), resets.load(), errors.load(), (resets + errors + answered) / secs);
    }
}
BENCHMARK(BM_TillsOnOneAddress)->Arg(0)->Arg(1)->ArgName("postgres")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MemoryCeiling(benchmark::State& state)
{
    BenchStorage storage(state.range(0) == 1);
    if (storage.failed()) {
        state.SkipWithError("PostgreSQL did not start");
        return;
    }
    for (auto _ : state) {
        GatewayProcess gw;
        gw.init(true, 1);
        gw.start({}, {"--quiet", "--query-seconds", "20"}); // ceiling 512 MB, answers up to 96 MB; a refusal comes within the client's 30 s
        const std::string sid = bodyOf(roundTrip(portOf(gw), loginRequest("demo", "demo123")));
        auto ask = [&](const std::string& form, const std::string& text) {
            return GatewayProcess::httpGet(gw.gatewayUrl() + sid + "&" + form + "=" + GatewayProcess::escapeVariable(text));
        };
        auto batch = [&](const std::string& statement) {
            return ask("singlesql", "Begin Tran " + statement + " If @@Error>0 GoTo IsError Commit Tran IsError:If @@TranCount>0 Rollback Tran");
        };
        batch("Update 仓库 Set 备注='" + std::string(512 * 1024, 'x') + "' Where ID=1");
        for (int i = 0; i < 3; ++i)
            batch("Update 仓库 Set 备注=备注||备注 Where ID=1"); // 4 MB
        auto columns = [](int n) {
            std::string sql = "Select 备注";
            for (int i = 1; i < n; ++i)
                sql += ",备注";
            return sql + " From 仓库 Where ID=1";
        };
        const long baseKb = gw.residentKb();
        std::atomic<int> whole{0}, refused{0};
        std::vector<std::thread> clients;
        auto start = Clock::now();
        for (int c = 0; c < 8; ++c)
            clients.emplace_back([&, c] {
                for (int i = 0; i < 3; ++i) {
                    const std::string body = ask("tablesql", columns(c % 2 ? 20 : 40)); // rows of 80 or 160 MB
                    (body.rfind("error", 0) == 0 ? refused : whole)++;
                }
            });
        for (auto& t : clients)
            t.join();
        long peakKb = gw.residentKb(true);
        state.counters["peak_MB"] = peakKb / 1024.0;
        state.counters["answered"] = whole.load();
        std::printf("8 clients x 3 rows of 80 or 160 MB: %d answered, %d refused in %.1f s; resident memory "
                    "%ld MB before, peak %ld MB (ceiling 512 MB)\n",
                    whole.load(), refused.load(), secondsSince(start), baseKb / 1024, peakKb / 1024);

        // Answers inside every cap: 18 rows of 4 MB (72 MB; the cap is 96 MB, half the answers'
        // share of the ceiling) to 8 clients at once, 576 MB asked for in all.
        whole = 0;
        refused = 0;
        clients.clear();
        start = Clock::now();
        for (int c = 0; c < 8; ++c)
            clients.emplace_back([&] {
                for (int i = 0; i < 2; ++i) {
                    const std::string body = ask("tablesql", "Select W.备注 From 仓库 W, 商品信息 G Where W.ID=1 And G.ID<=18");
                    (body.rfind("error", 0) == 0 ? refused : whole)++;
                }
            });
        for (auto& t : clients)
            t.join();
        peakKb = gw.residentKb(true);
        state.counters["whole_answers_peak_MB"] = peakKb / 1024.0;
        state.counters["whole_answers_sent"] = whole.load();
        std::printf("8 clients x 2 answers of 72 MB (rows of 4 MB): %d answered, %d refused in %.1f s; peak %ld MB "
                    "(ceiling 512 MB)\n",
                    whole.load(), refused.load(), secondsSince(start), peakKb / 1024);
    }
}
BENCHMARK(BM_MemoryCeiling)->Arg(0)->Arg(1)->ArgName("postgres")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
