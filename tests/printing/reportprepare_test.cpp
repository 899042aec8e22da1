// Report preparation from the local database: titles, the header and lines each routine reads,
// upper-case amount, receipt page height, and the cases with no document or a bad table.
#include "base/error.h"
#include "localdb/connection.h"
#include "printing/reportprepare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vanta;
using namespace vanta::printing;

namespace {

// The document tables the routines read, for a database without the shipped schema.
const char* kTables = R"(
CREATE TABLE IF NOT EXISTS 进销草稿 (单据编号 TEXT, 单据日期 TEXT, 单据类型 TEXT, 摘要 TEXT, 业务员姓名 TEXT,
  客户名称 TEXT, 实收金额 REAL, 制单人姓名 TEXT, 优惠金额 REAL, 附加费用 REAL, 现金 REAL, 应收 REAL, 应付 REAL, 服务器 INTEGER);
CREATE TABLE IF NOT EXISTS 进销草稿明细 (ID INTEGER PRIMARY KEY, 单据编号 TEXT, 仓库名称 TEXT, 商品名称 TEXT,
  数量 REAL, 单位 TEXT, 单价 REAL, 应收金额 REAL);
CREATE TABLE IF NOT EXISTS 进销单据 (ID INTEGER, 单据编号 TEXT, 单据日期 TEXT, 摘要 TEXT, 业务员姓名 TEXT, 客户名称 TEXT,
  实收金额 REAL, 制单人姓名 TEXT, 优惠金额 REAL, 附加费用 REAL);
CREATE TABLE IF NOT EXISTS 进销单据明细 (ID INTEGER, 单据编号 TEXT, 仓库名称 TEXT, 商品名称 TEXT, 数量 REAL, 单位 TEXT,
  单价 REAL, 应收金额 REAL);
CREATE TABLE IF NOT EXISTS 收付草稿 (单据编号 TEXT, 单据日期 TEXT, 单据类型 TEXT, 摘要 TEXT, 收款人姓名 TEXT, 客户名称 TEXT,
  收款金额 REAL, 制单人姓名 TEXT, 服务器 INTEGER);
CREATE TABLE IF NOT EXISTS 收付草稿明细 (ID INTEGER PRIMARY KEY, 单据编号 TEXT, 现金银行名称 TEXT, 金额 REAL, 备注 TEXT);
CREATE TABLE IF NOT EXISTS 收付款单 (ID INTEGER, 单据编号 TEXT, 单据日期 TEXT, 摘要 TEXT, 收款人姓名 TEXT, 客户名称 TEXT,
  收款金额 REAL, 制单人姓名 TEXT);
CREATE TABLE IF NOT EXISTS 收付款单明细 (ID INTEGER, 单据编号 TEXT, 现金银行名称 TEXT, 金额 REAL, 备注 TEXT);
)";

