// The business history against a real vanta-gateway: the downloaded documents newest first, a
// document changed on the server refreshed at the same row, one deleted on the server removed
// with success, a gateway stopped after the question leaves the local copy as it was, offline
// only "连接服务器失败！"; viewing a document from the list shows its lines. A sale saved
// offline is editable in the local list until the upload, then its row number is red.
#include "base/number.h"
#include "documents/saving/documentupload.h"
#include "documents/editor/tf_business.h"
#include "documents/saving/savesources.h"
#include "lists/tf_bill.h"
#include "lists/tf_billlocal.h"
#include "lists/tf_billindex.h"
#include "lists/ui_listwindows.h"
#include "sync/tabletransfer.h"
#include "support/ui/editorfixture.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vanta;

namespace {

class BillIndexOnline : public ::testing::Test {
protected:
    void SetUp() override
    {
        gw_.init(true);
        gw_.start();
        const std::string sid = gw_.login("demo", "demo123");
        // login returns either a session id or a text that starts with "error"; rfind(..., 0) is 0
        // only when sid begins with "error", so a failed login stops the test and prints what came
        // back.
        ASSERT_NE(sid.rfind("error", 0), 0u) << sid;
        // Address and session are set before f_.start(), so the fixture starts with an online
        // session already in place.
        f_.tdm->session.setGatewayAddress(gw_.gatewayUrl());
        f_.tdm->session.setSessionParameters(sid);
        f_.start();
        // Registers the list windows on the started fixture; open() then reaches the index through
        // f_.tdm->openers.
        registerListWindows(*f_.tdm, f_.ew);
        db::Connection conn = f_.tdm->openLocal();
        // Each of the four tables is copied in full from the server into the local database, so
        // the index has real documents to list; the goods and money headers each come with their
        // line table.
        server::TableTransfer t(f_.tdm->IHTTP(), f_.tdm->link(), conn, f_.tdm->programFolder());
        for (const char* table : {"进销单据", "进销单据明细", "收付款单", "收付款单明细"})
            t.full(table);
    }
    // The query start date is moved back 40 days before querying, and the query runs through a
    // real click, so the button's own handler fills the dataset.
    TF_BillIndex* open()
    {
        auto* w = static_cast<TF_BillIndex*>(f_.tdm->openers.billIndex(*f_.tdm));
        f_.area.addSubWindow(w)->showMaximized();
        w->E_DateB->setDate(QDate::currentDate().addDays(-40));
        QTest::mouseClick(w->B_Query, Qt::LeftButton);
        return w;
    }
    // Dataset rows count from 1 and view rows from 0: row 3 sets view index 2, and the assert
    // checks that the dataset's recNo followed the view to 3. Focus goes to the grid first, so the
    // current index changes as it would for the user.
    void selectRow(TF_BillIndex* w, int row)
    {
        w->SDBG->setFocus();
        w->SDBG->setCurrentIndex(w->SDBG->model()->index(row - 1, 2));
        ASSERT_EQ(w->dataset().recNo(), row);
    }
    // Runs raw SQL on the database behind the gateway, changing documents without the client
    // taking part.
    void onServer(const std::string& sql)
    {
        test::ServerDb(gw_).exec(sql);
    }
    // Runs a scalar query on the local database with number bound to its single ?, and returns the
    // result as an integer, such as a Count(*).
    std::int64_t local(const std::string& sql, const std::string& number)
    {
        return db::valueAsInt(f_.scalar(sql, {number}));
    }

    test::GatewayProcess gw_;
    test::EditorFixture f_;
};

} // namespace

