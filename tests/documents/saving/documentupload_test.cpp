// Upload of local drafts: one transaction per draft, renumbering only after "0", the report.
#include "documents/saving/documentsave.h"
#include "documents/saving/documentupload.h"
#include "documents/saving/numbering.h"
#include "documents/saving/savefixture.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::documents;
using vanta::testing::FakeServer;
using vanta::testing::splitBatch;
using vanta::testing::TempLedoDb;

namespace {

// Three offline drafts: a purchase, a sale with three serial numbers, a receipt.
void addDrafts(TempLedoDb& db)
{
    // Every draft is inserted without 服务器, so each starts as not yet uploaded (服务器 Null). The
    // purchase has 应收=15 and 应付=4, the sale has 应收=30 and 应付=1, and the sale's summary is stored
    // as O'Neil's sale.
    auto c = db.open();
    c.exec(R"(
Insert InTo 进销草稿 (单据编号,单据日期,单据类型,摘要,业务员ID,客户ID,客户名称,合计数量,合计金额,结款日期,应收,应付,分店ID)
  Values ('IO-261215-本地-001','2026-12-15','进货单','进货',3,7,'供应商甲',2,20,'2026-12-22',15,4,2);
Insert InTo 进销草稿明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,成本,应收金额,备注,保修说明,附送,分店ID,源仓库ID)
  Values ('IO-261215-本地-001',1,'主仓库',11,'笔',2,'支',10,10,20,'','',0,2,0);
Insert InTo 进销草稿 (单据编号,单据日期,单据类型,摘要,业务员ID,客户ID,客户名称,合计数量,合计金额,应收,应付,分店ID)
  Values ('SO-261215-本地-001','2026-12-15 09:30:00','销售单','O''Neil''s sale',3,8,'客户乙',3,300,30,1,2);
Insert InTo 进销草稿明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,成本,应收金额,附送,分店ID,源仓库ID)
  Values ('SO-261215-本地-001',1,'主仓库',21,'手机',3,'台',100,80,300,0,2,0);
Insert InTo 序列号草稿 (单据编号,序列号,分店ID,仓库ID,仓库名称,商品ID,商品名称,成本,目的仓库ID,单价)
  Values ('SO-261215-本地-001','SN1',2,1,'主仓库',21,'手机',80,Null,100),
         ('SO-261215-本地-001','SN2',2,1,'主仓库',21,'手机',80,Null,100),
         ('SO-261215-本地-001','SN3',2,1,'主仓库',21,'手机',80,Null,100);
Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,收款人ID,收款人姓名,客户ID,客户名称,收款金额,制单人ID,制单人姓名,作废人ID,分店ID,过帐人ID,业务分店ID)
  Values ('SK-261215-本地-001','2026-12-15','收款单','',3,'王五',8,'客户乙',50,3,'王五',0,2,0,2);
Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,备注,分店ID)
  Values ('SK-261215-本地-001',1,'现金',50,'',2);
)");
}

// The report with nothing sent is a CRLF-led line for each of the two counts, both 0. No
// held-sales line is added when no sale is held.
const char* const kEmptyReport = "\r\n成功上传 0 条进销单据到服务器。\r\n成功上传 0 条收付款单到服务器。";

} // namespace

