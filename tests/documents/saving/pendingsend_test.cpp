// Exactly-once sending: the pending mark, the server check on the next attempt, the reading of
// replies, and saves that find their stored draft gone, uploaded or unconfirmed.
#include "base/error.h"
#include "documents/saving/businessdocument.h"
#include "documents/saving/documentsave.h"
#include "documents/saving/documentupload.h"
#include "documents/saving/pendingsend.h"
#include "documents/saving/savefixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vanta;
using namespace vanta::documents;
using vanta::testing::FakeServer;
using vanta::testing::TempLedoDb;

namespace {

GoodsDocument sale(const std::string& number)
{
    GoodsDocument d;
    d.kind = "SO";
    d.number = number;
    d.branchId = 2;
    d.header.date = "2026-12-15";
    d.header.settleDate = "2026-12-15";
    d.header.typeName = "销售单";
    d.header.customerId = 7;
    d.header.salesmanId = 3;
    d.header.keeperId = 4;
    d.header.totalQuantity = 1;
    d.header.totalAmount = 4;
    d.lines = {vanta::testing::goodsLine(11, "笔", 1, 4, 2), GoodsLine{}};
    return d;
}

MoneyDocument receipt(const std::string& number)
{
    MoneyDocument d;
    d.kind = "SK";
    d.number = number;
    d.date = "2026-12-15";
    d.typeName = "收款单";
    d.handlerId = 3;
    d.customerId = 7;
    d.totalAmount = 10;
    d.lines = {MoneyLine{0, 1, "现金", 10, ""}};
    return d;
}

// Two goods drafts and one money draft saved offline.
void offlineDrafts(TempLedoDb& db)
{
    FakeServer offline;
    offline.isOnline = false;
    DocumentSave save(db.opener(), offline.link(), {});
    save.saveGoods(sale("SO-261215-本地-001"));
    save.saveGoods(sale("SO-261215-本地-002"));
    save.saveMoney(receipt("SK-261215-本地-001"));
}

std::string mark(const TempLedoDb& db, const std::string& table, const std::string& number)
{
    const db::Value v = db.scalar("Select 服务器 From " + table + " Where 单据编号=?", {number});
    if (db::isNull(v))
        return "Null";
    if (auto t = std::get_if<std::string>(&v))
        return *t;
    return std::to_string(std::get<std::int64_t>(v));
}

} // namespace

TEST(PendingSend, RepliesAndNumbersAreReadStrictly)
{
    EXPECT_EQ(classifyTransactionReply("0"), ReplyKind::Committed);
    for (const char* refused : {"error:数据库忙", "Error: constraint", "ERROR"})
        EXPECT_EQ(classifyTransactionReply(refused), ReplyKind::Refused) << refused;
    for (const char* unclear : {"", "0\r\n", " 0", "<html>500</html>", "err", "1"})
        EXPECT_EQ(classifyTransactionReply(unclear), ReplyKind::Unclear) << unclear;

    EXPECT_EQ(validServerNumber("SO-20261215-0007", "SO"), std::optional<std::string>("SO-20261215-0007"));
    EXPECT_EQ(validServerNumber("", "SO"), std::nullopt);
    for (const char* bad : {"error:database is locked", "SO", "SO-1\r\n", "IO-1", "<html>", "SO-1'; Drop"}) {
        try {
            validServerNumber(bad, "SO");
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("服务器没有给出有效的单据编号：", 0), 0u) << e.what();
        }
    }
}

TEST(PendingSend, LostReplyOfAnUploadIsFoundOnTheServerAndNeverSentTwice)
{
    TempLedoDb db;
    offlineDrafts(db);
    FakeServer server;
    server.commitThenFail = true;
    EXPECT_THROW(DocumentUpload(db.opener(), server.link()).run(), Error);
    // The first draft went up and its reply was lost: it is pending under the number sent.
    EXPECT_EQ(server.committed, std::set<std::string>{"SO-SRV-1"});
    EXPECT_EQ(mark(db, "进销草稿", "SO-261215-本地-001"), "SO-SRV-1");
    EXPECT_EQ(mark(db, "进销草稿", "SO-261215-本地-002"), "Null");

    server.commitThenFail = false;
    auto r = DocumentUpload(db.opener(), server.link()).run();
    EXPECT_EQ(r.goods, 2);
    EXPECT_EQ(r.money, 1);
    EXPECT_EQ(r.unconfirmed, 0);
    EXPECT_EQ(server.transactions.size(), 3u); // the lost one, then the other two drafts
    EXPECT_EQ(server.queries.size(), 1u);
    EXPECT_EQ(server.numberRequests.size(), 3u);
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿 Where 服务器=0 And 单据编号='SO-SRV-1'"), 1);
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿明细 Where 单据编号='SO-SRV-1'"), 1);
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿 Where 服务器 Is Null Or 服务器<>0"), 0);
}

