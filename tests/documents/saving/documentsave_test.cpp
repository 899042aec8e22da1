// Saving goods and money documents: statements, the local transaction, the server number,
// the server transaction and what the window must reload.
#include "base/error.h"
#include "documents/saving/documentsave.h"
#include "documents/saving/businessdocument.h"
#include "documents/saving/documentstatements.h"
#include "documents/saving/savefixture.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::documents;
using vanta::testing::FakeServer;
using vanta::testing::splitBatch;
using vanta::testing::TempLedoDb;

namespace {

// Every line built here passes 2 as goodsLine's fifth argument, whatever its price.
GoodsLine line(std::int64_t goodsId, const std::string& name, double qty, double price)
{
    return vanta::testing::goodsLine(goodsId, name, qty, price, 2);
}

// A new document of the kind with its lines in the first slots and blank slots after them.
GoodsDocument newDoc(const std::string& kind, const std::string& number, std::vector<GoodsLine> lines,
                     int blankSlots = 3)
{
    // The totals are summed from the given lines, with an unset quantity or amount counting as 0,
    // so a test that changes lines afterwards must set the totals itself. Increase 5 and decrease
    // 2 show up as ",5,2)" in the statements.
    GoodsDocument d;
    d.kind = kind;
    d.number = number;
    d.branchId = 2;
    auto& h = d.header;
    h.date = "2026-12-15";
    h.typeName = kind == "IO" ? "进货单" : "销售单";
    h.brief = "摘要";
    h.salesmanId = 3;
    h.salesmanName = "王五";
    h.customerId = 7;
    h.customerName = "客户甲";
    h.makerId = 3;
    h.makerName = "王五";
    h.keeperId = 4;
    h.keeperName = "赵六";
    h.settleDate = "2026-12-22";
    h.increase = 5;
    h.decrease = 2;
    for (const auto& l : lines) {
        h.totalQuantity += l.quantity.value_or(0);
        h.totalAmount += l.amount.value_or(0);
    }
    d.lines = std::move(lines);
    // With one line and the default three blanks, lines[1] to lines[3] are blank slots, which the
    // refusal cases below rely on.
    for (int i = 0; i < blankSlots; ++i)
        d.lines.push_back(GoodsLine{});
    return d;
}

// Members are built in declaration order, so db and server exist before save takes their opener
// and link. The callback collects every warning text.
struct Saver {
    TempLedoDb db;
    FakeServer server;
    std::vector<std::string> warnings;
    DocumentSave save{db.opener(), server.link(), [this](const std::string& t) { warnings.push_back(t); }};
};

} // namespace