TEST(DraftUpload, EachDraftGoesUpInOneTransactionAndIsRenumbered)
{
    TempLedoDb db;
    FakeServer server;
    addDrafts(db);
    DocumentUpload upload(db.opener(), server.link());
    std::vector<std::pair<int, int>> progress;
    // The callback gets (done, total) once per draft sent. With three drafts that is (1,3), (2,3),
    // (3,3).
    auto r = upload.run([&](int done, int total) { progress.emplace_back(done, total); });

    // The purchase and the sale count as goods drafts and the receipt as a money draft. Each count
    // sits on its own CRLF-led line.
    EXPECT_EQ(r.report, "\r\n成功上传 2 条进销单据到服务器。\r\n成功上传 1 条收付款单到服务器。");
    // One number is requested per draft, by its kind code: the two goods drafts first, then the
    // receipt.
    EXPECT_EQ(server.numberRequests, (std::vector<std::string>{"IO", "SO", "SK"}));
    ASSERT_EQ(server.transactions.size(), 3u);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    // The fake server's default replies are kind-SRV-n, with n counting requests, so IO-SRV-1,
    // SO-SRV-2 and SK-SRV-3 show which request each draft got.
    auto purchase = splitBatch(server.transactions[0]);
    ASSERT_EQ(purchase.size(), 2u);
    EXPECT_NE(purchase[0].find("Insert InTo 进销单据 (单据编号,单据日期,"), std::string::npos);
    // The server number replaces the local one in the sent header, and the date goes out with
    // slashes: 2026-12-15 becomes 2026/12/15.
    EXPECT_NE(purchase[0].find("联系人ID,应付,应收) Values ('IO-SRV-1','2026/12/15',"), std::string::npos)
        << purchase[0];
    EXPECT_NE(purchase[0].find(",15,4)"), std::string::npos) << "the values stay in the order read";
    // rfind at position 0 checks that the statement starts with the given text.
    EXPECT_EQ(purchase[1].rfind("Insert InTo 进销单据明细 (单据编号,仓库ID", 0), 0u);
    EXPECT_NE(purchase[1].find("Values ('IO-SRV-1',1,'主仓库',11,'笔',2,"), std::string::npos);

    auto sale = splitBatch(server.transactions[1]);
    ASSERT_EQ(sale.size(), 5u); // header, one line, three serials
    // A sale's header lists 应收 before 应付, so its tail ,30,1 follows the draft. The time of day
    // survives the date conversion.
    EXPECT_NE(sale[0].find("联系人ID,应收,应付) Values ('SO-SRV-2','2026/12/15 09:30:00',"), std::string::npos);
    // The value read back is O'Neil's sale, and it is escaped again with doubled quotes for the
    // server's statement.
    EXPECT_NE(sale[0].find("'O''Neil''s sale'"), std::string::npos);
    EXPECT_NE(sale[0].find(",30,1)"), std::string::npos);
    // The serial rows follow the line in insertion order, so SN3 is last. A Null destination
    // warehouse is sent as the literal Null.
    EXPECT_NE(sale[4].find("Values ('SO-SRV-2','SN3',2,1,'主仓库',21,'手机',80,Null,100)"), std::string::npos)
        << sale[4];

    auto money = splitBatch(server.transactions[2]);
    ASSERT_EQ(money.size(), 2u);
    EXPECT_EQ(money[0].rfind("Insert InTo 收付款单 (单据编号,单据日期,单据类型,摘要,收款人ID", 0), 0u);
    EXPECT_EQ(money[1].rfind("Insert InTo 收付款单明细 (单据编号,现金银行ID", 0), 0u);

    // Uploaded drafts stay local, renamed to the server number with 服务器 set to 0. Their lines and
    // serials are renamed too.
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿 Where 服务器=0 And 单据编号 In ('IO-SRV-1','SO-SRV-2')"), 2);
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿明细 Where 单据编号 In ('IO-SRV-1','SO-SRV-2')"), 2);
    EXPECT_EQ(db.count("Select Count(*) From 序列号草稿 Where 单据编号='SO-SRV-2'"), 3);
    EXPECT_EQ(db.count("Select Count(*) From 收付草稿 Where 服务器=0 And 单据编号='SK-SRV-3'"), 1);
    EXPECT_EQ(db.count("Select Count(*) From 收付草稿明细 Where 单据编号='SK-SRV-3'"), 1);

    // A second upload finds nothing to send.
    auto again = upload.run();
    // Drafts with 服务器=0 are skipped, so the second run asks for no number and sends no
    // transaction. It also runs without a progress callback.
    EXPECT_EQ(again.report, kEmptyReport);
    EXPECT_EQ(server.transactions.size(), 3u);
    EXPECT_EQ(server.numberRequests.size(), 3u);
}