TEST_F(BillIndexOnline, ListSyncChangedDeletedAndFailedDocuments)
{
    TF_BillIndex* w = open();
    db::Dataset& jy = w->dataset();
    ASSERT_GE(jy.recordCount(), 5);
    // Each row is compared with the one above it as text; with the fixed 19-character date format,
    // text order is date order, so row 1 must be the newest.
    for (int n = 2; n <= jy.recordCount(); ++n)
        EXPECT_GE(jy.row(n - 1).asString("单据日期"), jy.row(n).asString("单据日期")) << "newest first";
    EXPECT_TRUE(w->B_Sync->isEnabled());
    EXPECT_EQ(w->SDBG->model()->index(0, 1).data().toString().size(), 19) << "yyyy-mm-dd hh:mm:ss";

    // A goods document changed on the server: summary and a line amount.
    int row = 0;
    // The search starts at row 2, so the changed document is never the first row; the loop
    // condition stops it at the first row whose BillType is "YW".
    for (int n = 2; n <= jy.recordCount() && !row; ++n)
        if (jy.row(n).asString("BillType") == "YW")
            row = n;
    ASSERT_GT(row, 0);
    selectRow(w, row);
    const std::string changed = jy.current().asString("单据编号");
    // Two statements in one call: the header's summary, and the amount on the document's line with
    // the lowest ID. After a refresh, exactly one local line should therefore hold 12345.
    onServer("Update 进销单据 Set 摘要='服务器上改过' Where 单据编号='" + changed + "';"
             "Update 进销单据明细 Set 应收金额=12345 Where ID=(Select Min(ID) From 进销单据明细 Where 单据编号='" + changed + "')");
    // The first sync is answered No: the question must be asked, and the row must keep its old
    // summary.
    f_.messages->answer(false);
    QTest::mouseClick(w->B_Sync, Qt::LeftButton);
    EXPECT_EQ(f_.messages->last(), "是否要同步此单据？");
    EXPECT_NE(jy.current().asString("摘要"), "服务器上改过") << "No changes nothing";
    f_.messages->answer(true);
    QTest::mouseClick(w->B_Sync, Qt::LeftButton);
    EXPECT_EQ(f_.messages->last(), "单据同步成功。");
    // With Yes the document is fetched again; the list stays on the same row, and that row now
    // shows the server's summary.
    EXPECT_EQ(jy.recNo(), row) << "same row";
    EXPECT_EQ(jy.current().asString("单据编号"), changed);
    EXPECT_EQ(jy.current().asString("摘要"), "服务器上改过");
    // One line with the new amount and still one header: the refresh replaces the local copy
    // rather than adding to it.
    EXPECT_EQ(local("Select Count(*) From 进销单据明细 Where 单据编号=? And 应收金额=12345", changed), 1);
    EXPECT_EQ(local("Select Count(*) From 进销单据 Where 单据编号=?", changed), 1);

    // The gateway stops after the question: the local copy stays as it was.
    const std::int64_t lines = local("Select Count(*) From 进销单据明细 Where 单据编号=?", changed);
    // The hook runs while the question is being asked, so the gateway stops between the Yes and
    // the fetch. It is cleared right after the click, so later questions stop nothing.
    f_.messages->answer(true);
    f_.messages->onQuestion = [this](const QString&) { gw_.stop(); };
    QTest::mouseClick(w->B_Sync, Qt::LeftButton);
    f_.messages->onQuestion = nullptr;
    ASSERT_FALSE(f_.messages->messages().empty());
    // The failure must come as an Error message starting with 单据同步失败！. The local header and the
    // line count must match what they were before the attempt.
    EXPECT_EQ(f_.messages->messages().back().kind, test::ScriptedMessages::Kind::Error);
    EXPECT_TRUE(f_.messages->last().startsWith("单据同步失败！")) << f_.messages->last().toStdString();
    EXPECT_EQ(local("Select Count(*) From 进销单据 Where 单据编号=? And 摘要='服务器上改过'", changed), 1);
    EXPECT_EQ(local("Select Count(*) From 进销单据明细 Where 单据编号=?", changed), lines);
    EXPECT_EQ(jy.current().asString("单据编号"), changed);

    // Viewing it shows its lines from the local copy.
    QTest::mouseClick(w->B_Look, Qt::LeftButton);
    // B_Look opens the viewer as the active sub window; the cast yields null, and the test stops,
    // if anything else became active.
    auto* bill = qobject_cast<TF_Bill*>(f_.area.activeSubWindow()->widget());
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(bill->suffix(), "单据");
    // The viewer grid keeps a header row at index 0, hence lines + 1 rows; row 1, column 9 shows
    // the amount changed on the server.
    EXPECT_EQ(bill->SSG->rowCount(), lines + 1);
    EXPECT_EQ(bill->SSG->item(1, 9)->text(), "12345");

    // Offline: only the message.
    f_.tdm->session.setSessionParameters("");
    f_.messages->clear();
    QTest::mouseClick(w->B_Sync, Qt::LeftButton);
    ASSERT_EQ(f_.messages->messages().size(), 1u);
    EXPECT_EQ(f_.messages->last(), "连接服务器失败！");
}