// Each test gets its own database file in the system temp folder, holding one goods draft with
// three lines, one goods document and one money document with two lines; the shipped schema is
// used when the file exists, otherwise kTables, which declares only the columns these routines
// read.
class PrepareReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps two test processes running at once from sharing one file, and the
        // remove clears a file left behind by a run that stopped before TearDown.
        path_ = (fs::temp_directory_path() / ("vanta_report_" + std::to_string(::getpid()) + ".db")).string();
        fs::remove(path_);
        conn_ = std::make_unique<db::Connection>(db::Connection::create(path_, ""));
        // The schema and every row below are written in one transaction, and only the commit at
        // the end of SetUp makes them lasting.
        db::Transaction tr(*conn_);
        const fs::path schema = fs::path(VANTA_SOURCE_DIR) / "data" / "ledo_schema.sql";
        if (fs::exists(schema)) {
            std::ifstream in(schema);
            std::stringstream s;
            s << in.rdbuf();
            // exec runs a whole script of several statements, while execute below runs one
            // statement with bound values.
            conn_->exec(s.str());
        } else {
            conn_->exec(kTables);
        }
        // A sale draft with three lines, stored out of name order, and a goods document copied
        // from the server whose number holds a quote.
        conn_->execute("Insert Into 进销草稿 (单据编号,单据日期,单据类型,摘要,业务员姓名,客户名称,实收金额,制单人姓名,"
                       "优惠金额,附加费用,现金,应收,应付) Values (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       {"SO-261215-本地-001", "2026-12-15", "销售单", "【鼠标】等商品", "李导购", "王<先生>", 97.0, "张收银",
                        5.0, 2.0, 97.0, 0.0, 0.0});
        // Line i gets quantity 1+i and amount 10.5 × (1+i), so the third line, U盘, comes to 3 ×
        // 10.5 = 31.5, which the goods test reads back as "31.5".
        const char* goods[] = {"鼠标", "键盘", "U盘"};
        for (int i = 0; i < 3; ++i)
            conn_->execute("Insert Into 进销草稿明细 (单据编号,仓库名称,商品名称,数量,单位,单价,应收金额) Values (?,?,?,?,?,?,?)",
                           {"SO-261215-本地-001", "门店仓", goods[i], 1.0 + i, "个", 10.5, 10.5 * (1 + i)});
        // The quote in the number goes in as a bound value, while O''Neil is a doubled quote
        // inside the SQL text and is stored as O'Neil; the date carries a time of day.
        conn_->execute("Insert Into 进销单据 (ID,单据编号,单据日期,摘要,业务员姓名,客户名称,实收金额,制单人姓名,优惠金额,附加费用)"
                       " Values (1,?,?,'','李','O''Neil',1005,'张',0,0)",
                       {"XS-2612'01", "2026-12-01 09:30:00"});
        // The money header total of 1005 equals its two lines, 1000 cash and 5 by bank.
        conn_->execute("Insert Into 收付款单 (ID,单据编号,单据日期,摘要,收款人姓名,客户名称,收款金额,制单人姓名)"
                       " Values (1,'SK-261201-0001','2026-12-01','货款','赵','王先生',1005,'张')");
        conn_->execute("Insert Into 收付款单明细 (ID,单据编号,现金银行名称,金额,备注) Values (1,'SK-261201-0001','现金',1000,'')");
        conn_->execute("Insert Into 收付款单明细 (ID,单据编号,现金银行名称,金额,备注) Values (2,'SK-261201-0001','工商银行',5,'尾款')");
        tr.commit();
    }
    void TearDown() override
    {
        // The connection is closed first so the file is not in use when it is removed.
        conn_.reset();
        fs::remove(path_);
    }

    std::string path_;
    std::unique_ptr<db::Connection> conn_;
};

} // namespace

TEST_F(PrepareReport, GoodsDraftReadsHeaderLinesAndTitle)
{
    // The fourth argument chooses which pair of tables is read: "草稿" reads the draft tables, "单据"
    // and "款单" read the copies from the server, as in the next test.
    ReportData d = PrepareGoodsReport(*conn_, "总店", "销售单", "草稿", "SO-261215-本地-001");
    EXPECT_EQ(d.kind, ReportKind::Goods);
    EXPECT_EQ(d.variables.at("标题"), "总店 销售单");
    // The title is the shop name, one blank, then the type as given, so a type that starts with a
    // blank gives two blanks.
    EXPECT_EQ(PrepareGoodsReport(*conn_, "总店", " 销售单", "草稿", "SO-261215-本地-001").variables.at("标题"),
              "总店  销售单"); // the editors' titles begin with a blank
    EXPECT_EQ(d.variables.at("大写金额"), "玖拾柒元整");
    // The dashes of the stored date come out as slashes.
    EXPECT_EQ(d.master.at("单据日期"), "2026/12/15");
    EXPECT_EQ(d.master.at("客户名称"), "王<先生>"); // escaped only when put into a template
    EXPECT_EQ(d.master.at("客商联系"), "");
    // Amounts print without trailing zeros: 97.0 becomes "97".
    EXPECT_EQ(d.master.at("实收金额"), "97");
    // 优惠亏损 and 附加收入 carry the draft's 优惠金额 of 5 and 附加费用 of 2 under the names the template uses.
    EXPECT_EQ(d.master.at("优惠亏损"), "5");
    EXPECT_EQ(d.master.at("附加收入"), "2");
    ASSERT_EQ(d.detail.size(), 3u);
    // Lines keep the order they were inserted in, so 鼠标 is first and U盘 last.
    EXPECT_EQ(d.detail[0].at("商品名称"), "鼠标");
    EXPECT_EQ(d.detail[2].at("商品名称"), "U盘");
    EXPECT_EQ(d.detail[2].at("金额"), "31.5");
    EXPECT_EQ(d.detail[1].at("仓库名称"), "门店仓");
    // Goods reports set no first page height; zero leaves the template's own height in force when
    // it is filled.
    EXPECT_EQ(d.firstPageHeight, 0);
}