TEST(DraftUpload, NoDraftsGiveAnEmptyFirstLineAndTwoZeroCounts)
{
    TempLedoDb db;
    FakeServer server;
    auto r = DocumentUpload(db.opener(), server.link()).run();
    EXPECT_EQ(r.report, kEmptyReport);
    // Even with no drafts, the report keeps both lines, and no number is requested.
    EXPECT_TRUE(server.numberRequests.empty());
}

TEST(DraftUpload, RefusedOrUnnumberedDraftsStayUnchangedAndTheOthersGoUp)
{
    TempLedoDb db;
    FakeServer server;
    addDrafts(db);
    // Replies are used in request order: the purchase gets IO-SRV-7, the sale an empty reply, and
    // the receipt SK-SRV-9.
    server.numberReplies = {"IO-SRV-7", "", "SK-SRV-9"}; // the sale gets no number
    // Only the first transaction reply is set, so only the purchase is refused. The receipt, which
    // is the second transaction sent, gets the default reply.
    server.transactionReplies = {"Error: constraint"};   // the purchase is refused
    auto r = DocumentUpload(db.opener(), server.link()).run();
    // Both a refused transaction and an empty number leave a draft not uploaded. An empty number
    // is skipped rather than thrown.
    EXPECT_EQ(r.goods, 0);
    EXPECT_EQ(r.money, 1);
    EXPECT_EQ(server.transactions.size(), 2u);
    // Both goods drafts keep their local numbers, 服务器 Null, their line and their serials.
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿 Where 服务器 Is Null And 单据编号 Like '%本地%'"), 2);
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿明细 Where 单据编号='IO-261215-本地-001'"), 1);
    EXPECT_EQ(db.count("Select Count(*) From 序列号草稿 Where 单据编号='SO-261215-本地-001'"), 3);
    EXPECT_EQ(db.count("Select Count(*) From 收付草稿 Where 单据编号='SK-SRV-9' And 服务器=0"), 1);

    // Next time both goods drafts are tried again.
    FakeServer later;
    // A fresh fake server accepts both goods drafts, and the receipt is not sent again.
    auto next = DocumentUpload(db.opener(), later.link()).run();
    EXPECT_EQ(next.goods, 2);
    EXPECT_EQ(next.money, 0);
}

TEST(DraftUpload, RequestFailureStopsWithDraftsBeforeItKept)
{
    TempLedoDb db;
    FakeServer server;
    addDrafts(db);
    ServerLink link = server.link();
    int calls = 0;
    auto inner = link.newNumber;
    link.newNumber = [&](const std::string& kind) {
        // The second number request is the sale's. By then the purchase has already been numbered,
        // sent and marked.
        if (++calls == 2)
            throw std::runtime_error("connection refused");
        return inner(kind);
    };
    // The exception leaves run. The purchase stays uploaded (one row with 服务器=0), and the receipt,
    // never reached, keeps 服务器 Null.
    EXPECT_ANY_THROW(DocumentUpload(db.opener(), link).run());
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿 Where 服务器=0"), 1);
    EXPECT_EQ(db.count("Select Count(*) From 收付草稿 Where 服务器 Is Null"), 1);
}

