// The shift in Ledo.db: which drafts make a cashier's open shift, the server's copies in place of
// uploaded drafts, closing (record and marks in one transaction) and what a later upload, a sale
// collected again or a refund without its sale do to a closed shift: nothing.
#include "base/error.h"
#include "base/gbk.h"
#include "localdb/dataset.h"
#include "documents/shift/shiftreport.h"
#include "documents/shift/shiftstore.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::shift;

namespace {

class ShiftStore : public ::testing::Test {
protected:
    void SetUp() override { conn_ = std::make_unique<db::Connection>(file_.open()); }

    // A goods draft: kind's type name, maker, date, POS status (0: none), amounts, upload mark.
    void goods(const std::string& no, const char* type, int maker, const std::string& date, int pos, double gross,
               double discount, double extra, double cash, double onAccount = 0, bool uploaded = false)
    {
        conn_->execute("Insert Into 进销草稿 (单据编号,单据日期,单据类型,制单人ID,合计金额,优惠金额,附加费用,实收金额,现金,应收,应付,"
                       "POS状态,服务器) Values (?,?,?,?,?,?,?,?,?,?,0,?,?)",
                       {no, date, type, std::int64_t{maker}, gross, discount, extra, gross - discount + extra, cash,
                        onAccount, pos ? db::Value(std::int64_t{pos}) : db::Value(), uploaded ? db::Value(std::int64_t{0}) : db::Value()});
    }
    void moneyDoc(const std::string& no, const char* type, int maker, const std::string& date, double amount,
                  bool uploaded = false)
    {
        conn_->execute("Insert Into 收付草稿 (单据编号,单据日期,单据类型,制单人ID,收款金额,服务器) Values (?,?,?,?,?,?)",
                       {no, date, type, std::int64_t{maker}, amount, uploaded ? db::Value(std::int64_t{0}) : db::Value()});
    }
    ShiftContext ctx(const std::string& now, int user = 7)
    {
        ShiftContext c;
        c.userId = user;
        c.userName = "李收银";
        c.storeId = 1;
        c.till = "前台1";
        c.now = now;
        return c;
    }
    // Closes the open shift as the window does, with the count and the float left.
    ShiftRecord close(const std::string& now, Cents counted, Cents keep, int user = 7)
    {
        GatheredShift g = gatherShift(*conn_, ctx(now, user), {});
        CashCount count;
        count.total = counted;
        ShiftRecord r = makeRecord(ctx(now, user), g.open, g.figures, g.source, count, keep);
        closeShift(*conn_, r, g.documents);
        return r;
    }
    // What the upload does to a draft once the server took it.
    void upload(const char* table, const std::string& from, const std::string& to)
    {
        conn_->execute(std::string("Update ") + table + " Set 单据编号=?,服务器=0 Where 单据编号=?", {to, from});
    }

    test::TempLedoDb file_;
    std::unique_ptr<db::Connection> conn_;
};

} // namespace

