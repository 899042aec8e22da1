// The document lists' queries on a real Ledo.db: the date range in every stored form, each filter
// condition bound as a parameter and taken literally, the money part under line conditions, the
// business history's order and lines rule, and deleting a draft whole or not at all.
#include "base/error.h"
#include "lists/documentlist.h"
#include "localdb/dataset.h"
#include "support/templedodb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace vanta;
using namespace vanta::lists;

namespace {

// Collects the 单据编号 values as a set, so order and repeated numbers do not matter to the
// comparisons.
std::set<std::string> numbers(db::Connection& conn, const BoundQuery& q)
{
    db::Dataset ds;
    ds.open(conn, q.sql, q.params);
    std::set<std::string> out;
    for (int n = 1; n <= ds.recordCount(); ++n)
        out.insert(ds.row(n).asString("单据编号"));
    return out;
}

DocumentFilter december()
{
    DocumentFilter f;
    f.dateFrom = "2026-12-01";
    f.dateTo = "2026-12-15";
    return f;
}

// SO-B has a time in its date, a literal % in its brief and a quote in its customer (doubled in
// the literal); SO-D has no lines; SK-E is the only money draft, with its account on the line.
class DocumentListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn_.exec(
            "Insert Into 进销草稿 (单据编号,单据日期,单据类型,摘要,业务员姓名,客户名称,合计数量,合计金额,现金银行名称,服务器) Values "
            "('SO-A','2026-12-05','销售单','【耳机】等商品','王经理','张三',2,100,'现金',NULL),"
            "('SO-B','2026-12-06 10:00:00','销售单','50%折扣','李库管','王五''s店',1,30,'工商银行',0),"
            "('IO-C','2026-12-07','进货单','进货','王经理','供应商甲',5,500,'现金','SO-20261207-0001'),"
            "('SO-D','2026-12-08','销售单','无明细','王经理','张三',0,0,'现金',NULL);"
            "Insert Into 进销草稿明细 (单据编号,仓库名称,商品名称,数量,应收金额) Values "
            "('SO-A','主仓','耳机',2,100),('SO-B','二仓','充电器',1,30),('IO-C','主仓','手机',5,500);"
            "Insert Into 收付草稿 (单据编号,单据日期,单据类型,摘要,收款人姓名,客户名称,收款金额,服务器) Values "
            "('SK-E','2026-12-09','收款单','收货款','李库管','张三',80,NULL);"
            "Insert Into 收付草稿明细 (单据编号,现金银行名称,金额) Values ('SK-E','工商银行',80);");
    }

    test::TempLedoDb file_;
    db::Connection conn_ = file_.open();
};

} // namespace

TEST_F(DocumentListTest, DateRangeListsTheEndDayAndNextMidnightInEveryStoredForm)
{
    struct Case {
        const char* stored;
        bool listed;
    };
    // The range reaches midnight of the 16th in dash, slash and T forms with or without
    // milliseconds; one second later or any time on the 30th is out.
    const Case cases[] = {
        {"2026-11-30 23:59:59", false}, {"2026-11-30", false},           {"2026-12-01", true},
        {"2026-12-01 00:00:00", true},  {"2026/12/01", true},            {"2026-12-15", true},
        {"2026-12-15 18:00:00", true},  {"2026/12/15 18:00", true},      {"2026-12-15T23:59:59", true},
        {"2026-12-16", true},           {"2026-12-16 00:00:00", true},   {"2026/12/16 00:00:00", true},
        {"2026-12-16T00:00:00.000", true}, {"2026-12-16 00:00:01", false}, {"2026-12-17", false},
    };
    for (const Case& c : cases) {
        // Each case starts from empty draft tables, and the goods and money drafts must both
        // follow the same rule.
        conn_.exec("Delete From 进销草稿; Delete From 收付草稿;");
        conn_.execute("Insert Into 进销草稿 (单据编号,单据日期,单据类型) Values ('SO-X',?,'销售单')", {std::string(c.stored)});
        conn_.execute("Insert Into 收付草稿 (单据编号,单据日期,单据类型) Values ('SK-X',?,'收款单')", {std::string(c.stored)});
        const auto listed = numbers(conn_, localDocumentsQuery(december()));
        EXPECT_EQ(listed.count("SO-X") == 1, c.listed) << c.stored;
        EXPECT_EQ(listed.count("SK-X") == 1, c.listed) << c.stored;
    }
}

