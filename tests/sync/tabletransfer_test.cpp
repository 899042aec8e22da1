// Table downloads against a stand-in gateway that serves one server table (商品分类).
#include "base/error.h"
#include "base/gbk.h"
#include "server/fakegateway.h"
#include "server/localfolder.h"
#include "sync/tabletransfer.h"

#include <gtest/gtest.h>

#include <regex>

using namespace vanta;
using namespace vanta::server;

namespace {

// Answers the statements a download sends for 商品分类 from rows with IDs 1..rows.
class CategoryServer {
public:
    // The served table holds IDs 1..rows.
    int rows = 0;
    int failOnRequest = 0; // answer garbage to this request number (1-based)
    test::FakeGateway gw{[this](const test::RecordedRequest& r, httplib::Response& res) { answer(r, res); }};

private:
    // One CSV row, for example 7 gives 7,"C7","分类7",0 followed by CRLF.
    static std::string line(int id) { return std::to_string(id) + ",\"C" + std::to_string(id) + "\",\"分类" + std::to_string(id) + "\",0\r\n"; }

    void answer(const test::RecordedRequest& r, httplib::Response& res)
    {
        // Counts every request, including the one answered with garbage, so failOnRequest is
        // 1-based.
        ++seen_;
        std::string sql = gbk::toUtf8(r.param("tablesql"));
        std::string body = "ID,编号,名称,ParentID\r\n";
        std::smatch m;
        // An unterminated quote makes the import of this answer fail.
        if (seen_ == failOnRequest) {
            body += "1,\"unterminated\r\n";
        } else if (std::regex_match(sql, m, std::regex(R"(Select Top (\d+) \* From 商品分类 Where ID>(\d+)(?: and 1=1)? Order By ID)"))) {
            int top = std::stoi(m[1]), after = std::stoi(m[2]);
            for (int id = after + 1; id <= rows && id <= after + top; ++id)
                body += line(id);
        } else if (sql == "Select Top 1 * From 商品分类 Order By ID Desc") {
            if (rows > 0)
                body += line(rows);
        } else if (std::regex_match(sql, m, std::regex(R"(Select \* From 商品分类 Where ID=(\d+))"))) {
            if (std::stoi(m[1]) <= rows)
                body += line(std::stoi(m[1]));
        } else if (sql != "Select * From 商品分类 Where 1=0") {
            res.status = 400;
        }
        res.set_content(gbk::fromUtf8(body), "text/plain");
    }
    int seen_ = 0;
};

class TableTransferTest : public ::testing::Test {
protected:
    test::LocalFolder local;
    CategoryServer server;
    PlainSessionLink session{server.gw.address(), "sid=1"};
    GatewayClient client;
    TableTransfer transfer{client, session, local.conn, local.folder.path()};
    std::vector<std::size_t> passes;

    void SetUp() override
    {
        // Records the row count of each pass, in order.
        transfer.setProgress([this](const TransferProgress& p) { passes.push_back(p.passRows); });
    }
    // The GBK-decoded SQL of every request, in order.
    std::vector<std::string> sentSql()
    {
        std::vector<std::string> out;
        for (const auto& r : server.gw.requests())
            out.push_back(gbk::toUtf8(r.param("tablesql")));
        return out;
    }
};

TEST_F(TableTransferTest, BatchTakesPassesOfAThousandAfterTheLocalMaximum)
{
    server.rows = 2500;
    EXPECT_EQ(transfer.batch("商品分类", "*").line(), "商品分类 2500 条记录");
    EXPECT_EQ(passes, (std::vector<std::size_t>{1000, 1000, 500}));
    // With the local table empty, the first pass starts after ID 0. Each following pass starts
    // after the highest ID stored so far.
    EXPECT_EQ(sentSql(), (std::vector<std::string>{"Select Top 1000 * From 商品分类 Where ID>0 Order By ID",
                                                    "Select Top 1000 * From 商品分类 Where ID>1000 Order By ID",
                                                    "Select Top 1000 * From 商品分类 Where ID>2000 Order By ID"}));
    EXPECT_EQ(local.count("商品分类"), 2500);
    // SQL.txt stays, holding the last answer exactly.
    std::string last = local.folder.readFile("SQL.txt");
    EXPECT_TRUE(last.starts_with(gbk::fromUtf8("ID,编号,名称,ParentID\r\n2001,\"C2001\"")));
    EXPECT_TRUE(last.ends_with(gbk::fromUtf8("2500,\"C2500\",\"分类2500\",0\r\n")));
}

TEST_F(TableTransferTest, ExactThousandsEndWithAnEmptyPassAndASecondRunInsertsNothing)
{
    // The condition goes after the ID limit. With exactly 2000 rows, a third pass returns 0 rows
    // and ends the batch.
    server.rows = 2000;
    EXPECT_EQ(transfer.batch("商品分类", "*", " and 1=1").rows, 2000u);
    EXPECT_EQ(passes, (std::vector<std::size_t>{1000, 1000, 0}));
    passes.clear();
    // A second run starts after ID 2000, so it makes a single empty pass.
    EXPECT_EQ(transfer.batch("商品分类", "*").line(), "商品分类 0 条记录");
    EXPECT_EQ(passes, (std::vector<std::size_t>{0}));
    EXPECT_EQ(local.count("商品分类"), 2000);
}

TEST_F(TableTransferTest, AFailingPassKeepsEarlierPasses)
{
    server.rows = 1500;
    // The second pass fails. The first pass's 1000 rows stay stored.
    server.failOnRequest = 2;
    try {
        transfer.batch("商品分类", "*");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("商品分类"), std::string::npos);
    }
    EXPECT_EQ(local.count("商品分类"), 1000);
}