TEST_F(BillIndexOnline, DocumentDeletedOnTheServerLeavesTheListWithSuccess)
{
    TF_BillIndex* w = open();
    db::Dataset& jy = w->dataset();
    const int before = jy.recordCount();
    selectRow(w, 1);
    const std::string gone = jy.current().asString("单据编号");
    // "CW" documents are stored in 收付款单, all others in 进销单据; each line table's name is the header
    // table's name followed by 明细.
    const std::string table = jy.current().asString("BillType") == "CW" ? "收付款单" : "进销单据";
    onServer("Delete From " + table + " Where 单据编号='" + gone + "';Delete From " + table + "明细 Where 单据编号='" + gone + "'");
    // Every question from here on is answered Yes.
    f_.messages->setDefaultAnswer(true);
    QTest::mouseClick(w->B_Sync, Qt::LeftButton);
    EXPECT_EQ(f_.messages->last(), "单据同步成功。");
    // The document deleted on the server leaves the list. findRow returns 0 when no row has that
    // number, and no local header remains.
    EXPECT_EQ(jy.recordCount(), before - 1);
    EXPECT_EQ(jy.findRow({{"单据编号", gone}}), 0);
    EXPECT_EQ(local("Select Count(*) From " + table + " Where 单据编号=?", gone), 0);
    // For example, with before = 8 the counter reads 第 1/7 条记录, the current row set back to 1.
    EXPECT_EQ(w->L_Rec->text(), QString("第 1/%1 条记录").arg(before - 1));
}

