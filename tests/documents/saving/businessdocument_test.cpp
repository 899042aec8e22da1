// The goods editor's core: cash plan, account after cash, reading stored drafts into the slots,
// previous/next by text order, deleting a draft, the deleted-line list.
#include "documents/saving/businessdocument.h"
#include "documents/linedatasets.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::documents;

// The plan keeps net = cash + increase + decrease, and each *Left call recomputes the other
// account part from that sum, as traced below.
TEST(CashPlan, NetFollowsTheTotalAndTheRestGoesToTheIncrease)
{
    CashPlan p;
    p.discount = 5;
    p.extra = 2;
    p.cash = 10;
    // Net is the total less the discount plus the extra, 100 - 5 + 2 = 97, and the increase takes
    // what the cash leaves: 97 - 10 = 87.
    p.recompute(100);
    EXPECT_EQ(p.net, 97);
    EXPECT_EQ(p.increase, 87);
    p.increase = 50;
    // Setting the increase by hand moves the rest to the decrease: 97 - 10 - 50 = 37.
    p.increaseLeft();
    EXPECT_EQ(p.decrease, 37);
    p.decrease = 7;
    // Leaving the decrease refills the increase: 97 - 10 - 7 = 80.
    p.decreaseLeft();
    EXPECT_EQ(p.increase, 80);
    // Leaving the cash: the account part takes the rest, as the totals do.
    p.cash = 20;
    // The extra cash comes out of the increase while the decrease is kept: 97 - 20 - 7 = 70.
    p.cashLeft();
    EXPECT_EQ(p.increase, 70);
}

// Both windows' plans keep whole cents, whichever part follows the amount to collect.
TEST(CashPlan, EveryPartInWholeCentsWhicheverPartFollows)
{
    // A total of 10.004 less a discount of 0.005 is 9.999, which rounds to a net of 10. With 3.333
    // typed as cash, an increase follower gets 10 - 3.333 rounded to 6.67. A cash follower takes
    // the whole 10 and leaves the increase at 0.
    struct Case {
        CashPlan::Follower follower;
        double net, cash, increase;
    } cases[] = {
        {CashPlan::Follower::Increase, 10.0, 3.33, 6.67},
        {CashPlan::Follower::Cash, 10.0, 10.0, 0},
    };
    for (const Case& c : cases) {
        CashPlan p(c.follower);
        p.discount = 0.005;
        p.cash = 3.333;
        p.recompute(10.004);
        EXPECT_EQ(p.net, c.net);
        if (c.follower == CashPlan::Follower::Cash) {
            EXPECT_EQ(p.cash, c.cash);
        }
        EXPECT_EQ(p.increase, c.increase) << static_cast<int>(c.follower);
        EXPECT_EQ(p.decrease, 0);
    }
}

// The cases run in priority order. No cash clears the account to 0. Otherwise a nonzero current
// account wins, then the configured one, then the fallback.
TEST(CashPlan, AccountAfterCash)
{
    struct Case {
        double cash;
        std::int64_t current, configured, fallback, expected;
    } cases[] = {
        {0, 3, 2, 1, 0},  // no cash: no account
        {5, 3, 2, 1, 3},  // chosen stays
        {5, 0, 2, 1, 2},  // configured default
        {5, 0, 0, 1, 1},  // the account list's current row
    };
    for (const Case& c : cases)
        EXPECT_EQ(accountAfterCash(c.cash, c.current, c.configured, c.fallback), c.expected) << c.cash << " " << c.current;
}

// Leaving the account: the cash part is asked for only when an account is chosen and no cash is
// in the plan.
TEST(CashPlan, CashToEnterAfterTheAccount)
{
    // The result is true only when the cash is exactly 0 and the account is nonzero. A cash of -1
    // counts as a cash part already there.
    struct Case {
        double cash;
        std::int64_t account;
        bool expected;
    } cases[] = {
        {0, 3, true},     // an account, no cash yet
        {0, 0, false},    // no account
        {12.5, 3, false}, // cash already there
        {-1, 3, false},   // a cash part other than none
    };
    for (const Case& c : cases) {
        CashPlan p;
        p.cash = c.cash;
        EXPECT_EQ(p.cashToEnter(c.account), c.expected) << c.cash << " " << c.account;
    }
}

// A leading comma yields no empty entry, and an empty string yields an empty list.
TEST(DeletedLines, ParsesTheCommaList)
{
    EXPECT_EQ(parseDeletedLines(""), std::vector<std::int64_t>{});
    EXPECT_EQ(parseDeletedLines(",12,15"), (std::vector<std::int64_t>{12, 15}));
}