// Only IO and IB name 应付 before 应收 on the server. The local statement keeps 应收,应付 for every kind,
// so a purchase's increase sits in 应收 locally and in 应付 on the server.
TEST(SaveStatements, ServerAmountPairSwapsForPurchaseSideOnly)
{
    struct Case { const char* kind; const char* serverTail; };
    const Case cases[] = {{"IO", "联系人ID,应付,应收) Values"}, {"IB", "联系人ID,应付,应收) Values"},
                          {"SO", "联系人ID,应收,应付) Values"}, {"SB", "联系人ID,应收,应付) Values"},
                          {"PG", "联系人ID,应收,应付) Values"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto doc = newDoc(c.kind, std::string(c.kind) + "-261215-本地-001", {line(11, "笔", 1, 3)});
        auto server = splitBatch(serverGoodsStatements(doc, std::string(c.kind) + "-SRV-9"));
        ASSERT_GE(server.size(), 2u);
        EXPECT_NE(server[0].find(c.serverTail), std::string::npos) << server[0];
        // The values stay increase, decrease whatever the column order.
        EXPECT_NE(server[0].find(",5,2)"), std::string::npos) << server[0];
        EXPECT_NE(server[0].find("'2026/12/15'"), std::string::npos) << "server dates use slashes";
        auto local = localGoodsStatements(doc);
        EXPECT_NE(local[0].find("源商品ID,应收,应付) Values"), std::string::npos) << local[0];
        EXPECT_NE(local[0].find(",5,2)"), std::string::npos);
    }
    // The wrapper sends any @@Error to IsError, which rolls back a transaction that is still open.
    EXPECT_EQ(transactionBatch(serverStatement("Delete From X")),
              "Begin Tran Delete From X If @@Error>0 GoTo IsError Commit Tran IsError:If "
              "@@TranCount>0 Rollback Tran");
}

TEST(SaveStatements, EmptySummaryAndFreeGift)
{
    // The default brief brackets the first slot's name, so a blank first slot gives empty brackets
    // even when a later line has goods.
    EXPECT_EQ(defaultBrief({line(1, "铅笔", 1, 1), GoodsLine{}}), "【铅笔】等商品");
    EXPECT_EQ(defaultBrief({GoodsLine{}, line(1, "铅笔", 1, 1)}), "【】等商品");
    auto gift = line(1, "赠品", 1, 0);
    // A price of 0 or no price at all makes a free gift, while 0.01 does not.
    EXPECT_TRUE(isFreeGift(gift));
    gift.price.reset();
    EXPECT_TRUE(isFreeGift(gift));
    EXPECT_FALSE(isFreeGift(line(1, "笔", 1, 0.01)));
}

// Each case breaks one rule on an otherwise valid sale. The first case breaks customer and
// salesman at once and gets only the customer text, so the customer is checked first. The window
// picks the wording for the same field: 导购员 and 出库人 on the POS, 业务员 and 仓管员 in the editor. An
// uploaded document is refused with empty text and focus.
TEST(SaveChecks, RefusalsInOrderWithTheWindowsTexts)
{
    struct Case { const char* name; void (*change)(GoodsDocument&); SaveWindow window; const char* text; const char* focus; };
    const Case cases[] = {
        {"customer", [](GoodsDocument& d) { d.header.customerId = -1; d.header.salesmanId = 0; }, SaveWindow::Editor, "客户必须输入！", "E_Cus"},
        {"salesman", [](GoodsDocument& d) { d.header.salesmanId = 0; }, SaveWindow::Editor, "业务员必须输入！", "DBLCB_Manage"},
        {"guide", [](GoodsDocument& d) { d.header.salesmanId = 0; }, SaveWindow::Pos, "导购员必须输入！", "DBLCB_Manage"},
        {"keeper", [](GoodsDocument& d) { d.header.keeperId = 0; }, SaveWindow::Editor, "仓管员必须输入！", "DBLCB_Store"},
        {"issuer", [](GoodsDocument& d) { d.header.keeperId = 0; }, SaveWindow::Pos, "出库人必须输入！", "DBLCB_Store"},
        {"quantity zero", [](GoodsDocument& d) { d.header.totalQuantity = 1 + -1; }, SaveWindow::Editor, "商品必须录入！", ""},
        {"uploaded", [](GoodsDocument& d) { d.uploaded = true; d.header.customerId = -1; }, SaveWindow::Pos, "", ""},
        // A blank slot (no goods) that would count in the totals is named by its line number,
        // before the total is looked at (a +1 and a -1 on a blank line would hide it).
        {"blank line with a quantity", [](GoodsDocument& d) { d.lines[2].quantity = 2; },
         SaveWindow::Editor, "第3行有数量或金额但没有商品！请选择商品或删除该行。", "SDBG"},
        {"blank line with an amount", [](GoodsDocument& d) { d.lines[1].price = 2.85; d.lines[1].amount = 2.85; },
         SaveWindow::Pos, "第2行有数量或金额但没有商品！请选择商品或删除该行。", "SDBG"},
        {"blank line cancelling the total", [](GoodsDocument& d) { d.lines[1].quantity = -1; d.header.totalQuantity = 0; },
         SaveWindow::Editor, "第2行有数量或金额但没有商品！请选择商品或删除该行。", "SDBG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = newDoc("SO", "SO-1", {line(1, "笔", 1, 1)});
        c.change(d);
        auto r = checkGoods(d, c.window);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->message, c.text);
        EXPECT_EQ(r->focus, c.focus);
    }
    // The unchanged sale passes in the editor.
    EXPECT_FALSE(checkGoods(newDoc("SO", "SO-1", {line(1, "笔", 1, 1)}), SaveWindow::Editor));
    // A blank slot with only a price or a remark counts for nothing and is no reason to refuse.
    auto priced = newDoc("SO", "SO-1", {line(1, "笔", 1, 1)});
    // A price on lines[1], a remark on lines[2] and an explicit zero quantity on lines[3] add
    // nothing to the totals, so the check lets them through.
    priced.lines[1].price = 5;
    priced.lines[2].remark = "备注";
    priced.lines[3].quantity = 0;
    EXPECT_FALSE(checkGoods(priced, SaveWindow::Editor));
    // line is 1-based, so the amount on lines[3] names grid row 4.
    const auto named = checkGoods([] { auto d = newDoc("SO", "SO-1", {line(1, "笔", 1, 1)}); d.lines[3].amount = 1; return d; }(),
                                  SaveWindow::Editor);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->line, 4) << "the grid row to stand on";
}

