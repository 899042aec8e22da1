// Many tills at once: VANTA_TILLS processes (default 16), each logging in and saving
// VANTA_TILL_DOCS sales (default 200) of 5 lines online, as the client does (a new number, then one
// transaction with the head, the lines and the stock changes), against the SQLite storage and a
// PostgreSQL storage (VANTA_TEST_POSTGRES, else a throwaway cluster from scripts/pg-throwaway.sh).
// Afterwards every document must be stored exactly once and every number be unique; figures are
// documents per second. Runs in a couple of minutes at the defaults on two cores.
#include "support/gatewayprocess.h"
#include "base/gbk.h"
#include "benchstorage.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>

using vanta::test::GatewayProcess;

namespace {

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

struct TillResult {
    int saved = 0, refused = 0;
};

// One till: its own session, then docs sales; writes "saved refused" to fd.
void runTill(const std::string& gatewayUrl, int till, int docs, int fd)
{
    // Each child process fills its own TillResult and reports it through the pipe at the end, so
    // the parent sums the tills without shared memory.
    TillResult r;
    try {
        const std::string sid = GatewayProcess::httpGet(gatewayUrl + "ver=1.0&db=A01&dbName=A01&uid=demo&pwd=demo123");
        // The seed depends only on the till, so runs repeat the same goods and amounts and tills
        // differ: till 0 seeds 1, till 1 seeds 7920.
        std::mt19937 rng(static_cast<unsigned>(till * 7919 + 1));
        for (int d = 0; d < docs; ++d) {
            const std::string number = GatewayProcess::httpGet(gatewayUrl + sid + "&GetSOCode=1");
            // A reply that does not start with "SO-" is counted as refused, and no transaction is
            // sent for that sale.
            if (number.rfind("SO-", 0) != 0) {
                ++r.refused;
                continue;
            }
            std::string batch = "Begin Tran ";
            std::string lines;
            double total = 0;
            // Goods IDs are 1 to 10000, quantities 1 to 3 and prices 10.0 to 99.9 in tenths; for
            // example, rng()%900 = 455 gives a price of 55.5, and with quantity 2 it adds 111.0 to
            // total.
            for (int l = 0; l < 5; ++l) {
                const long long goods = 1 + static_cast<long long>(rng() % 10000);
                const int qty = 1 + static_cast<int>(rng() % 3);
                const double price = 10 + static_cast<double>(rng() % 900) / 10;
                total += qty * price;
                char buf[512];
                std::snprintf(buf, sizeof buf,
                              "Insert InTo 进销单据明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,成本,应收金额,分店ID) "
                              "Values ('%s',4,'城东门市',%lld,'商品%lld',%d,'个',%.1f,%.1f,%.2f,2) If @@Error>0 GoTo IsError ",
                              number.c_str(), goods, goods, qty, price, price * 0.7, qty * price);
                lines += buf;
                std::snprintf(buf, sizeof buf,
                              "Update 商品库存 Set 库存数量=库存数量-%d Where 商品ID=%lld And 仓库ID=4 If @@Error>0 GoTo IsError "
                              "Update 综合库存 Set 库存数量=库存数量-%d,最后售价=%.1f Where 分店ID=2 And 商品ID=%lld If @@Error>0 GoTo IsError ",
                              qty, goods, qty, price, goods);
                lines += buf;
            }
            char head[512];
            std::snprintf(head, sizeof head,
                          "Insert InTo 进销单据 (单据编号,单据日期,单据类型,摘要,业务员ID,业务员姓名,客户ID,客户名称,合计数量,合计金额,分店ID,过帐人ID) "
                          "Values ('%s',GetDate(),'销售单','till-%d',2,'李晓梅',1,'零售客户',5,%.2f,2,2) If @@Error>0 GoTo IsError ",
                          number.c_str(), till, total);
            // Each statement jumps to IsError on an error. After a successful Commit, control
            // falls through to the label with no transaction open, so Rollback only runs on the
            // error path.
            batch += head + lines + "Commit Tran IsError:If @@TranCount>0 Rollback Tran";
            const std::string answer =
                GatewayProcess::httpGet(gatewayUrl + sid + "&singlesql=" + GatewayProcess::escapeVariable(batch));
            // Only a body of exactly "0" counts as saved. Only the first three refusals of a till
            // are printed, converted from GBK.
            if (answer == "0")
                ++r.saved;
            else {
                ++r.refused;
                if (r.refused <= 3)
                    std::fprintf(stderr, "till %d: %s\n", till, vanta::gbk::toUtf8(answer).c_str());
            }
        }
    } catch (const std::exception& e) {
        // An exception ends this till's remaining sales and adds one refusal, so unsent sales are
        // not counted at all and the totals check below fails.
        std::fprintf(stderr, "till %d: %s\n", till, e.what());
        r.refused += 1;
    }
    char out[64];
    // The parent parses this "saved refused" line with sscanf.
    int n = std::snprintf(out, sizeof out, "%d %d\n", r.saved, r.refused);
    (void)!::write(fd, out, static_cast<std::size_t>(n));
}

void BM_Tills(benchmark::State& state)
{
    const bool postgres = state.range(0) == 1;
    const int tills = envInt("VANTA_TILLS", 16), docs = envInt("VANTA_TILL_DOCS", 200);
    BenchStorage storage(postgres);
    if (storage.failed()) {
        state.SkipWithError("PostgreSQL did not start");
        return;
    }
    for (auto _ : state) {
        // Starting the gateway is kept out of the timed part.
        state.PauseTiming();
        GatewayProcess gw;
        gw.init(true, 10);
        // All tills come from one address here: room for each one's open and closing connections.
        gw.start({}, {"--workers", std::to_string(tills), "--batch-seconds", "30", "--connections-per-address",
                      std::to_string(std::max(32, tills * 4))});
        std::vector<pid_t> children;
        std::vector<int> pipes;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        // If pipe fails, forking stops early; fewer sales are made than tills * docs, so the check
        // after the run reports the shortfall.
        for (int t = 0; t < tills; ++t) {
            int fds[2];
            if (::pipe(fds) != 0)
                break;
            pid_t pid = ::fork();
            // In the child, _exit leaves without running destructors, so the child's copies of gw
            // and storage are not torn down.
            if (pid == 0) {
                ::close(fds[0]);
                runTill(gw.gatewayUrl(), t, docs, fds[1]);
                ::_exit(0);
            }
            ::close(fds[1]);
            children.push_back(pid);
            pipes.push_back(fds[0]);
        }
        int saved = 0, refused = 0;
        // Each read blocks until its child writes or exits. A child that exits without writing
        // leaves buf empty, so both counts stay 0. waitpid then reaps the child.
        for (std::size_t i = 0; i < children.size(); ++i) {
            char buf[64] = {};
            (void)!::read(pipes[i], buf, sizeof buf - 1);
            ::close(pipes[i]);
            int s = 0, f = 0;
            std::sscanf(buf, "%d %d", &s, &f);
            saved += s;
            refused += f;
            ::waitpid(children[i], nullptr, 0);
        }
        // The time covers forking through the last child's report, including the children's logins
        // and number requests.
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // Every document once, every number unique, every line there.
        const std::string sid = gw.login("boss", "boss123");
        auto query = [&](const std::string& sql) {
            std::string body = GatewayProcess::httpGet(gw.gatewayUrl() + sid + "&tablesql=" + GatewayProcess::escapeVariable(sql));
            // The text up to the first CRLF is dropped, leaving rows like "3200,3200\r\n".
            return body.substr(body.find("\r\n") + 2);
        };
        const std::string heads = query("Select Count(*),Count(Distinct 单据编号) From 进销单据 Where 摘要 Like 'till-%'");
        const std::string lines = query("Select Count(*) From 进销单据明细 D,进销单据 H Where D.单据编号=H.单据编号 And H.摘要 Like 'till-%'");
        const std::string expected = std::to_string(tills * docs);
        // With 16 tills of 200 sales, heads must read "3200,3200\r\n" (rows and distinct numbers)
        // and lines "16000\r\n". Any refusal also fails the check.
        const bool right =
            heads == expected + "," + expected + "\r\n" && lines == std::to_string(tills * docs * 5) + "\r\n" && refused == 0;
        if (!right)
            state.SkipWithError(("stored " + heads + " heads, " + lines + " lines, refused " + std::to_string(refused)).c_str());
        gw.stop();
        // Once the gateway has stopped, lines of its serve.log that mention serialization are
        // echoed.
        std::ifstream serveLog(gw.dir() + "/serve.log");
        for (std::string line; std::getline(serveLog, line);)
            if (line.find("serialization") != std::string::npos)
                std::printf("%s\n", line.c_str());
        state.counters["docs"] = saved;
        state.counters["refused"] = refused;
        state.counters["docs_per_s"] = saved / secs;
        std::printf("%s: %d tills x %d sales: %d saved, %d refused in %.1f s = %.0f documents/s\n",
                    postgres ? "PostgreSQL" : "SQLite", tills, docs, saved, refused, secs, saved / secs);
        if (!right)
            break; // the library allows no more timing after an error
        state.ResumeTiming();
    }
}

} // namespace

// A single iteration in real time, because the work happens in child processes rather than on the
// benchmark thread.
BENCHMARK(BM_Tills)->Arg(0)->Arg(1)->ArgName("postgres")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