TEST(PendingSend, UnclearAnswersKeepThePendingNumberRefusalsReleaseOnlyAFirstSend)
{
    TempLedoDb db;
    offlineDrafts(db);
    FakeServer server;
    // First draft: garbage (pending); second: refused (released); receipt: "0".
    server.transactionReplies = {"<html>busy</html>", "error:数据库忙", "0"};
    auto r = DocumentUpload(db.opener(), server.link()).run();
    EXPECT_EQ(r.goods, 0);
    EXPECT_EQ(r.money, 1);
    EXPECT_EQ(r.unconfirmed, 1);
    EXPECT_EQ(r.report, std::string("\r\n成功上传 0 条进销单据到服务器。\r\n成功上传 1 条收付款单到服务器。\r\n1") +
                            kUnconfirmedReport);
    EXPECT_EQ(mark(db, "进销草稿", "SO-261215-本地-001"), "SO-SRV-1");
    EXPECT_EQ(mark(db, "进销草稿", "SO-261215-本地-002"), "Null");
    {
        // A pending draft loads as not uploaded (a text read as a number would be 0).
        auto c = db.open();
        EXPECT_FALSE(readDraftHeader(c, "SO-261215-本地-001")->uploaded);
    }

    // The resend under the pending number is refused: the mark stays, since the first request
    // may still land; the released draft gets a new number.
    server.transactionReplies = {"error:数据库忙"};
    r = DocumentUpload(db.opener(), server.link()).run();
    EXPECT_EQ(r.goods, 1);
    EXPECT_EQ(mark(db, "进销草稿", "SO-261215-本地-001"), "SO-SRV-1");
    EXPECT_EQ(server.numberRequests.size(), 4u);

    // The check itself fails: nothing is sent, the mark stays, the upload stops.
    server.failQuery = true;
    const auto sent = server.transactions.size();
    EXPECT_THROW(DocumentUpload(db.opener(), server.link()).run(), Error);
    EXPECT_EQ(server.transactions.size(), sent);
    EXPECT_EQ(mark(db, "进销草稿", "SO-261215-本地-001"), "SO-SRV-1");

    server.failQuery = false;
    r = DocumentUpload(db.opener(), server.link()).run();
    EXPECT_EQ(r.goods, 1);
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿 Where 服务器=0"), 2);
}

TEST(PendingSend, NumberReplyThatIsAnErrorTextIsAFailureNeverANumber)
{
    // Upload: stops with the reply named; nothing sent, nothing renumbered.
    TempLedoDb db;
    offlineDrafts(db);
    FakeServer server;
    server.numberReplies = {"error:database is locked"};
    try {
        DocumentUpload(db.opener(), server.link()).run();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "服务器没有给出有效的单据编号：database is locked");
    }
    EXPECT_TRUE(server.transactions.empty());
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿 Where 单据编号 Like '%本地%' And 服务器 Is Null"), 2);

    // Save: a failed number request; the sale stays under its local number, offline.
    TempLedoDb local;
    FakeServer busy;
    busy.numberReplies = {"error:database is locked"};
    std::vector<std::string> warnings;
    DocumentSave save(local.opener(), busy.link(), [&](const std::string& t) { warnings.push_back(t); });
    auto r = save.saveGoods(sale("SO-261215-本地-009"));
    EXPECT_EQ(r.number, "SO-261215-本地-009");
    EXPECT_TRUE(r.savedLocally);
    EXPECT_TRUE(r.wentOffline);
    EXPECT_EQ(warnings, std::vector<std::string>{kOfflineNotice});
    EXPECT_TRUE(busy.transactions.empty());
}

TEST(PendingSend, LocalFailureAfterTheServersZeroIsRecoveredByTheCheck)
{
    for (const bool byUpload : {true, false}) {
        SCOPED_TRACE(byUpload ? "next upload" : "next save");
        TempLedoDb db;
        FakeServer server;
        // Marking uploaded fails once the server has said "0" (a full disk, a locked file).
        db.open().exec("Create Trigger no_mark Before Update Of 服务器 On 进销草稿 When New.服务器=0 "
                       "Begin Select Raise(Abort, 'disk I/O error'); End");
        DocumentSave save(db.opener(), server.link(), {});
        auto r = save.saveGoods(sale("SO-261215-本地-001"));
        EXPECT_FALSE(r.uploaded);
        EXPECT_NE(r.requestError.find("服务器已保存单据 SO-SRV-1"), std::string::npos) << r.requestError;
        EXPECT_EQ(mark(db, "进销草稿", "SO-SRV-1"), "SO-SRV-1");
        db.open().exec("Drop Trigger no_mark");

        if (byUpload) {
            auto up = DocumentUpload(db.opener(), server.link()).run();
            EXPECT_EQ(up.goods, 1);
        } else {
            GoodsDocument again = sale(r.number);
            again.stored = true;
            again.lines[0].id = db.count("Select ID From 进销草稿明细");
            auto s = save.saveGoods(again);
            EXPECT_TRUE(s.uploaded);
            EXPECT_EQ(s.number, "SO-SRV-1");
        }
        EXPECT_EQ(server.transactions.size(), 1u); // never sent again
        EXPECT_EQ(server.queries.size(), 1u);
        EXPECT_EQ(mark(db, "进销草稿", "SO-SRV-1"), "0");
    }
}