TEST(GoodsSave, StoredHeaderTotalsAreTheSumsOfTheStoredLines)
{
    // The window's totals disagree with its lines (a label read before the last edit, a blank
    // slot's price): header and server header still carry the sums of the lines stored.
    Saver s;
    // The stored lines are 2 × 1.5 = 3 and 1 × 0.25 = 0.25, giving 3 pieces and 3.25 in all. The
    // header's 103 and 102.85 give way to those sums, and the priced blank slot is not stored.
    auto doc = newDoc("SO", "SO-261215-本地-001", {line(1, "笔", 2, 1.5), line(2, "本", 1, 0.25)});
    doc.header.totalQuantity = 103;
    doc.header.totalAmount = 102.85;
    doc.lines[3].price = 9; // a blank slot with a price and nothing else
    const SaveResult r = s.save.saveGoods(doc);
    ASSERT_TRUE(r.uploaded);
    auto conn = s.db.open();
    EXPECT_EQ(conn.scalar("Select 合计数量 From 进销草稿"), db::Value(3.0));
    EXPECT_EQ(conn.scalar("Select 合计金额 From 进销草稿"), db::Value(3.25));
    EXPECT_EQ(conn.scalar("Select Count(*) From 进销草稿明细"), db::Value(std::int64_t(2)));
    // The header is the first statement of the first server transaction and carries the same 3 and
    // 3.25.
    const std::string header = splitBatch(s.server.transactions.at(0)).at(0);
    EXPECT_NE(header.find(",3,3.25,"), std::string::npos) << header;
}

TEST(GoodsSave, OnlineSaleIsNumberedStoredAndMarkedUploaded)
{
    Saver s;
    // The zero price makes the second line a free gift, and the cleared brief is rebuilt from the
    // first slot.
    auto doc = newDoc("SO", "SO-261215-本地-001", {line(11, "笔", 2, 3.5), line(12, "纸", 1, 0)});
    doc.header.brief.clear();
    SerialRow sn;
    sn.serial = "SN001";
    sn.goodsId = 11;
    sn.goodsName = "笔";
    doc.serials.push_back(sn);

    auto r = s.save.saveGoods(doc);
    // One number request goes out for the kind. The fake server answers SO-SRV-1, and the draft is
    // stored under that number in place of the local one.
    EXPECT_EQ(s.server.numberRequests, std::vector<std::string>{"SO"});
    EXPECT_EQ(r.number, "SO-SRV-1");
    EXPECT_TRUE(r.uploaded);
    EXPECT_FALSE(r.savedLocally);
    ASSERT_EQ(s.server.transactions.size(), 1u);
    auto sent = splitBatch(s.server.transactions[0]);
    ASSERT_EQ(sent.size(), 4u); // header, two lines, one serial
    EXPECT_EQ(sent[3].rfind("Insert InTo 序列号 (单据编号,序列号", 0), 0u);

    // 服务器=0 marks the draft uploaded.
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿 Where 单据编号='SO-SRV-1' And 服务器=0"), 1);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细 Where 单据编号='SO-SRV-1'"), 2);
    EXPECT_EQ(s.db.count("Select Count(*) From 序列号草稿 Where 单据编号='SO-SRV-1'"), 1);
    EXPECT_EQ(std::get<std::string>(s.db.scalar("Select 摘要 From 进销草稿")), "【笔】等商品");
    // count returns the selected value, so 附送 is 1 for the free gift and 0 for the priced line. 应收
    // holds the increase of 5.
    EXPECT_EQ(s.db.count("Select 附送 From 进销草稿明细 Where 商品ID=12"), 1);
    EXPECT_EQ(s.db.count("Select 附送 From 进销草稿明细 Where 商品ID=11"), 0);
    EXPECT_DOUBLE_EQ(std::get<double>(s.db.scalar("Select 应收 From 进销草稿")), 5);
    EXPECT_TRUE(s.warnings.empty());
}

