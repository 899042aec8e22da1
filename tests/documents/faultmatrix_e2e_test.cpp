// Saving and uploading through a fault proxy in front of a real vanta-gateway: every fault on
// every request form the commands send, then a fault on the server check of the next attempt,
// then clean attempts. After every attempt each document is on the server at most once, its
// draft is kept, and a draft marked uploaded is the one on the server; after recovery each
// document is on the server exactly once and its draft is marked uploaded under that number.
#include "base/error.h"
#include "documents/saving/documentsave.h"
#include "documents/saving/documentupload.h"
#include "documents/saving/savefixture.h"
#include "documents/saving/savesources.h"
#include "server/gatewayclient.h"
#include "support/faultproxy.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace vanta;
using namespace vanta::documents;
using vanta::test::Fault;
using vanta::test::RequestForm;
using vanta::testing::TempLedoDb;

namespace {

// The client gives up after 1 s; a stalled request is held 1.5 s, then reaches the gateway.
constexpr long kClientTimeoutMs = 1000;
constexpr int kStallMs = 1500;

const Fault kFaults[] = {Fault::Refuse,  Fault::ResetMidReply, Fault::Stall,      Fault::Status500,
                         Fault::Garbage, Fault::NotGbk,        Fault::CommitDrop, Fault::ErrorText};
const RequestForm kForms[] = {RequestForm::NewNumber, RequestForm::Transaction};

// What the user is told when a request fails in this way.
std::string requestFailureText(Fault f)
{
    switch (f) {
    case Fault::Stall: return "连接服务器超时";
    case Fault::Status500: return "服务器返回错误：HTTP 500";
    case Fault::NotGbk: return "服务器的回复不是有效的 GBK 文字";
    default: return "连接服务器失败";
    }
}
bool isRequestFailure(Fault f) { return f != Fault::Garbage && f != Fault::ErrorText; }
// The faults whose request still reaches the gateway (it commits; only the answer is spoiled).
bool reachesServer(Fault f) { return f != Fault::Refuse && f != Fault::ErrorText; }

struct Totals {
    int cells = 0;
    int duplicates = 0;
    int losses = 0;
};

class FaultMatrix : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gw = new test::GatewayProcess;
        gw->init(true);
        gw->start();
        proxy = new test::FaultProxy(gw->baseUrl(), kStallMs);
        sid = new std::string(gw->login("demo", "demo123"));
    }
    static void TearDownTestSuite()
    {
        delete proxy;
        delete gw;
        delete sid;
        std::printf("fault matrix: %d cells (faults x forms x commands), %d duplicates, %d losses\n", totals.cells,
                    totals.duplicates, totals.losses);
    }
    void SetUp() override
    {
        ASSERT_NE(sid->rfind("error", 0), 0u) << *sid;
        session.setAddress(proxy->gatewayUrl());
        reconnect();
    }
    void reconnect() { session.setSessionParameters(*sid); }
    ServerLink link() { return gatewayLink(client, session); }
    void settle()
    {
        proxy->quiesce();
        proxy->clear();
    }

    static GoodsDocument sale(const std::string& number, const std::string& marker)
    {
        GoodsDocument d;
        d.kind = number.substr(0, 2);
        d.number = number;
        d.branchId = 2;
        auto& h = d.header;
        h.date = "2026-12-15";
        h.settleDate = "2026-12-15";
        h.typeName = d.kind == "IO" ? "进货单" : "销售单";
        h.brief = marker;
        h.customerId = 1;
        h.customerName = "客户";
        h.salesmanId = h.keeperId = h.makerId = 2;
        h.totalQuantity = 3;
        h.totalAmount = 70;
        d.lines = {vanta::testing::goodsLine(1, "键盘", 2, 25, 20), vanta::testing::goodsLine(2, "鼠标", 1, 20, 15),
                   GoodsLine{}};
        return d;
    }
    static MoneyDocument receipt(const std::string& number, const std::string& marker)
    {
        MoneyDocument d;
        d.kind = "SK";
        d.number = number;
        d.branchId = 2;
        d.date = "2026-12-15";
        d.typeName = "收款单";
        d.brief = marker;
        d.handlerId = 2;
        d.customerId = 1;
        d.totalAmount = 10;
        d.lines = {MoneyLine{0, 1, "现金", 10, ""}};
        return d;
    }

    std::int64_t onServer(const char* table, const std::string& marker)
    {
        return std::get<std::int64_t>(
            test::ServerDb(*gw).scalar(std::string("Select Count(*) From ") + table + " Where 摘要=?", {marker}));
    }

    // Never both, never neither: one draft per document; on the server at most once; a draft
    // marked uploaded carries the number the server holds it under. With done: exactly once and
    // marked.
    void expectConsistent(TempLedoDb& db, bool goods, const std::string& marker, bool done)
    {
        const char* draft = goods ? "进销草稿" : "收付草稿";
        const char* server = goods ? "进销单据" : "收付款单";
        SCOPED_TRACE(marker + (done ? " after recovery" : " after an attempt"));
        auto local = db.open();
        const auto drafts = std::get<std::int64_t>(
            local.scalar(std::string("Select Count(*) From ") + draft + " Where 摘要=?", {marker}));
        const auto held = onServer(server, marker);
        if (drafts != 1)
            ++totals.losses;
        if (held > 1)
            ++totals.duplicates;
        ASSERT_EQ(drafts, 1);
        ASSERT_LE(held, 1);
        db::Statement st(local, std::string("Select 单据编号,服务器 From ") + draft + " Where 摘要=?");
        st.bind(1, marker);
        ASSERT_TRUE(st.step());
        const std::string number = st.text(0);
        const db::Value mark = st.value(1);
        const bool uploaded = std::holds_alternative<std::int64_t>(mark) && std::get<std::int64_t>(mark) == 0;
        if (uploaded || done) {
            if (held != 1)
                ++totals.losses;
            EXPECT_TRUE(uploaded);
            ASSERT_EQ(held, 1);
            test::ServerDb c(*gw);
            EXPECT_EQ(std::get<std::string>(c.scalar(std::string("Select 单据编号 From ") + server + " Where 摘要=?",
                                                     {marker})),
                      number);
            const std::string lines = std::string(server) + "明细";
            EXPECT_EQ(std::get<std::int64_t>(c.scalar("Select Count(*) From " + lines + " Where 单据编号=?", {number})),
                      goods ? 2 : 1);
        }
    }

    static test::GatewayProcess* gw;
    static test::FaultProxy* proxy;
    static std::string* sid;
    static Totals totals;
    server::PlainSessionLink session;
    server::GatewayClient client{server::GatewayOptions{2000, kClientTimeoutMs, kClientTimeoutMs}};
};