TEST_F(TableTransferTest, StatementFallsBackToTheNewestRowAndFullTakesItsCondition)
{
    server.rows = 30;
    // The statement returns no rows, so the newest server row, ID 30, is fetched instead.
    EXPECT_EQ(transfer.statement("商品分类", "Select * From 商品分类 Where 1=0").line(), "商品分类 1 条记录");
    EXPECT_EQ(local.count("商品分类 WHERE ID=30"), 1);
    // The condition is appended to "Select * From 商品分类", which brings back ID 5.
    EXPECT_EQ(transfer.full("商品分类", " Where ID=5").rows, 1u);
    EXPECT_EQ(local.count("商品分类"), 2);
    // The next batch continues after the newest row.
    EXPECT_EQ(transfer.batch("商品分类", "*").rows, 0u);
    server.rows = 0;
    // With no rows on the server, the newest-row fallback is empty too, so 0 rows.
    EXPECT_EQ(transfer.statement("商品分类", "Select * From 商品分类 Where 1=0").rows, 0u);
}

TEST_F(TableTransferTest, ErrorTextAndOfflineFail)
{
    // A body starting with "error:" is an error, even though it comes back with a normal answer.
    server.gw.setHandler([](const test::RecordedRequest&, httplib::Response& res) { res.set_content("error:未登录", "text/plain"); });
    EXPECT_THROW(transfer.batch("商品分类", "*"), Error);
    // With empty session parameters, the download fails without sending any request.
    session.setSessionParameters("");
    std::size_t before = server.gw.requests().size();
    EXPECT_THROW(transfer.batch("商品分类", "*"), Error);
    EXPECT_EQ(server.gw.requests().size(), before);
}

TEST_F(TableTransferTest, ClearingKeepsTemplatesAndDraftsAndSeedsTheWarehouses)
{
    local.conn.exec("INSERT INTO 商品分类 (ID,名称) VALUES (1,'甲');"
                    "INSERT INTO 仓库 (ID,名称) VALUES (5,'一号库');"
                    "INSERT INTO 进销草稿 (单据编号) VALUES ('SO-本地-001');");
    auto ywd = local.count("YWD");
    auto cwd = local.count("CWD");
    // Clears the server copies but keeps drafts and both template tables. 仓库 is left with only the
    // seeded ID 0 row, and '一号库' is gone.
    transfer.clearServerCopies();
    EXPECT_EQ(local.count("商品分类"), 0);
    EXPECT_EQ(local.count("仓库"), 1);
    EXPECT_EQ(local.count("仓库 WHERE ID=0 AND 编号='0' AND 名称='所有仓库'"), 1);
    EXPECT_EQ(local.count("进销草稿"), 1);
    EXPECT_EQ(local.count("YWD"), ywd);
    EXPECT_EQ(local.count("CWD"), cwd);
}

} // namespace