TEST(GoodsSave, NamesWithQuotesAreStoredUnchanged)
{
    Saver s;
    // Offline, only the local write happens. The names and a brief shaped like a statement come
    // back exactly, while the server text doubles each single quote.
    s.server.isOnline = false;
    auto doc = newDoc("SO", "SO-261215-本地-001", {line(11, "Tom's 笔", 1, 3)});
    doc.header.customerName = "O'Neil's 店";
    doc.header.brief = "it's '; Drop Table 进销草稿; --";
    s.save.saveGoods(doc);
    EXPECT_EQ(std::get<std::string>(s.db.scalar("Select 客户名称 From 进销草稿")), "O'Neil's 店");
    EXPECT_EQ(std::get<std::string>(s.db.scalar("Select 摘要 From 进销草稿")), doc.header.brief);
    EXPECT_EQ(std::get<std::string>(s.db.scalar("Select 商品名称 From 进销草稿明细")), "Tom's 笔");
    EXPECT_NE(serverGoodsStatements(doc, "SO-1").find("'O''Neil''s 店'"), std::string::npos);
}

TEST(GoodsSave, EveryLineIsStoredHoweverManyRowsPastTheTemplateSlots)
{
    Saver s;
    s.server.isOnline = false;
    std::vector<GoodsLine> lines;
    for (int i = 1; i <= 40; ++i)
        lines.push_back(line(100 + i, "商品" + std::to_string(i), 1, i)); // rows past the slots carry ID 0
    // With zero blank slots, all 40 lines with 40 distinct goods are stored.
    auto doc = newDoc("SO", "SO-261215-本地-001", lines, 0);
    auto r = s.save.saveGoods(doc);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细 Where 单据编号=?", {r.number}), 40);
    EXPECT_EQ(s.db.count("Select Count(Distinct 商品ID) From 进销草稿明细"), 40);

    // Reloaded: the stored lines carry their ids; five more rows are appended past them.
    GoodsDocument stored = doc;
    stored.stored = true;
    {
        auto c = s.db.open();
        // Ids are handed out in ID order, and the later check on goods 101 relies on that order
        // matching the order the lines were given.
        db::Statement st(c, "Select ID, 商品ID From 进销草稿明细 Order By ID");
        std::size_t i = 0;
        while (st.step())
            stored.lines[i++].id = st.integer(0);
    }
    stored.lines[0].quantity = 9;
    for (int i = 41; i <= 45; ++i)
        stored.lines.push_back(line(100 + i, "商品" + std::to_string(i), 1, i));
    // Lines with an id are updated and the five without one are inserted, giving 45 rows under one
    // header.
    s.save.saveGoods(stored);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细"), 45);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细 Where 数量=9 And 商品ID=101"), 1);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿"), 1);
}

TEST(GoodsSave, RemovingAStoredLineDeletesExactlyThatLine)
{
    Saver s;
    s.server.isOnline = false;
    auto first = newDoc("SO", "SO-A", {line(1, "甲", 1, 1), line(2, "乙", 1, 1), line(3, "丙", 1, 1)});
    auto other = newDoc("SO", "SO-B", {line(4, "丁", 1, 1)});
    s.save.saveGoods(first);
    s.save.saveGoods(other);
    auto idOf = [&](int goods) {
        return s.db.count("Select ID From 进销草稿明细 Where 商品ID=?", {std::int64_t(goods)});
    };
    // The stored draft drops its middle line. The kept lines carry their row ids, and the dropped
    // row's id goes into removedLineIds.
    first.stored = true;
    first.lines = {first.lines[0], first.lines[2]};
    first.lines[0].id = idOf(1);
    first.lines[1].id = idOf(3);
    first.removedLineIds = {idOf(2)};
    s.save.saveGoods(first);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细 Where 单据编号='SO-A'"), 2);
    // Only goods 2's row is gone, and SO-B's line is untouched.
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细 Where 商品ID=2"), 0);

    // The next saves carry an empty removed list and delete nothing more.
    first.removedLineIds.clear();
    // Saving both drafts again with an empty removed list leaves all three rows.
    other.stored = true;
    other.lines[0].id = idOf(4);
    s.save.saveGoods(first);
    s.save.saveGoods(other);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细"), 3);
    EXPECT_TRUE(s.server.transactions.empty()) << "stored drafts never contact the gateway";
}