TEST(DraftUpload, OfflineSavedDocumentUploadsLater)
{
    TempLedoDb db;
    FakeServer server;
    // With the server offline, saveGoods keeps the document as a local draft that the later upload
    // picks up.
    server.isOnline = false;
    DocumentSave save(db.opener(), server.link(), {});
    GoodsDocument d;
    d.kind = "IO";
    d.number = "IO-261215-本地-002";
    d.header.date = "2026-12-15";
    d.header.customerName = "供应商'丙";
    d.header.increase = 8;
    d.lines.resize(1);
    d.lines[0].goodsId = 5;
    d.lines[0].goodsName = "尺";
    d.lines[0].quantity = 1;
    save.saveGoods(d);

    server.isOnline = true;
    auto r = DocumentUpload(db.opener(), server.link()).run();
    EXPECT_EQ(r.goods, 1);
    auto sent = splitBatch(server.transactions.at(0));
    EXPECT_NE(sent[0].find("'供应商''丙'"), std::string::npos);
    EXPECT_NE(sent[0].find("应付,应收) Values ('IO-SRV-1'"), std::string::npos);
    // With increase 8 and nothing else set, the header tail is 8,0. The apostrophe from the save
    // is doubled like one read from SQL.
    EXPECT_NE(sent[0].find(",8,0)"), std::string::npos) << sent[0];
}

// A POS sale held and not paid is no sale yet: it stays local, and the report says how many did.
// A collected one goes up as any sale. Numbers that left the drafts are not made again.
TEST(DraftUpload, HeldPosSalesStayLocalAndTheReportCountsThem)
{
    TempLedoDb db;
    FakeServer server;
    addDrafts(db);
    {
        auto c = db.open();
        c.exec(R"(
Insert InTo 进销草稿 (单据编号,单据日期,单据类型,客户ID,合计数量,合计金额,实收金额,现金,分店ID,POS状态)
  Values ('SO-261215-本地-002','2026-12-15','销售单',8,1,7,7,7,2,1),
         ('SO-261215-本地-003','2026-12-15','销售单',8,1,9,9,9,2,2);
Insert InTo 进销草稿明细 (单据编号,商品ID,商品名称,数量,单价,应收金额,分店ID)
  Values ('SO-261215-本地-002',21,'手机',1,7,7,2), ('SO-261215-本地-003',21,'手机',1,9,9,2);
)");
    }
    auto r = DocumentUpload(db.opener(), server.link()).run();
    // The goods count of 3 is the purchase, sale 001 and sale 003. The held 002 is counted in held
    // instead.
    EXPECT_EQ(r.goods, 3);
    EXPECT_EQ(r.held, 1);
    // A held sale adds a third line: the held count followed by kHeldReport.
    EXPECT_EQ(r.report, "\r\n成功上传 3 条进销单据到服务器。\r\n成功上传 1 条收付款单到服务器。\r\n1" +
                            std::string(kHeldReport));
    for (const auto& t : server.transactions)
        EXPECT_EQ(t.find("SO-261215-本地-002"), std::string::npos);
    // The held draft keeps its local number, 服务器 Null and its line. Sale 003 became SO-SRV-3, as
    // the third number request, and kept POS状态 2.
    EXPECT_TRUE(db::isNull(db.scalar("Select 服务器 From 进销草稿 Where 单据编号='SO-261215-本地-002'")));
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿明细 Where 单据编号='SO-261215-本地-002'"), 1);
    EXPECT_EQ(db.count("Select POS状态 From 进销草稿 Where 单据编号='SO-SRV-3'"), 2);

    // The held sale, once collected, goes up with the next upload.
    db.open().exec("Update 进销草稿 Set POS状态=2 Where 单据编号='SO-261215-本地-002'");
    // Only the newly collected sale is sent. With nothing held, the third report line is gone.
    auto later = DocumentUpload(db.opener(), server.link()).run();
    EXPECT_EQ(later.goods, 1);
    EXPECT_EQ(later.held, 0);
    EXPECT_EQ(later.report, "\r\n成功上传 1 条进销单据到服务器。\r\n成功上传 0 条收付款单到服务器。");

    // Every local sale number of the day was renumbered: none of them is made again.
    auto c = db.open();
    // All three local sale numbers of the day have left the drafts, yet the next one is 004, not
    // 001.
    EXPECT_EQ(newLocalNumber(c, "SO", "销售单", "进销草稿", "2026-12-15", "2026-12-15"), "SO-261215-本地-004");
}