test::GatewayProcess* FaultMatrix::gw = nullptr;
test::FaultProxy* FaultMatrix::proxy = nullptr;
std::string* FaultMatrix::sid = nullptr;
Totals FaultMatrix::totals;

std::string cellName(const char* command, RequestForm form, Fault fault)
{
    return std::string(command) + " / " + test::formName(form) + " / " + test::faultName(fault);
}

} // namespace

// The upload of drafts (the menu command and `ledo upload` run this core).
TEST_F(FaultMatrix, UploadThroughEveryFault)
{
    int cell = 0;
    for (const RequestForm form : kForms) {
        for (const Fault fault : kFaults) {
            const std::string name = cellName("upload", form, fault);
            SCOPED_TRACE(name);
            ++totals.cells;
            ++cell;
            TempLedoDb db;
            const std::string tag = "up" + std::to_string(cell) + "-";
            {
                vanta::testing::FakeServer offline;
                offline.isOnline = false;
                DocumentSave save(db.opener(), offline.link(), {});
                save.saveGoods(sale("SO-261215-本地-001", tag + "a"));
                save.saveGoods(sale("IO-261215-本地-001", tag + "b"));
                save.saveMoney(receipt("SK-261215-本地-001", tag + "c"));
            }
            auto check = [&](bool done) {
                expectConsistent(db, true, tag + "a", done);
                expectConsistent(db, true, tag + "b", done);
                expectConsistent(db, false, tag + "c", done);
            };

            // The fault hits the first request of the form.
            proxy->arm(form, fault);
            std::string said;
            try {
                said = DocumentUpload(db.opener(), link()).run().report;
            } catch (const Error& e) {
                said = e.what();
            }
            settle();
            std::string expected;
            if (isRequestFailure(fault))
                expected = requestFailureText(fault);
            else if (form == RequestForm::NewNumber)
                expected = "服务器没有给出有效的单据编号：";
            else
                expected = fault == Fault::Garbage ? kUnconfirmedReport : "成功上传 1 条进销单据到服务器。";
            EXPECT_NE(said.find(expected), std::string::npos) << said;
            check(false);
            // The fault really acted: a spoiled answer to a forwarded batch leaves the first
            // draft on the server and pending; a spoiled number sends nothing.
            if (form == RequestForm::Transaction && reachesServer(fault)) {
                EXPECT_EQ(onServer("进销单据", tag + "a"), 1);
                EXPECT_TRUE(std::holds_alternative<std::string>(
                    db.scalar("Select 服务器 From 进销草稿 Where 摘要=?", {tag + "a"})));
            } else if (form == RequestForm::NewNumber) {
                EXPECT_EQ(onServer("进销单据", tag + "a"), 0);
            }

            // The next upload's server check meets the same fault; then a clean upload.
            proxy->arm(RequestForm::TableQuery, fault);
            try {
                DocumentUpload(db.opener(), link()).run();
            } catch (const Error&) {
            }
            settle();
            check(false);
            const auto last = DocumentUpload(db.opener(), link()).run();
            EXPECT_EQ(last.unconfirmed, 0);
            check(true);
        }
    }
}