TEST(GoodsSave, OfflineSaveKeepsTheLocalNumberAndNoMark)
{
    Saver s;
    s.server.isOnline = false;
    // Offline there is no number request. The local number stays, a reload is asked, and 服务器 stays
    // Null, the not-uploaded mark.
    auto r = s.save.saveGoods(newDoc("SO", "SO-261215-本地-001", {line(1, "笔", 1, 1)}));
    EXPECT_EQ(r.number, "SO-261215-本地-001");
    EXPECT_TRUE(r.savedLocally);
    EXPECT_TRUE(r.reload);
    EXPECT_TRUE(s.server.numberRequests.empty());
    EXPECT_TRUE(db::isNull(s.db.scalar("Select 服务器 From 进销草稿")));
}

TEST(GoodsSave, UploadedDocumentIsNotSavedAgain)
{
    Saver s;
    auto doc = newDoc("SO", "SO-SRV-5", {line(1, "笔", 1, 1)});
    // An uploaded document is left as it is: nothing is written, no number is asked and no reload
    // is asked.
    doc.uploaded = true;
    doc.stored = true;
    auto r = s.save.saveGoods(doc);
    EXPECT_FALSE(r.reload);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细"), 0);
    EXPECT_TRUE(s.server.numberRequests.empty());
}

TEST(GoodsSave, HoldStaysLocalWhileTheSessionStaysOnline)
{
    Saver s;
    // Hold keeps the local number without asking the server and without going offline.
    auto r = s.save.saveGoods(newDoc("SO", "SO-261215-本地-002", {line(1, "笔", 1, 1)}), SaveMode::Hold);
    EXPECT_EQ(r.number, "SO-261215-本地-002");
    EXPECT_TRUE(s.server.numberRequests.empty());
    EXPECT_TRUE(s.server.isOnline);
}

TEST(GoodsSave, FailedNumberRequestGoesOfflineAndSavesLocally)
{
    Saver s;
    // A failed number request switches the server offline and warns once. The draft is stored
    // under its local number and no transaction is sent.
    s.server.failNumber = true;
    auto r = s.save.saveGoods(newDoc("IO", "IO-261215-本地-001", {line(1, "笔", 1, 1)}));
    EXPECT_FALSE(s.server.isOnline);
    EXPECT_TRUE(r.wentOffline);
    EXPECT_TRUE(r.savedLocally);
    EXPECT_EQ(s.warnings, std::vector<std::string>{"由于网络故障系统自动脱机工作。请重新连接服务器。"});
    EXPECT_EQ(r.number, "IO-261215-本地-001");
    EXPECT_TRUE(s.server.transactions.empty());
    EXPECT_TRUE(db::isNull(s.db.scalar("Select 服务器 From 进销草稿")));
}

TEST(GoodsSave, FailedTransactionRequestAsksForReloadSoASecondSaveStoresNothingTwice)
{
    Saver s;
    // The number request succeeds and the transaction request fails, so the draft already carries
    // SO-SRV-1.
    s.server.failTransaction = true;
    auto doc = newDoc("SO", "SO-261215-本地-001", {line(1, "笔", 1, 1)});
    auto r = s.save.saveGoods(doc);
    EXPECT_FALSE(r.requestError.empty());
    EXPECT_TRUE(r.wentOffline);
    EXPECT_TRUE(r.reload);
    EXPECT_FALSE(r.uploaded);
    EXPECT_EQ(r.number, "SO-SRV-1");
    // Sent without an answer: the draft keeps the number it was sent under as its pending mark.
    EXPECT_EQ(std::get<std::string>(s.db.scalar("Select 服务器 From 进销草稿 Where 单据编号='SO-SRV-1'")), "SO-SRV-1");

    // The window reloads the stored draft; saving it again offline cannot ask the server, so
    // nothing is written.
    doc.number = r.number;
    doc.stored = true;
    // count returns the single line's ID.
    doc.lines[0].id = s.db.count("Select ID From 进销草稿明细");
    // Offline, a draft with a pending mark cannot be confirmed, so the save throws
    // kPendingUnconfirmed.
    try {
        s.save.saveGoods(doc);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), kPendingUnconfirmed);
    }

    // Online again: the server does not hold it, so the same number goes up once more.
    s.server.isOnline = true;
    s.server.failTransaction = false;
    // Back online, the save issues one query and then resends the transaction under the same
    // number. There is still one header, one line and one number request, and the mark turns to 0.
    auto again = s.save.saveGoods(doc);
    EXPECT_TRUE(again.uploaded);
    EXPECT_EQ(again.number, "SO-SRV-1");
    EXPECT_EQ(s.server.queries.size(), 1u);
    EXPECT_EQ(s.server.transactions.size(), 2u);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿"), 1);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细"), 1);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿 Where 服务器=0"), 1);
    EXPECT_EQ(s.server.numberRequests.size(), 1u);
}

