// Money drafts without a window: loading stored lines (also those whose account is gone), the kind
// a new number is asked for, an uploaded draft that is not written again, and new-number replies
// that are never taken as numbers.
#include "base/error.h"
#include "documents/documentkind.h"
#include "documents/saving/documentsave.h"
#include "documents/saving/documentupload.h"
#include "documents/linedatasets.h"
#include "documents/saving/moneydocument.h"
#include "documents/saving/savefixture.h"
#include "server/gatewayreply.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::documents;
using vanta::testing::FakeServer;
using vanta::testing::TempLedoDb;

namespace {

// Seeds one cash account with 帐号 001 and a draft of total 1200.5. Its two lines are 1000 on that
// account and 200.5 on account 9, which has no 现金银行 row.
void seed(TempLedoDb& db, const std::string& number, const std::string& type)
{
    auto c = db.open();
    c.exec("Insert Into 现金银行 (ID,帐号,名称) Values (1,'001','现金')");
    c.execute("Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,收款人ID,客户ID,客户名称,收款金额,制单人ID,分店ID) "
              "Values (?,'2026-12-15 10:00:00',?,'s',3,7,'甲',1200.5,1,2)",
              {number, type});
    c.execute("Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,备注,分店ID) Values (?,1,'现金',1000,'',2)",
              {number});
    c.execute("Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,备注,分店ID) Values (?,9,'已删账户',200.5,'x',2)",
              {number});
}

} // namespace

TEST(MoneyDraft, EveryStoredLineLoadsAndTheTotalIsTheirSum)
{
    TempLedoDb db;
    seed(db, "SK-261215-本地-001", "收款单");
    auto conn = db.open();
    LineDatasets ld;
    // The datasets are opened on the connection before lines are loaded into them.
    ld.open(conn);
    // The date comes back without its time, so 2026-12-15 10:00:00 gives 2026-12-15. An unknown
    // number gives an empty result rather than a throw.
    const auto h = readMoneyDraftHeader(conn, "SK-261215-本地-001");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->date, "2026-12-15");
    EXPECT_EQ(h->handlerId, 3);
    EXPECT_EQ(h->customerId, 7);
    EXPECT_FALSE(h->uploaded);
    EXPECT_FALSE(readMoneyDraftHeader(conn, "nope"));

    // Rows count from 1. The second line, whose account is gone, still loads with its stored id
    // and name but a Null 帐号. A third row with a Null ZHID follows the stored lines.
    loadMoneyDraftLines(conn, "SK-261215-本地-001", ld.lines("CW"));
    db::Dataset& cw = ld.lines("CW");
    EXPECT_EQ(cw.row(1).asString("ZHBH"), "001");
    EXPECT_EQ(cw.row(2).asInt("ZHID"), 9);
    EXPECT_EQ(cw.row(2).asString("ZHMC"), "已删账户");
    EXPECT_TRUE(cw.row(2).isNull("ZHBH"));
    EXPECT_TRUE(cw.row(3).isNull("ZHID"));
    // The CW total is the sum of the lines: 1000 + 200.5 = 1200.5. The SK dataset stays at 0.
    EXPECT_DOUBLE_EQ(ld.totals("CW").amount, 1200.5);
    EXPECT_DOUBLE_EQ(ld.totals("SK").amount, 0);

    // Removing the stored second line records its id; the only row left is never removed.
    cw.moveTo(2);
    const auto id = cw.current().asInt("ID");
    std::string deleted;
    // Deleting a stored line appends a comma and its ID to deleted, and the total drops to 1000.
    EXPECT_TRUE(deleteAccountLine(cw, deleted));
    EXPECT_EQ(deleted, "," + std::to_string(id));
    EXPECT_DOUBLE_EQ(ld.totals("CW").amount, 1000);
    // Rows are removed until one is left, and deleting that last row returns false.
    while (cw.recordCount() > 1)
        deleteAccountLine(cw, deleted);
    EXPECT_FALSE(deleteAccountLine(cw, deleted));
}

