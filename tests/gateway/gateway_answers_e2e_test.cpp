// A real vanta-gateway building answers it must bound: huge cells, many large answers at once,
// and requests waiting for the write lock behind slow transactions.
#include "base/gbk.h"
#include "rawhttp.h"
#include "support/gatewayprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

struct Client {
    const GatewayProcess& gw;
    std::string sid;
    std::string ask(const std::string& form, const std::string& text) const
    {
        return GatewayProcess::httpGet(gw.gatewayUrl() + sid + "&" + form + "=" + GatewayProcess::escapeVariable(text));
    }
    std::string query(const std::string& sql) const { return vanta::gbk::toUtf8(ask("tablesql", sql)); }
    std::string batch(const std::string& statement) const
    {
        return vanta::gbk::toUtf8(
            ask("singlesql", "Begin Tran " + statement + " If @@Error>0 GoTo IsError Commit Tran IsError:If @@TranCount>0 Rollback Tran"));
    }
};

// 仓库 row 1's 备注 made kilobytes kB long (a literal of at most 512 kB, doubled).
void storeLongRemark(const Client& c, int kilobytes)
{
    int size = std::min(kilobytes, 512);
    ASSERT_EQ(c.batch("Update 仓库 Set 备注='" + std::string(static_cast<std::size_t>(size) * 1024, 'x') + "' Where ID=1"), "0");
    for (; size < kilobytes; size *= 2)
        ASSERT_EQ(c.batch("Update 仓库 Set 备注=备注||备注 Where ID=1"), "0");
}

std::string remarkColumns(int count)
{
    std::string sql = "Select 备注";
    for (int i = 1; i < count; ++i)
        sql += ",备注";
    return sql + " From 仓库 Where ID=1";
}

TEST(GatewayAnswers, ARowPastTheSizeCapIsRefusedBeforeTheServerHoldsIt)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start({}, {"--max-answer-mb", "8", "--memory-mb", "128", "--quiet"});
    const Client c{gw, gw.login("demo", "demo123")};
    storeLongRemark(c, 2048);
    // One cell of 2 MB fits.
    const std::string one = c.query(remarkColumns(1));
    EXPECT_EQ(one.size(), std::string("备注\r\n\"\"\r\n").size() + 2u * 1024 * 1024) << one.substr(0, 100);

    // Thirty of them in one row: refused as the row is read, not after 60 MB were put together.
    const long before = gw.residentKb(true);
    auto start = Clock::now();
    const std::string body = c.query(remarkColumns(30));
    const double secs = secondsSince(start);
    EXPECT_EQ(body.rfind("error:", 0), 0u) << body.substr(0, 100);
    EXPECT_NE(body.find("过大"), std::string::npos) << body.substr(0, 200);
    const long grewKb = gw.residentKb(true) - before;
    std::printf("a 60 MB row refused in %.2f s; the server's peak memory grew by %ld kB\n", secs, grewKb);
    EXPECT_LT(grewKb, 64 * 1024);
    EXPECT_EQ(c.query("Select Count(*) From 门店信息 Where ID<0"), "Column1\r\n0\r\n");
}

TEST(GatewayAnswers, AnswersInFlightStayUnderTheMemoryCeiling)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start({}, {"--memory-mb", "128", "--query-seconds", "30", "--quiet"});
    const Client c{gw, gw.login("demo", "demo123")};
    storeLongRemark(c, 256);
    // 52 rows of 256 kB: eight such answers at once would take 8 x 2 x 13 MB (the answer and its
    // GBK copy) without a ceiling.
    const std::string sql = "Select A.备注 From 仓库 A, 综合库存 B Where A.ID=1";
    const std::size_t expected = c.query(sql).size();
    ASSERT_GT(expected, 12u * 1024 * 1024);
    std::vector<std::future<std::string>> answers;
    for (int i = 0; i < 8; ++i)
        answers.push_back(std::async(std::launch::async, [&] { return c.query(sql); }));
    int whole = 0;
    for (auto& a : answers) {
        const std::string body = a.get();
        if (body.size() == expected) {
            ++whole;
        } else {
            EXPECT_NE(body.find("稍后重试"), std::string::npos) << body.substr(0, 200);
        }
    }
    const long peakKb = gw.residentKb(true);
    std::printf("8 answers of 13 MB at once: %d whole, the server's peak memory %ld kB (ceiling 128 MB)\n", whole, peakKb);
    // Each waited for room, or gave its room way to the others and ran again when there was room:
    // every answer came whole within its time limit, and the server did not grow.
    EXPECT_EQ(whole, 8);
    EXPECT_LT(peakKb, 128 * 1024);
}

TEST(GatewayAnswers, AnAnswerUnderItsCapIsServedWholeAndOneOverItNamesTheCap)
{
    // 64 MB: answers in flight may take 24 MB, each answer counting twice (its text and its GBK
    // copy), so no answer may be larger than 12 MB, whatever --max-answer-mb says.
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start({}, {"--memory-mb", "64", "--query-seconds", "30", "--quiet"});
    const Client c{gw, gw.login("demo", "demo123")};
    storeLongRemark(c, 1024);
    const struct {
        int rows; // of 1 MB
        bool whole;
    } cases[] = {{4, true}, {10, true}, {11, true}, {14, false}};
    for (const auto& k : cases) {
        const std::string body = c.query("Select A.备注 From 仓库 A, 商品信息 B Where A.ID=1 And B.ID<=" + std::to_string(k.rows));
        if (k.whole) {
            EXPECT_EQ(body.size(), std::string("备注\r\n").size() + k.rows * (1024u * 1024 + 4)) << k.rows << ": " << body.substr(0, 200);
        } else {
            EXPECT_EQ(body.rfind("error:", 0), 0u) << k.rows << ": " << body.substr(0, 100);
            EXPECT_NE(body.find("过大"), std::string::npos) << body.substr(0, 200);
            EXPECT_NE(body.find("12 MB"), std::string::npos) << body.substr(0, 200);
        }
    }
}

TEST(GatewayAnswers, WaitingForTheWriteLockEndsAtTheTimeLimit)
{
    GatewayProcess gw;
    gw.init(true, 10);
    gw.start({}, {"--batch-seconds", "1", "--quiet"});
    const Client c{gw, gw.login("demo", "demo123")};
    // Seven clients loop transactions that each run until their limit.
    std::atomic<bool> done{false};
    std::vector<std::thread> slow;
    for (int i = 0; i < 7; ++i)
        slow.emplace_back([&] {
            while (!done)
                c.batch("Insert InTo 进销单据明细 (单据编号) Select 'SLOW' From 商品信息 A, 商品信息 B, 商品信息 C");
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double longest = 0;
    int numbers = 0;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        const std::string answer = vanta::gbk::toUtf8(GatewayProcess::httpGet(gw.gatewayUrl() + c.sid + "&GetSOCode=1"));
        longest = std::max(longest, secondsSince(start));
        if (answer.rfind("SO-", 0) == 0) {
            ++numbers;
        } else {
            EXPECT_NE(answer.find("稍后重试"), std::string::npos) << answer; // a failed request to the client
        }
    }
    done = true;
    for (auto& t : slow)
        t.join();
    std::printf("new numbers beside 7 slow writers: %d of 5 given, the longest answer after %.2f s (limit 1 s)\n", numbers,
                longest);
    EXPECT_LT(longest, 2.5);
    EXPECT_EQ(c.query("Select Count(*) From 进销单据明细 Where 单据编号='SLOW'"), "Column1\r\n0\r\n");
}

} // namespace