TEST(GoodsSave, RefusedOrUnclearTransactionLeavesTheDraftUnderTheServerNumberNotUploaded)
{
    struct Case {
        const char* reply;
        bool pending; // an answer that is not the gateway's refusal keeps the pending mark
    };
    // The two replies beginning "error" or "Error" count as the gateway's refusal and leave the
    // mark Null. Any other reply, including "0" followed by a line break, keeps the number as the
    // pending mark. In every case the session stays online and no request error is recorded.
    for (const Case c : {Case{"error:数据库忙", false}, Case{"Error: constraint", false},
                         Case{"0\r\n", true} /* "0" with a line break is not "0" */, Case{"<html>", true}}) {
        SCOPED_TRACE(c.reply);
        Saver s;
        s.server.transactionReplies = {c.reply};
        auto r = s.save.saveGoods(newDoc("SO", "SO-L", {line(1, "笔", 1, 1)}));
        EXPECT_FALSE(r.uploaded);
        EXPECT_FALSE(r.savedLocally);
        EXPECT_TRUE(r.requestError.empty());
        EXPECT_TRUE(s.server.isOnline);
        EXPECT_EQ(r.number, "SO-SRV-1");
        const db::Value mark = s.db.scalar("Select 服务器 From 进销草稿 Where 单据编号='SO-SRV-1'");
        if (c.pending)
            EXPECT_EQ(std::get<std::string>(mark), "SO-SRV-1");
        else
            EXPECT_TRUE(db::isNull(mark));
    }
}

TEST(GoodsSave, EmptyNumberReplyKeepsTheLocalNumber)
{
    Saver s;
    // An empty number reply is not a failure: the session stays online, the local number is kept
    // and no transaction is sent.
    s.server.numberReplies = {""};
    auto r = s.save.saveGoods(newDoc("SO", "SO-L", {line(1, "笔", 1, 1)}));
    EXPECT_EQ(r.number, "SO-L");
    EXPECT_TRUE(r.savedLocally);
    EXPECT_TRUE(s.server.transactions.empty());
    EXPECT_TRUE(s.server.isOnline);
}

TEST(GoodsSave, LocalErrorRollsBackEverything)
{
    Saver s;
    s.server.isOnline = false;
    auto doc = newDoc("SO", "SO-L", {line(1, "笔", 1, 1)});
    s.save.saveGoods(doc);
    // A second new document under the same number fails on the header key: nothing of it stays.
    auto again = newDoc("SO", "SO-L", {line(2, "纸", 1, 1), line(3, "墨", 1, 1)});
    // The throw leaves only the first document's one line, so nothing of the second document
    // stays.
    EXPECT_THROW(s.save.saveGoods(again), Error);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细"), 1);
}