TEST_F(ShiftStore, OpenShiftTakesThisCashiersCollectedSalesRefundsReceiptsAndPayments)
{
    goods("SO-1", "销售单", 7, "2026-12-16", 2, 100, 5, 2, 97);         // collected at the POS
    goods("SO-2", "销售单", 7, "2026-12-16", 1, 50, 0, 0, 50);          // held, not paid
    goods("SO-3", "销售单", 7, "2026-12-16", 0, 80, 0, 0, 80);          // the sales editor's
    goods("SO-4", "销售单", 8, "2026-12-16", 2, 60, 0, 0, 60);          // another cashier's
    goods("SO-5", "销售单", 7, "2026-12-15", 2, 70, 0, 0, 70);          // before the first shift
    goods("SB-1", "销售退货单", 7, "2026-12-16", 0, 20, 0, 0, 20);      // a refund
    goods("IO-1", "进货单", 7, "2026-12-16", 0, 500, 0, 0, 500);        // not a till's document
    moneyDoc("SK-1", "收款单", 7, "2026-12-16", 30.5);
    moneyDoc("FK-1", "付款单", 7, "2026-12-16", 10.25);
    moneyDoc("SK-2", "收款单", 8, "2026-12-16", 99);

    const OpenShift open = readOpenShift(*conn_, ctx("2026-12-16 18:00:00"));
    EXPECT_EQ(open.start, "2026-12-16 00:00:00");
    EXPECT_FALSE(open.floatDeclared);
    std::vector<std::string> numbers;
    for (const auto& d : open.documents)
        numbers.push_back(d.doc.number);
    EXPECT_EQ(numbers, (std::vector<std::string>{"SB-1", "SO-1", "FK-1", "SK-1"}));
    ASSERT_EQ(open.held.size(), 1u);
    EXPECT_EQ(open.held[0].number, "SO-2");
    EXPECT_EQ(open.held[0].date, "2026/12/16");

    const GatheredShift g = gatherShift(*conn_, ctx("2026-12-16 18:00:00"), {});
    EXPECT_EQ(g.figures.sales, 1);
    EXPECT_EQ(g.figures.refunds, 1);
    EXPECT_EQ(g.figures.cashIn, 9700 + 3050);
    EXPECT_EQ(g.figures.cashOut, 2000 + 1025);
    EXPECT_EQ(g.source, "脱机：本地草稿 4 张");
}

TEST_F(ShiftStore, ClosedShiftKeepsItsFiguresThroughUploadsAndRecollection)
{
    goods("SO-161216-本地-001", "销售单", 7, "2026-12-16", 2, 100, 0, 0, 100);
    moneyDoc("SK-161216-本地-001", "收款单", 7, "2026-12-16", 20);
    ShiftRecord first = close("2026-12-16 14:00:00", 62000 - 1000, 50000); // no float declared: expects 120
    EXPECT_EQ(first.figures.expectedCash, 12000);
    EXPECT_EQ(first.difference, 49000);

    // The upload renumbers both; a later sale and a refund of a sale nobody has here follow.
    upload("进销草稿", "SO-161216-本地-001", "SO-161216-0042");
    upload("收付草稿", "SK-161216-本地-001", "SK-161216-0007");
    conn_->exec("Update 进销草稿 Set POS状态=2,现金=100 Where 单据编号='SO-161216-0042'"); // collected again
    goods("SO-161216-本地-002", "销售单", 7, "2026-12-16", 2, 30, 0, 0, 30);
    goods("SB-161216-本地-001", "销售退货单", 7, "2026-12-16", 0, 45, 0, 0, 45);

    const GatheredShift next = gatherShift(*conn_, ctx("2026-12-16 22:00:00"), {});
    EXPECT_EQ(next.open.start, "2026-12-16 14:00:00");
    EXPECT_TRUE(next.open.floatDeclared);
    EXPECT_EQ(next.figures.openingFloat, 50000);
    EXPECT_EQ(next.figures.sales, 1);
    EXPECT_EQ(next.figures.refunds, 1);
    EXPECT_EQ(next.figures.expectedCash, 50000 + 3000 - 4500);

    const ShiftRecord stored = readShift(*conn_, first.id);
    EXPECT_EQ(stored.figures.sales, 1);
    EXPECT_EQ(stored.figures.receipts, 1);
    EXPECT_EQ(stored.figures.cashIn, 12000);
    EXPECT_EQ(stored.counted, 61000);
    EXPECT_EQ(stored.difference, 49000);
    EXPECT_EQ(stored.nextFloat, 50000);
    EXPECT_EQ(stored.start, "2026-12-16 00:00:00");
    EXPECT_EQ(stored.end, "2026-12-16 14:00:00");
    // The renumbered drafts still name the shift that counted them.
    EXPECT_EQ(db::valueAsInt(conn_->scalar("Select 交班ID From 进销草稿 Where 单据编号='SO-161216-0042'")), first.id);
    EXPECT_EQ(db::valueAsInt(conn_->scalar("Select 交班ID From 收付草稿 Where 单据编号='SK-161216-0007'")), first.id);
}