TEST_F(PrepareReport, ServerCopiesAreFoundByNumberWithQuotes)
{
    ReportData g = PrepareGoodsReport(*conn_, "总店", "销售单", "单据", "XS-2612'01");
    EXPECT_EQ(g.master.at("客户名称"), "O'Neil");
    EXPECT_EQ(g.master.at("单据日期"), "2026/12/01 09:30:00");
    EXPECT_EQ(g.variables.at("大写金额"), "壹仟零伍元整");

    ReportData m = PrepareMoneyReport(*conn_, "总店", "收款单", "款单", "SK-261201-0001");
    EXPECT_EQ(m.kind, ReportKind::Money);
    EXPECT_EQ(m.variables.at("标题"), "总店 收款单");
    EXPECT_EQ(m.variables.at("大写金额"), "壹仟零伍元整");
    // The money header total is read from 收款金额 but stored under the key 金额.
    EXPECT_EQ(m.master.at("金额"), "1005");
    EXPECT_EQ(m.master.at("收款人姓名"), "赵");
    ASSERT_EQ(m.detail.size(), 2u);
    EXPECT_EQ(m.detail[1].at("现金银行名称"), "工商银行");
    EXPECT_EQ(m.detail[1].at("备注"), "尾款");
}

TEST_F(PrepareReport, ReceiptGrowsByLineAndCarriesTheCollection)
{
    // After the number come the base page height 720, cash received 100 and change 3; with three
    // lines the height is 864, so each line adds (864 − 720) / 3 = 48.
    ReportData d = PrepareReceiptReport(*conn_, "总店", "SO-261215-本地-001", 720, 100, 3);
    EXPECT_EQ(d.kind, ReportKind::Receipt);
    EXPECT_EQ(d.firstPageHeight, 864);
    EXPECT_EQ(d.variables.at("标题"), "总店");
    EXPECT_EQ(d.variables.at("收现"), "100");
    EXPECT_EQ(d.variables.at("找零"), "3");
    EXPECT_EQ(d.variables.at("应收标题"), "应收");
    EXPECT_EQ(d.variables.at("找零标题"), "找零");
    EXPECT_EQ(d.variables.at("大写金额"), "玖拾柒元整");
    EXPECT_EQ(d.master.at("现金"), "97");
    EXPECT_EQ(d.detail.size(), 3u);
    // Receipt lines carry no warehouse column, unlike goods lines.
    EXPECT_EQ(d.detail[0].count("仓库名称"), 0u);
}

TEST_F(PrepareReport, UnknownNumberGivesEmptyHeaderAndNoLines)
{
    ReportData d = PrepareGoodsReport(*conn_, "总店", "销售单", "草稿", "SO-none");
    EXPECT_TRUE(d.detail.empty());
    // Even with no document found, the header holds all ten keys, each empty, so a template fills
    // with blanks; a zero amount is written "整".
    EXPECT_EQ(d.master.size(), 10u);
    EXPECT_EQ(d.master.at("单据编号"), "");
    EXPECT_EQ(d.variables.at("大写金额"), "整");
    // With no lines, the receipt keeps the base height of 720.
    EXPECT_EQ(PrepareReceiptReport(*conn_, "总店", "SO-none", 720, 0, 0).firstPageHeight, 720);
}

TEST_F(PrepareReport, BadSuffixOrMissingTableIsAnError)
{
    // A suffix outside the known ones is refused with an Error, here one carrying extra SQL text.
    EXPECT_THROW(PrepareGoodsReport(*conn_, "总店", "销售单", "草稿 Where 1=1 --", "x"), Error);
    // With the draft lines table dropped, reading a money draft throws rather than returning no
    // lines.
    conn_->exec("Drop Table 收付草稿明细");
    EXPECT_THROW(PrepareMoneyReport(*conn_, "总店", "收款单", "草稿", "x"), Error);
}