// Each test gets a fresh database file. Goods 1 is serial-managed with barcode 690 and goods 2 is
// not. Draft 009 also holds a line for goods 99, which 商品信息 lacks. Drafts 009 and 010 differ only
// in 服务器: Null against 0.
class DraftTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn_ = std::make_unique<db::Connection>(file_.open());
        conn_->exec("Insert Into 商品信息 (ID,名称,条形码,序列号管理) Values (1,'手机','690',1),(2,'耳机','691',0);"
                    "Insert Into 进销草稿 (单据编号,单据日期,单据类型,客户ID,客户名称,业务员ID,出库人ID,合计数量,合计金额,"
                    "发票类型,应收,应付,服务器,结款日期) Values "
                    "('SO-141214-本地-009','2014-12-14','销售单',12,'O''Neil',1,2,5,19,'收据',19,0,Null,'2014-12-21'),"
                    "('SO-141214-本地-010','2014-12-14','销售单',12,'张三',1,2,1,1,'',1,0,0,'2014-12-21'),"
                    "('IO-141214-本地-001','2014-12-14','进货单',12,'张三',1,2,1,1,'',1,0,Null,'2014-12-21');"
                    "Insert Into 进销草稿明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,成本,应收金额) Values "
                    "('SO-141214-本地-009',1,'主仓',1,'手机',4,'台',2.5,1,9),"
                    "('SO-141214-本地-009',1,'主仓',99,'已删商品',1,'个',10,1,10),"
                    "('SO-141214-本地-009',1,'主仓',2,'耳机',1,'副',10,1,10);");
        lines_.open(*conn_);
    }
    test::TempLedoDb file_;
    std::unique_ptr<db::Connection> conn_;
    LineDatasets lines_;
};

// A Null 服务器 reads as not uploaded and 0 reads as uploaded. The doubled quote in the stored name
// comes back as one, and a sale's 应收 fills the increase. An unknown number gives an empty result.
TEST_F(DraftTest, ReadsTheHeaderAndTheUploadMark)
{
    auto h = readDraftHeader(*conn_, "SO-141214-本地-009");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->values.customerName, "O'Neil");
    EXPECT_EQ(h->values.date, "2014-12-14");
    EXPECT_EQ(h->values.increase, 19);
    EXPECT_FALSE(h->uploaded);
    EXPECT_TRUE(readDraftHeader(*conn_, "SO-141214-本地-010")->uploaded);
    EXPECT_FALSE(readDraftHeader(*conn_, "nothing"));
}

// Draft 009's lines take rows 1 and 2 in insert order, 手机 then 耳机. The goods-99 line takes no row,
// so row 3 has no SPID. The totals are then 4 + 1 = 5 pieces and 9 + 10 = 19. ZT follows 序列号管理 and
// GG shows the barcode.
TEST_F(DraftTest, LoadsLinesIntoTheSlotsKeepingStoredAmountsAndSkippingUnknownGoods)
{
    db::Dataset& so = lines_.lines("SO");
    loadDraftLines(*conn_, "SO-141214-本地-009", so);
    EXPECT_EQ(so.recNo(), 1);
    EXPECT_EQ(so.row(1).asDouble("JE"), 9) << "the stored amount, not 4 x 2.5";
    EXPECT_TRUE(so.row(1).asBool("ZT"));
    EXPECT_EQ(so.row(1).asString("GG"), "690");
    EXPECT_EQ(so.row(2).asInt("SPID"), 2);
    EXPECT_TRUE(so.row(3).isNull("SPID"));
    EXPECT_EQ(lines_.totals("SO").quantity, 5);
    EXPECT_EQ(lines_.totals("SO").amount, 19);
}

// Forty-five stored lines fill 45 records, so the dataset grows past its template slots, and 45
// lines of quantity 1 total 45.
TEST_F(DraftTest, LoadsMoreLinesThanSlots)
{
    std::string sql = "Insert Into 进销草稿明细 (单据编号,商品ID,商品名称,数量,单价,应收金额) Values ";
    for (int i = 0; i < 45; ++i)
        sql += std::string(i ? "," : "") + "('IO-141214-本地-001',2,'耳机',1,1,1)";
    conn_->exec(sql);
    db::Dataset& io = lines_.lines("IO");
    loadDraftLines(*conn_, "IO-141214-本地-001", io);
    EXPECT_EQ(io.recordCount(), 45);
    EXPECT_EQ(lines_.totals("IO").quantity, 45);
}

// false asks for the next number and true for the previous, compared as text within one 单据类型. The
// only 进货单 has no neighbour, and the first 销售单 has no previous.
TEST_F(DraftTest, NeighboursCompareAsTextWithinTheType)
{
    EXPECT_EQ(neighbourDraft(*conn_, "销售单", "SO-141214-本地-009", false), "SO-141214-本地-010");
    EXPECT_EQ(neighbourDraft(*conn_, "销售单", "SO-141214-本地-010", true), "SO-141214-本地-009");
    EXPECT_FALSE(neighbourDraft(*conn_, "销售单", "SO-141214-本地-009", true));
    EXPECT_FALSE(neighbourDraft(*conn_, "进货单", "IO-141214-本地-001", false));
}

// The two other drafts remain, so only the named draft's header goes, and its lines and its one
// serial row go with it.
TEST_F(DraftTest, DeleteRemovesHeaderLinesAndSerials)
{
    conn_->exec("Insert Into 序列号草稿 (单据编号,序列号) Values ('SO-141214-本地-009','A1')");
    deleteDraft(*conn_, "SO-141214-本地-009");
    EXPECT_EQ(db::valueAsInt(conn_->scalar("Select Count(*) From 进销草稿明细 Where 单据编号='SO-141214-本地-009'")), 0);
    EXPECT_EQ(db::valueAsInt(conn_->scalar("Select Count(*) From 序列号草稿")), 0);
    EXPECT_EQ(db::valueAsInt(conn_->scalar("Select Count(*) From 进销草稿")), 2);
}