TEST_F(BillIndexOnline, SaleSavedOfflineIsEditableUntilUploadedThenRed)
{
    // The session id is kept so that it can be restored before the upload.
    const std::string sid = f_.tdm->session.sessionParameters();
    f_.tdm->session.setSessionParameters(""); // the gateway is out of reach
    TF_Business* e = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SO", "销售单");
    e->E_Serial->setFocus();
    // The code typed into E_Serial with Enter adds a line, and F8 saves; with no session, the save
    // produces a local number containing 本地.
    QTest::keyClicks(e->E_Serial, "6900000000012");
    QTest::keyClick(e->E_Serial, Qt::Key_Return);
    QTest::keyClick(e, Qt::Key_F8);
    const std::string local = e->E_Code->text().toStdString();
    ASSERT_NE(local.find("本地"), std::string::npos) << local;
    e->parentWidget()->close();

    auto* w = static_cast<TF_BillLocal*>(f_.tdm->openers.billLocal(*f_.tdm));
    // Registered under BillLocal the same way the other fixtures' open() does it.
    f_.tdm->registry().add("BillLocal");
    f_.area.addSubWindow(w)->showMaximized();
    // The offline sale is the only local draft listed, and while it is not uploaded, B_Edit is on.
    ASSERT_EQ(w->dataset().recordCount(), 1);
    EXPECT_EQ(w->dataset().current().asString("单据编号"), local);
    EXPECT_TRUE(w->B_Edit->isEnabled());

    f_.tdm->session.setSessionParameters(sid);
    // The upload uses the local database opener and the gateway link; it runs only after the
    // session is restored.
    documents::DocumentUpload upload(documents::ledoOpener(f_.tdm->programFolder(), VANTA_LOCAL_DB_PASSWORD),
                                     documents::gatewayLink(f_.tdm->IHTTP(), f_.tdm->link()));
    upload.run();
    // Requery reads the drafts again; the uploaded draft now carries a number without 本地.
    QTest::mouseClick(w->B_Requery, Qt::LeftButton);
    ASSERT_EQ(w->dataset().recordCount(), 1);
    const std::string uploaded = w->dataset().current().asString("单据编号");
    EXPECT_EQ(uploaded.find("本地"), std::string::npos) << uploaded;
    // Column 0 of row 0 is the row number; a red foreground marks the draft as uploaded. Only
    // B_Edit turns off, while view and delete stay available.
    const QVariant colour = w->SDBG->model()->index(0, 0).data(Qt::ForegroundRole);
    EXPECT_EQ(colour.value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(w->B_Edit->isEnabled());
    EXPECT_TRUE(w->B_Look->isEnabled());
    EXPECT_TRUE(w->B_Del->isEnabled());
}

TEST_F(BillIndexOnline, ReturnsAreListedWithTheirAmountsAndCountAgainstTheTotals)
{
    TF_BillIndex* w = open();
    const QAbstractItemModel* m = w->SDBG->model();
    int amountColumn = -1;
    // The amount column is found by its header text, so the test does not depend on column order;
    // the loop does not break, so with several matches the last one wins.
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("金额"))
            amountColumn = c;
    ASSERT_GE(amountColumn, 0);
    // The demo shop's returns of both kinds: each row shows what the document holds, the totals
    // line takes them off.
    for (const char* type : {"销售退货单", "进货退货单"}) {
        SCOPED_TRACE(type);
        // Choosing a type in CB_Type queries at once, without B_Query.
        w->CB_Type->setCurrentIndex(w->CB_Type->findText(QString::fromUtf8(type)));
        ASSERT_GT(m->rowCount(), 0);
        // Returns are listed with the positive amount the document holds.
        for (int r = 0; r < m->rowCount(); ++r)
            EXPECT_FALSE(m->index(r, amountColumn).data().toString().startsWith('-'));
        // The totals line shows the negated sums of that type: for one return of 1 item worth 50,
        // it reads 合计数量:-1    合计金额:-50.00.
        const double quantity = db::valueAsDouble(f_.scalar("Select Sum(合计数量) From 进销单据 Where 单据类型=?", {std::string(type)}));
        const double amount = db::valueAsDouble(f_.scalar("Select Sum(合计金额) From 进销单据 Where 单据类型=?", {std::string(type)}));
        EXPECT_EQ(w->L_Sum->text().toStdString(),
                  "合计数量:" + number::general(-quantity) + "    合计金额:" + number::fixed(-amount, 2));
    }
    // All types: what the other documents brought less the returns.
    w->CB_Type->setCurrentIndex(0);
    // The sign factor counts any type ending in 退货单 as negative. The quantity comes from goods
    // documents only; the amount also adds the money documents' 收款金额.
    const std::string sign = "(Case When 单据类型 Like '%退货单' Then -1 Else 1 End)";
    const double quantity = db::valueAsDouble(f_.scalar("Select Sum(" + sign + "*合计数量) From 进销单据"));
    const double amount = db::valueAsDouble(f_.scalar("Select Sum(" + sign + "*合计金额) From 进销单据")) +
                          db::valueAsDouble(f_.scalar("Select Sum(收款金额) From 收付款单"));
    EXPECT_EQ(w->L_Sum->text().toStdString(),
              "合计数量:" + number::general(quantity) + "    合计金额:" + number::fixed(amount, 2));
}