TEST_F(ShiftStore, HeldSaleCollectedDaysLaterCountsInTheShiftThatTookTheCash)
{
    // Held on the 16th by this cashier and by another one; the till closes that evening and the
    // next; both are collected on the 18th and keep their date.
    goods("SO-161216-本地-001", "销售单", 7, "2026-12-16", 1, 80, 0, 0, 0);
    goods("SO-161216-本地-002", "销售单", 8, "2026-12-16", 1, 25, 0, 0, 0);
    EXPECT_EQ(close("2026-12-16 20:00:00", 0, 0).figures.sales, 0);
    EXPECT_EQ(close("2026-12-17 20:00:00", 0, 0).figures.sales, 0);
    conn_->exec("Update 进销草稿 Set POS状态=2,现金=实收金额");

    for (int user : {7, 8}) {
        const GatheredShift g = gatherShift(*conn_, ctx("2026-12-18 20:00:00", user), {});
        EXPECT_TRUE(g.open.held.empty()) << user;
        EXPECT_EQ(g.figures.sales, 1) << user;
        EXPECT_EQ(g.figures.cashIn, user == 7 ? 8000 : 2500) << user;
    }
    // Counted once: the shift that closes with it keeps it.
    const ShiftRecord third = close("2026-12-18 20:00:00", 8000, 0);
    EXPECT_EQ(third.figures.cashIn, 8000);
    EXPECT_EQ(third.difference, 0);
    EXPECT_EQ(close("2026-12-19 20:00:00", 0, 0).figures.sales, 0);
    EXPECT_EQ(db::valueAsInt(conn_->scalar("Select 交班ID From 进销草稿 Where 单据编号='SO-161216-本地-001'")), third.id);
}

TEST_F(ShiftStore, CloseStoresNothingWhenADocumentLeftTheShift)
{
    goods("SO-1", "销售单", 7, "2026-12-16", 2, 100, 0, 0, 100);
    GatheredShift g = gatherShift(*conn_, ctx("2026-12-16 18:00:00"), {});
    conn_->exec("Delete From 进销草稿 Where 单据编号='SO-1'"); // gone meanwhile
    ShiftRecord r = makeRecord(ctx("2026-12-16 18:00:00"), g.open, g.figures, g.source, {}, 0);
    EXPECT_THROW(closeShift(*conn_, r, g.documents), Error);
    EXPECT_EQ(db::valueAsInt(conn_->scalar("Select Count(*) From 交班记录")), 0);
}

TEST_F(ShiftStore, OnlineTheServersCopiesStandInForUploadedDrafts)
{
    goods("SO-161216-0001", "销售单", 7, "2026-12-16", 2, 100, 0, 0, 100, 0, true);
    goods("SO-161216-0002", "销售单", 7, "2026-12-16", 2, 40, 0, 0, 40, 0, true); // not on the server (yet)
    goods("SO-161216-本地-001", "销售单", 7, "2026-12-16", 2, 10, 0, 0, 10);
    moneyDoc("SK-161216-0003", "收款单", 7, "2026-12-16", 25, true);
    std::vector<std::string> asked;
    const ServerQuery server = [&](const std::string& select) {
        asked.push_back(select);
        if (select.find("进销单据") != std::string::npos)
            return gbk::fromUtf8("单据编号,合计金额,优惠金额,附加费用,实收金额,现金,应收,应付\r\n"
                                 "SO-161216-0001,100,0,0,100,60,40,0\r\n");
        return gbk::fromUtf8("单据编号,收款金额\r\nSK-161216-0003,25\r\n");
    };
    const GatheredShift g = gatherShift(*conn_, ctx("2026-12-16 18:00:00"), server);
    ASSERT_TRUE(g.online) << g.serverError;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("'SO-161216-0001','SO-161216-0002'"), std::string::npos) << asked[0];
    EXPECT_EQ(asked[0].find("本地"), std::string::npos); // drafts not uploaded are not asked for
    EXPECT_EQ(g.figures.sales, 3);
    EXPECT_EQ(g.figures.cashIn, 6000 + 4000 + 1000 + 2500);
    EXPECT_EQ(g.figures.onAccount, 4000);
    EXPECT_EQ(g.source, "联机：服务器单据 2 张，本地草稿 2 张");

    // A gateway that fails or answers with its error text: the local drafts, and it says so.
    for (auto failing : {ServerQuery([](const std::string&) -> std::string { throw Error("连接服务器失败"); }),
                         ServerQuery([](const std::string&) { return std::string("error: session"); })}) {
        const GatheredShift off = gatherShift(*conn_, ctx("2026-12-16 18:00:00"), failing);
        EXPECT_FALSE(off.online);
        EXPECT_EQ(off.source, "脱机（服务器无应答）：本地草稿 4 张");
        EXPECT_EQ(off.figures.cashIn, 10000 + 4000 + 1000 + 2500);
    }
}