TEST(PendingSend, StoredDraftGoneUploadedOrUnconfirmedIsNotWrittenAndSaysSo)
{
    TempLedoDb db;
    offlineDrafts(db);
    GoodsDocument open = sale("SO-261215-本地-001"); // an editor left open on the first draft
    open.stored = true;
    open.lines[0].id = db.count("Select Min(ID) From 进销草稿明细");
    open.header.brief = "改过的摘要";
    MoneyDocument money = receipt("SK-261215-本地-001");
    money.stored = true;

    FakeServer server;
    DocumentUpload(db.opener(), server.link()).run(); // renumbers every draft
    const auto before = db.count("Select Count(*) From 进销草稿明细");

    std::vector<std::string> warnings;
    DocumentSave save(db.opener(), server.link(), [&](const std::string& t) { warnings.push_back(t); });
    struct Case {
        std::function<void()> run;
        const char* message;
    };
    GoodsDocument uploaded = open;
    uploaded.number = "SO-SRV-1"; // the same draft under its server number, on the server
    for (const Case& c : {Case{[&] { save.saveGoods(open); }, kDraftGone},
                          Case{[&] { save.saveGoods(uploaded); }, kDraftUploaded},
                          Case{[&] { save.saveMoney(money); }, kDraftGone}}) {
        try {
            c.run();
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿 Where 摘要='改过的摘要'"), 0);
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿明细"), before);
    EXPECT_TRUE(warnings.empty());

    // A money draft sent without an answer waits for the upload's check.
    TempLedoDb other;
    offlineDrafts(other);
    FakeServer lost;
    lost.transactionReplies = {"0", "0", "<garbage>"};
    DocumentUpload(other.opener(), lost.link()).run();
    EXPECT_EQ(mark(other, "收付草稿", "SK-261215-本地-001"), "SK-SRV-3");
    try {
        DocumentSave(other.opener(), lost.link(), {}).saveMoney(money);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), kPendingMoney);
    }
}

TEST(PendingSend, PendingDraftSavedOnlineIsOnlyMarkedWhenTheServerHasIt)
{
    TempLedoDb db;
    FakeServer server;
    server.commitThenFail = true;
    std::vector<std::string> warnings;
    DocumentSave save(db.opener(), server.link(), [&](const std::string& t) { warnings.push_back(t); });
    auto r = save.saveGoods(sale("SO-261215-本地-001"));
    EXPECT_TRUE(r.wentOffline);
    EXPECT_FALSE(r.requestError.empty());

    GoodsDocument again = sale(r.number);
    again.stored = true;
    again.lines[0].id = db.count("Select ID From 进销草稿明细");
    // Held (the POS window's 挂单) it cannot be checked either.
    server.isOnline = true;
    server.commitThenFail = false;
    EXPECT_THROW(save.saveGoods(again, SaveMode::Hold), Error);
    auto s = save.saveGoods(again);
    EXPECT_TRUE(s.uploaded);
    EXPECT_EQ(s.number, "SO-SRV-1");
    EXPECT_EQ(warnings, (std::vector<std::string>{kFoundOnServer}));
    EXPECT_EQ(server.transactions.size(), 1u);
    EXPECT_EQ(db.count("Select Count(*) From 进销草稿 Where 服务器=0"), 1);
}

TEST(PendingSend, DraftUnderAServerNumberWithoutAMarkIsCheckedBeforeItIsSentAgain)
{
    // Left by an older client: saved online under SO-SRV-1, the transaction's answer lost, no
    // pending mark. The server has it in one file and not in the other.
    for (const bool onServer : {true, false}) {
        SCOPED_TRACE(onServer ? "on the server" : "not on the server");
        TempLedoDb db;
        FakeServer offline;
        offline.isOnline = false;
        DocumentSave(db.opener(), offline.link(), {}).saveGoods(sale("SO-SRV-1"));
        FakeServer server;
        if (onServer)
            server.committed.insert("SO-SRV-1");
        auto r = DocumentUpload(db.opener(), server.link()).run();
        EXPECT_EQ(r.goods, 1);
        EXPECT_TRUE(server.numberRequests.empty());
        EXPECT_EQ(server.queries.size(), 1u);
        EXPECT_EQ(server.transactions.size(), onServer ? 0u : 1u);
        EXPECT_EQ(mark(db, "进销草稿", "SO-SRV-1"), "0");
    }
}