TEST(MoneyDraft, NewNumbersAreAskedForByTheKindTheServerKnows)
{
    struct Case {
        const char* kind;
        const char* type;
        const char* expected;
    };
    // CW becomes SK or FK by document type, and YW with 销售单 becomes SO. The other pairs, CW with
    // 销售单 among them, keep their code.
    for (const Case& c : {Case{"CW", "收款单", "SK"}, Case{"CW", "付款单", "FK"}, Case{"SK", "收款单", "SK"},
                          Case{"YW", "销售单", "SO"}, Case{"CW", "销售单", "CW"}, Case{"IO", "进货单", "IO"}})
        EXPECT_EQ(numberingKind(c.kind, c.type), c.expected) << c.kind << c.type;

    // A draft numbered CW-… (made by an older client) is uploaded under a receipt number.
    TempLedoDb db;
    seed(db, "CW-261215-本地-001", "收款单");
    FakeServer server;
    const UploadResult r = DocumentUpload(db.opener(), server.link()).run();
    // The CW-numbered draft is numbered as SK, and both of its lines are renamed with the header.
    EXPECT_EQ(server.numberRequests, std::vector<std::string>{"SK"});
    EXPECT_EQ(r.money, 1);
    EXPECT_EQ(db.count("Select Count(*) From 收付草稿 Where 单据编号='SK-SRV-1' And 服务器=0"), 1);
    EXPECT_EQ(db.count("Select Count(*) From 收付草稿明细 Where 单据编号='SK-SRV-1'"), 2);
}

TEST(MoneyDraft, AnErrorTextIsNeverANumber)
{
    TempLedoDb db;
    seed(db, "SK-261215-本地-001", "收款单");
    // The gateway's words are shown without its "error:" prefix.
    const std::pair<const char*, const char*> replies[] = {
        {"error:会话已过期", "会话已过期"}, {"error:未知的单据类型：CW", "未知的单据类型：CW"}, {"FK-20261215-0001", "FK-20261215-0001"}};
    // Each reply answers the draft's one number request. The error texts and even
    // FK-20261215-0001, given for a receipt, all throw before any transaction, and the message has
    // the prefix removed.
    for (const auto& [reply, shown] : replies) {
        FakeServer server;
        server.numberReplies.push_back(reply);
        try {
            DocumentUpload(db.opener(), server.link()).run();
            ADD_FAILURE() << reply;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("服务器没有给出有效的单据编号：") + shown);
        }
        EXPECT_TRUE(server.transactions.empty()) << reply;
        // Each failure leaves the draft's local number and 服务器 Null in place, so every pass starts
        // from the same state.
        EXPECT_EQ(db.count("Select Count(*) From 收付草稿 Where 单据编号='SK-261215-本地-001' And 服务器 Is Null"), 1);
    }
    // An empty reply means no number, while an error reply throws.
    EXPECT_EQ(server::reply::newNumber(""), std::nullopt);
    EXPECT_THROW(server::reply::newNumber("error:会话已过期"), Error);
}

TEST(MoneyDraft, AnUploadedDraftIsNotWrittenAgain)
{
    TempLedoDb db;
    seed(db, "SK-20261215-0001", "收款单");
    // The draft is marked uploaded in the database before the save.
    db.open().exec("Update 收付草稿 Set 服务器=0");
    FakeServer server;
    DocumentSave save(db.opener(), server.link(), {});
    MoneyDocument d;
    d.kind = "SK";
    d.number = "SK-20261215-0001";
    d.stored = true;
    d.uploaded = true;
    d.customerId = -1; // whatever the window holds: nothing is checked, nothing written
    d.brief = "changed";
    // An uploaded draft gets a refusal with an empty message, and the customer id of -1 is never
    // checked.
    const auto refusal = checkMoney(d);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->message.empty());
    // Nothing is written, so the summary is still s.
    save.saveMoney(d);
    EXPECT_EQ(db.count("Select Count(*) From 收付草稿 Where 摘要='s'"), 1);
    // Not shown as uploaded but uploaded meanwhile: refused with the reason.
    d.uploaded = false;
    d.customerId = 7;
    d.handlerId = 3;
    // The document no longer says uploaded, but the stored 服务器=0 still makes saveMoney throw
    // kDraftUploaded, and nothing is written.
    try {
        save.saveMoney(d);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), kDraftUploaded);
    }
    EXPECT_EQ(db.count("Select Count(*) From 收付草稿 Where 摘要='s'"), 1);
}