// The goods editor's online save (the POS collection runs the same core): a new sale saved
// through the fault, the next save of the reloaded draft with the check faulted, a clean save,
// then a clean upload for what stayed a local draft.
TEST_F(FaultMatrix, OnlineSaveThroughEveryFault)
{
    int cell = 0;
    for (const RequestForm form : kForms) {
        for (const Fault fault : kFaults) {
            const std::string name = cellName("save", form, fault);
            SCOPED_TRACE(name);
            ++totals.cells;
            ++cell;
            TempLedoDb db;
            const std::string marker = "sv" + std::to_string(cell);
            std::vector<std::string> warnings;
            DocumentSave save(db.opener(), link(), [&](const std::string& t) { warnings.push_back(t); });

            proxy->arm(form, fault);
            GoodsDocument doc = sale("SO-261215-本地-001", marker);
            const SaveResult first = save.saveGoods(doc);
            settle();
            std::string said = first.requestError;
            for (const auto& w : warnings)
                said += w;
            if (form == RequestForm::NewNumber) {
                EXPECT_EQ(said, kOfflineNotice);
                EXPECT_EQ(first.number, "SO-261215-本地-001");
            } else if (isRequestFailure(fault)) {
                EXPECT_NE(said.find(requestFailureText(fault)), std::string::npos) << said;
                EXPECT_TRUE(first.wentOffline);
            } else {
                EXPECT_EQ(said, ""); // a refused or unreadable answer is not announced
            }
            EXPECT_FALSE(first.uploaded);
            expectConsistent(db, true, marker, false);
            if (form == RequestForm::Transaction && reachesServer(fault)) {
                EXPECT_EQ(onServer("进销单据", marker), 1);
                EXPECT_EQ(std::get<std::string>(db.scalar("Select 服务器 From 进销草稿")), first.number);
            }

            // The window reloads the draft; the user saves again once reconnected.
            reconnect();
            doc.number = first.number;
            doc.stored = true;
            {
                auto c = db.open();
                db::Statement st(c, "Select ID From 进销草稿明细 Where 单据编号=? Order By ID");
                st.bind(1, doc.number);
                for (int i = 0; st.step(); ++i)
                    doc.lines[i].id = st.integer(0);
            }
            proxy->arm(RequestForm::TableQuery, fault);
            try {
                save.saveGoods(doc);
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()).rfind(kPendingUnconfirmed, 0), 0u) << e.what();
            }
            settle();
            expectConsistent(db, true, marker, false);

            reconnect();
            try {
                save.saveGoods(doc);
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), kDraftUploaded); // the faulted save's check may have found it
            }
            settle();
            DocumentUpload(db.opener(), link()).run();
            expectConsistent(db, true, marker, true);
        }
    }
}