TEST(MoneySave, InsertUpdateAndRemovedLines)
{
    Saver s;
    MoneyDocument d;
    d.kind = "SK";
    d.number = "SK-261215-本地-001";
    d.branchId = 2;
    d.date = "2026-12-15";
    d.typeName = "收款单";
    d.handlerId = 3;
    d.handlerName = "王五";
    d.customerId = 7;
    d.customerName = "O'Neil";
    d.totalAmount = 1200.5;
    MoneyLine a{0, 1, "现金", 1000, ""}, b{0, 2, "工行", 200.5, "it's"}, blank{};
    d.lines = {a, b, blank};
    EXPECT_EQ(checkMoney(d), std::nullopt);
    // The blank third line is not stored, leaving two detail rows. 收款金额 takes the total and 业务分店ID
    // the branch, 2.
    s.save.saveMoney(d);
    EXPECT_DOUBLE_EQ(std::get<double>(s.db.scalar("Select 收款金额 From 收付草稿")), 1200.5);
    EXPECT_EQ(s.db.count("Select 业务分店ID From 收付草稿"), 2);
    EXPECT_EQ(s.db.count("Select Count(*) From 收付草稿明细"), 2);

    // This stored save updates b's row to 300 and deletes a's row through removedLineIds.
    d.stored = true;
    d.lines = {b};
    d.lines[0].id = s.db.count("Select ID From 收付草稿明细 Where 现金银行ID=2");
    d.lines[0].amount = 300;
    d.removedLineIds = {s.db.count("Select ID From 收付草稿明细 Where 现金银行ID=1")};
    d.totalAmount = 300;
    s.save.saveMoney(d);
    EXPECT_EQ(s.db.count("Select Count(*) From 收付草稿明细"), 1);
    EXPECT_DOUBLE_EQ(std::get<double>(s.db.scalar("Select 金额 From 收付草稿明细")), 300);
    // No transaction reached the fake server during these money saves.
    EXPECT_TRUE(s.server.transactions.empty());

    MoneyDocument clash = d;
    clash.stored = false; // the number is taken: writing fails as a whole
    try {
        s.save.saveMoney(clash);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "单据保存失败！");
    }

    // A customer of -1 and an unset handler are each refused with their own text.
    d.customerId = -1;
    EXPECT_EQ(checkMoney(d)->message, "客户必须输入！");
    d.customerId = 7;
    d.handlerId.reset();
    EXPECT_EQ(checkMoney(d)->message, "经手人必须输入！");
}

// A POS sale is held (POS状态 1) until it is collected (2); a collected sale is never saved,
// held or deleted again, whichever window tries.
TEST(GoodsSave, PosSaleStateIsStoredAndACollectedSaleIsNeverChangedOrDeleted)
{
    Saver s;
    s.server.isOnline = false;
    auto doc = newDoc("SO", "SO-261215-本地-003", {line(1, "笔", 1, 1)});
    doc.posState = PosState::Held;
    // Hold writes POS状态 1, and the collection of the stored draft writes 2. count returns the
    // stored value.
    s.save.saveGoods(doc, SaveMode::Hold);
    EXPECT_EQ(s.db.count("Select POS状态 From 进销草稿"), 1);
    doc.stored = true;
    doc.posState = PosState::Collected;
    s.save.saveGoods(doc);
    EXPECT_EQ(s.db.count("Select POS状态 From 进销草稿"), 2);

    // Again, as a second collection or a hold would: refused, nothing changed.
    const std::int64_t lines = s.db.count("Select Count(*) From 进销草稿明细");
    // The changed cash of 99 must never reach the stored row.
    doc.header.cash = 99;
    for (auto mode : {SaveMode::Normal, SaveMode::Hold}) {
        doc.posState = mode == SaveMode::Hold ? PosState::Held : PosState::Collected;
        try {
            s.save.saveGoods(doc, mode);
            ADD_FAILURE() << "a collected sale was saved again";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), kSaleCollected);
        }
    }
    // An editor's save carries no POS state and is refused as well.
    doc.posState = PosState::None;
    // The editor's save is refused as well, and deleteDraft refuses a collected sale. The state,
    // the cash of 0 and the line count all stay as they were.
    EXPECT_THROW(s.save.saveGoods(doc), Error);
    auto c = s.db.open();
    EXPECT_THROW(deleteDraft(c, doc.number), Error);
    EXPECT_EQ(s.db.count("Select POS状态 From 进销草稿"), 2);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿 Where 现金=0"), 1);
    EXPECT_EQ(s.db.count("Select Count(*) From 进销草稿明细"), lines);

    // An ordinary draft's save leaves POS状态 Null.
    auto other = newDoc("SO", "SO-261215-本地-004", {line(1, "笔", 1, 1)});
    // A save without a POS state leaves POS状态 Null.
    s.save.saveGoods(other);
    EXPECT_TRUE(db::isNull(s.db.scalar("Select POS状态 From 进销草稿 Where 单据编号='SO-261215-本地-004'")));
}
