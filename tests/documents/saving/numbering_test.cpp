// Local and server document numbers.
#include "base/error.h"
#include "documents/documentkind.h"
#include "documents/saving/numbering.h"
#include "localdb/connection.h"
#include "server/gatewayclient.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vanta;
using namespace vanta::documents;

namespace {

class NumberingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = std::filesystem::temp_directory_path() /
                ("numbering_" + std::to_string(::getpid()) + ".db");
        std::filesystem::remove(path_);
        conn_ = std::make_unique<db::Connection>(db::Connection::create(path_.string(), ""));
        conn_->exec("Create Table 进销草稿 (单据编号 text primary key, 单据日期 text, 单据类型 text);"
                    "Create Table 收付草稿 (单据编号 text primary key, 单据日期 text, 单据类型 text);"
                    "Create Table 本地编号 (前缀 text primary key, 计数 integer);");
    }
    void TearDown() override
    {
        conn_.reset();
        std::filesystem::remove(path_);
    }
    void draft(const std::string& number, const std::string& date, const std::string& type,
               const std::string& table = "进销草稿")
    {
        conn_->execute("Insert Into " + table + " Values (?,?,?)", {number, date, type});
    }
    std::string next(const std::string& code, const std::string& date = "2014-12-14")
    {
        const auto& k = kindOf(code);
        return newLocalNumber(*conn_, code, std::string(k.typeName), std::string(k.draftTable), date,
                              "2014-12-14");
    }

    std::filesystem::path path_;
    std::unique_ptr<db::Connection> conn_;
};

} // namespace

TEST_F(NumberingTest, CountsPerTypeNameAndDate)
{
    EXPECT_EQ(next("IO"), "IO-141214-本地-001");
    draft("IO-141214-本地-001", "2014-12-14", "进货单");
    EXPECT_EQ(next("IO"), "IO-141214-本地-002");
    // Another type name of the same day counts on its own.
    EXPECT_EQ(next("IB"), "IB-141214-本地-001");
    // Drafts of another family or kind on the same table do not disturb the count.
    draft("SO-141214-本地-005", "2014-12-14", "销售单");
    EXPECT_EQ(next("IO"), "IO-141214-本地-002");
    // Money kinds count on their own draft table.
    EXPECT_EQ(next("SK"), "SK-141214-本地-001");
}

TEST_F(NumberingTest, YesterdaysDraftsDoNotCountAndEndingsAreRaised)
{
    draft("SO-141213-本地-009", "2014-12-13", "销售单");
    EXPECT_EQ(next("SO"), "SO-141214-本地-001");
    // A server number of today ending in 017 raises the count too.
    draft("SO20141214000017", "2014-12-14 09:30:00", "销售单");
    EXPECT_EQ(next("SO"), "SO-141214-本地-018");
    // The date the counter is kept for may come as shown in the date field.
    EXPECT_EQ(next("SO", "2014/12/14"), "SO-141214-本地-018");
}

TEST_F(NumberingTest, NeverRepeatsANumber)
{
    // Past 999: "1000" ends in "000", which alone would give 1000 again.
    draft("SO-141214-本地-999", "2014-12-14", "销售单");
    EXPECT_EQ(next("SO"), "SO-141214-本地-1000");
    draft("SO-141214-本地-1000", "2014-12-14", "销售单");
    EXPECT_EQ(next("SO"), "SO-141214-本地-1001");

    // Endings that are not digits are left out instead of failing.
    draft("IO-XYZ", "2014-12-14", "进货单");
    draft("IO-2014-12-14-本地", "2014-12-14", "进货单");
    EXPECT_EQ(next("IO"), "IO-141214-本地-001");

    // A draft numbered today whose date was changed afterwards still holds its number.
    draft("IB-141214-本地-001", "2014-12-01", "进货退货单");
    EXPECT_EQ(next("IB"), "IB-141214-本地-002");
}

// A receipt printed with a local number names that sale for good: once the draft leaves (an
// upload renumbers it, or it is deleted) the number is still never made again that day.
TEST_F(NumberingTest, NumbersThatLeftTheDraftsAreNotMadeAgain)
{
    draft("SO-141214-本地-018", "2014-12-14", "销售单");
    rememberLocalNumber(*conn_, "SO-141214-本地-018");
    rememberLocalNumber(*conn_, "SO-141214-本地-007"); // a lower one keeps the higher
    rememberLocalNumber(*conn_, "SO20141214000031");  // not a local number: nothing kept
    conn_->exec("Delete From 进销草稿");
    EXPECT_EQ(next("SO"), "SO-141214-本地-019");
    EXPECT_EQ(next("IO"), "IO-141214-本地-001"); // kept per kind and day
    EXPECT_EQ(conn_->scalar("Select Count(*) From 本地编号"), db::Value(std::int64_t(1)));
}

TEST_F(NumberingTest, RefusesUnknownTablesAndBadDates)
{
    EXPECT_THROW(newLocalNumber(*conn_, "SO", "销售单", "进销草稿; Drop Table x", "2014-12-14"), Error);
    EXPECT_THROW(next("SO", "14.12.2014"), Error);
}

TEST(ServerNumberTest, AsksWithTheKindCodeAndPassesFailuresOn)
{
    const server::GatewayTarget target{"http://127.0.0.1:1/webservice/api.aspx?", "sid=1"};
    EXPECT_NE(server::GatewayClient::newNumberUrl(target, "SO").find(kindOf("SO").newNumberRequest()),
              std::string::npos);
    server::GatewayClient client;
    EXPECT_THROW(newServerNumber(client, target, "SO"), server::GatewayError);
}

TEST(DocumentKindTest, SidesLabelsAndDatasets)
{
    EXPECT_TRUE(isPurchaseSide("IO"));
    EXPECT_TRUE(isPurchaseSide("IB-141214-本地-001"));
    EXPECT_FALSE(isPurchaseSide("PG"));
    EXPECT_EQ(labelsFor("SB-141214-本地-001").customer, "退货客户");
    EXPECT_EQ(labelsFor("PG").customer, "购买客户");
    EXPECT_EQ(labelsFor("YW").customer, "客户名称");
    EXPECT_EQ(labelsFor("FK").customer, "收款客户");
    EXPECT_EQ(kindOf("YW").lineDataset, "Q_YWD");
    EXPECT_EQ(kindOf("CW").serialDataset, "");
    EXPECT_THROW(kindOf("ZZ"), Error);
}