TEST_F(DocumentListTest, ConditionsOfBothPartsAndTheMoneyPartUnderLineConditions)
{
    struct Case {
        const char* what;
        DocumentFilter filter;
        std::set<std::string> expected;
    };
    // Starts from the December range and applies one setter to it.
    auto with = [](auto set) {
        DocumentFilter f = december();
        set(f);
        return f;
    };
    // Line conditions leave SO-D, which has no lines, out; store and goods conditions apply only
    // to goods drafts, so SK-E drops out; 二仓 holds 充电器, not 耳机, so no single line meets both
    // conditions; % and _ match only themselves, so "%" finds just SO-B's brief.
    const Case cases[] = {
        {"no condition", december(), {"SO-A", "SO-B", "IO-C", "SO-D", "SK-E"}},
        {"type", with([](auto& f) { f.typeName = "收款单"; }), {"SK-E"}},
        {"customer", with([](auto& f) { f.customer = "张"; }), {"SO-A", "SO-D", "SK-E"}},
        {"manager: 收款人 for money", with([](auto& f) { f.manager = "李"; }), {"SO-B", "SK-E"}},
        {"number: drafts without lines drop out", with([](auto& f) { f.code = "S"; }), {"SO-A", "SO-B", "SK-E"}},
        {"brief with % taken literally", with([](auto& f) { f.brief = "50%"; }), {"SO-B"}},
        {"a lone % matches no brief without it", with([](auto& f) { f.brief = "%"; }), {"SO-B"}},
        {"an underscore is no wildcard", with([](auto& f) { f.brief = "_"; }), {}},
        {"quote in customer", with([](auto& f) { f.customer = "五's"; }), {"SO-B"}},
        {"account: goods header, money line", with([](auto& f) { f.account = "工商"; }), {"SO-B", "SK-E"}},
        {"warehouse leaves money out", with([](auto& f) { f.store = "主仓"; }), {"SO-A", "IO-C"}},
        {"goods leaves money out", with([](auto& f) { f.goods = "机"; }), {"SO-A", "IO-C"}},
        {"two line conditions on the same line", with([](auto& f) { f.store = "二仓"; f.goods = "耳机"; }), {}},
        {"injection text is only a value",
         with([](auto& f) { f.customer = "x' Or '1'='1"; }),
         {}},
    };
    for (const Case& c : cases) {
        const BoundQuery q = localDocumentsQuery(c.filter);
        // Typed values must never appear in the statement text, which shows that they are bound as
        // parameters; only customer, brief, type and store are checked here.
        for (const std::string& typed : {c.filter.customer, c.filter.brief, c.filter.typeName, c.filter.store}) {
            if (!typed.empty()) {
                EXPECT_EQ(q.sql.find(typed), std::string::npos) << c.what << ": typed text in the statement";
            }
        }
        EXPECT_EQ(numbers(conn_, q), c.expected) << c.what;
    }
}

TEST_F(DocumentListTest, RowsCarryTheListColumnsAndTheUploadMark)
{
    db::Dataset ds;
    const BoundQuery q = localDocumentsQuery(december());
    ds.open(conn_, q.sql, q.params);
    // The goods and money parts must give these 19 columns in this order.
    const std::vector<std::string> expected = {"单据编号", "单据日期", "单据类型", "摘要", "客户名称", "合计数量",
                                               "合计金额", "业务员姓名", "制单人姓名", "现金银行名称", "实收金额", "发票类型",
                                               "出库人姓名", "优惠金额", "附加费用", "过帐人ID", "服务器", "BillType",
                                               "收款状态"};
    ASSERT_EQ(ds.fieldCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < ds.fieldCount(); ++i)
        EXPECT_EQ(ds.fieldDef(i).name, expected[static_cast<std::size_t>(i)]);
    // For the money draft, 合计金额 comes from 收款金额 (80) and 业务员姓名 from 收款人姓名; BillType is CW for
    // money and YW for goods.
    ASSERT_TRUE(ds.locate({{"单据编号", std::string("SK-E")}}));
    EXPECT_EQ(ds.current().asString("BillType"), "CW");
    EXPECT_EQ(ds.current().asDouble("合计金额"), 80);
    EXPECT_EQ(ds.current().asString("业务员姓名"), "李库管");
    ASSERT_TRUE(ds.locate({{"单据编号", std::string("IO-C")}}));
    EXPECT_EQ(ds.current().asString("BillType"), "YW");
}