TEST_F(ShiftStore, ListReportAndCsvCarryTheStoredFigures)
{
    goods("SO-1", "销售单", 7, "2026-09-01", 2, 12.34, 0, 0, 12.34);
    close("2026-09-01 20:00:00", 1234, 0);
    goods("SO-2", "销售单", 7, "2026-12-16", 2, 19.99, 0, 0, 19.99);
    goods("SO-3", "销售单", 7, "2026-12-16", 2, 0.01, 0, 0, 0.01);
    ShiftRecord r = close("2026-12-16 20:00:00", 1000, 500);

    const auto recent = listShifts(*conn_, "2026-09-17"); // 90 days back
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].id, r.id);
    EXPECT_EQ(recent[0].figures.grossSales, 2000);
    EXPECT_EQ(recent[0].difference, 1000 - 2000);
    EXPECT_EQ(listShifts(*conn_, "2026-01-01").size(), 2u);

    const auto data = shiftReportData(recent[0], "城东店", true);
    EXPECT_EQ(data.variables.at("标题"), "城东店 交班报表");
    EXPECT_EQ(data.variables.at("补打"), "（补打）");
    EXPECT_EQ(data.master.at("销售总额"), "20.00");
    EXPECT_EQ(data.master.at("期初备用金"), "0.00");
    EXPECT_EQ(data.master.at("差额"), "-10.00");
    EXPECT_EQ(data.master.at("结束时间"), "2026/12/16 20:00");

    const std::string csv = shiftsCsv(recent);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "ID,收银台,职员ID,职员姓名,分店ID,开始时间,结束时间,数据来源,销售笔数,退货笔数,收款笔数,付款笔数,销售总额,"
              "优惠金额,附加收入,退货金额,收款金额,付款金额,收入现金,支出现金,增往来,减定金,期初备用金,应有现金,实点现金,"
              "差额,点钞明细,留存备用金");
    EXPECT_NE(csv.find(",前台1,7,李收银,1,2026-09-01 20:00:00,2026-12-16 20:00:00,脱机：本地草稿 2 张,2,0,0,0,20.00,"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",20.00,10.00,-10.00,,5.00\n"), std::string::npos) << csv;
}

TEST(ShiftReport, CountedPiecesBecomeLines)
{
    ShiftRecord r;
    CashCount c;
    c.pieces = {2, 0, 0, 0, 0, 3, 1, 0};
    r.countDetail = c.describe();
    const auto data = shiftReportData(r, "", false);
    ASSERT_EQ(data.detail.size(), 3u);
    EXPECT_EQ(data.detail[0].at("面额"), "100");
    EXPECT_EQ(data.detail[0].at("金额"), "200.00");
    EXPECT_EQ(data.detail[2].at("面额"), "0.5");
    EXPECT_EQ(data.detail[2].at("金额"), "0.50");
    EXPECT_EQ(data.variables.at("标题"), "交班报表");
    EXPECT_EQ(data.variables.at("补打"), "");
}