TEST_F(DocumentListTest, BusinessHistoryNewestFirstOnlyWithLines)
{
    conn_.exec("Insert Into 进销单据 (ID,单据编号,单据日期,单据类型,合计金额,过帐人ID) Values "
               "(1,'SO-1','2026-12-02 09:00:00','零售单',10,1),(2,'SO-2','2026-12-10 15:30:00','销售单',20,0),"
               "(3,'SO-3','2026-12-11 08:00:00','销售单',30,0);"
               "Insert Into 进销单据明细 (ID,单据编号,仓库名称,商品名称) Values (1,'SO-1','总店门市','可乐'),(2,'SO-2','总店门市','薯片');"
               "Insert Into 收付款单 (ID,单据编号,单据日期,单据类型,收款金额) Values (4,'SK-4','2026-12-05 12:00:00','收款单',50);"
               "Insert Into 收付款单明细 (ID,单据编号,现金银行名称,金额) Values (1,'SK-4','现金',50);");
    db::Dataset ds;
    const BoundQuery q = businessHistoryQuery(december());
    ds.open(conn_, q.sql, q.params);
    // SO-3 has no lines, so only three of the four documents are listed, newest first: SO-2 on the
    // 10th, SK-4 on the 5th, SO-1 on the 2nd.
    ASSERT_EQ(ds.recordCount(), 3) << "SO-3 has no lines";
    EXPECT_EQ(ds.fieldDef(0).name, "ID");
    EXPECT_EQ(ds.fieldDef(ds.fieldCount() - 1).name, "BillType");
    EXPECT_EQ(ds.row(1).asString("单据编号"), "SO-2");
    EXPECT_EQ(ds.row(2).asString("单据编号"), "SK-4");
    EXPECT_EQ(ds.row(3).asString("单据编号"), "SO-1");
    // "总店" matches the lines in 总店门市, and the money document drops out under a store condition.
    DocumentFilter f = december();
    f.store = "总店";
    EXPECT_EQ(numbers(conn_, businessHistoryQuery(f)), (std::set<std::string>{"SO-1", "SO-2"}));
}

TEST_F(DocumentListTest, DeleteDraftRemovesHeaderLinesAndSerialsOrNothing)
{
    // Serial rows exist for both SO-A and SO-B, so the first deletion must touch only SO-A's.
    conn_.exec("Insert Into 序列号草稿 (单据编号,序列号) Values ('SO-A','SN-1'),('SO-B','SN-2')");
    auto count = [&](const char* table, const char* number) {
        return std::get<std::int64_t>(
            conn_.scalar(std::string("Select Count(*) From ") + table + " Where 单据编号=?", {std::string(number)}));
    };
    // A YW draft is removed from its header, line and serial tables; a CW draft from the money
    // header and lines.
    deleteLocalDraft(conn_, "YW", "SO-A");
    for (const char* t : {"进销草稿", "进销草稿明细", "序列号草稿"}) {
        EXPECT_EQ(count(t, "SO-A"), 0) << t;
        EXPECT_EQ(count(t, "SO-B"), 1) << t << ": another draft stays";
    }
    deleteLocalDraft(conn_, "CW", "SK-E");
    EXPECT_EQ(count("收付草稿", "SK-E"), 0);
    EXPECT_EQ(count("收付草稿明细", "SK-E"), 0);

    // The serial rows cannot be deleted: the header and lines stay too.
    conn_.exec("Create Temp Trigger keep Before Delete On 序列号草稿 Begin Select Raise(Abort,'locked'); End");
    try {
        deleteLocalDraft(conn_, "YW", "SO-B");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "单据删除失败！");
    }
    // After the failed deletion, SO-B still has its row in all three tables.
    for (const char* t : {"进销草稿", "进销草稿明细", "序列号草稿"})
        EXPECT_EQ(count(t, "SO-B"), 1) << t;
}
