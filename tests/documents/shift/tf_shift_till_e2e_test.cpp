// A day at the real till against a real vanta-gateway: a sale collected online at the POS window
// (F9, cash handed over), part of it refunded with Ctrl+T, a receipt uploaded. The shift window
// shows the server's documents to the cent online and the drafts' offline, says which, closes
// 10 short, prints the same figures, and the closed shift is listed after a restart.
#include "documents/saving/documentupload.h"
#include "documents/pos/refundfixture.h"
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "documents/saving/savesources.h"
#include "documents/shift/shownfigures.h"
#include "documents/shift/tf_shift.h"
#include "support/ui/editorfixture.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

class ShiftAtTillOnline : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three settings are appended to the default ini before the fixture is built, so the till
        // runs with them from its first start.
        f_ = std::make_unique<test::EditorFixture>(test::defaultSetIni() +
                                                   "POS收款账号=1\r\n钱箱指令=0\r\n收款自动打印=否\r\n");
        // The gateway is started before tillOnline logs the till in against it. The session id it
        // returns is kept in sid_ so that online(true) can restore it later.
        gw_.init(true);
        gw_.start();
        sid_ = test::tillOnline(*f_, gw_);
        // An answer that begins with "error" means the login failed. Because this ASSERT sits in
        // SetUp, it stops the test before any window is built.
        ASSERT_NE(sid_.rfind("error", 0), 0u) << sid_;
        f_->start();
        pw_.editors = f_->ew;
        pw_.collect = new TF_Collect(*f_->tdm, &f_->area);
        // Receipts printed at the POS are dropped. Only what the shift window prints, through
        // hooks_, is recorded.
        pw_.printReceipt = [](const printing::ReportData&, const std::string&) {};
        pos_ = new TF_POS(*f_->tdm, pw_);
        pos_->setUp();
        f_->area.addSubWindow(pos_)->show();
        pos_->activateWindow();
        // Every print from a shift window lands in printed_, which the test checks after the
        // close.
        hooks_.print = [this](const printing::ReportData& data, const std::string&) { printed_.push_back(data); };
    }
    void online(bool on)
    {
        // Going online restores the session saved in SetUp, while going offline leaves the session
        // for the drafts.
        if (on)
            f_->tdm->session.setSessionParameters(sid_);
        else
            f_->tdm->session.goOffline();
    }
    // Three 耳机 at 50 less a discount of 0.33, collected with 200 handed over.
    std::string sellThree()
    {
        // The same barcode is scanned three times through the serial field's Return key.
        for (int i = 0; i < 3; ++i) {
            pos_->E_Serial->setFocus();
            pos_->E_Serial->setText(QStringLiteral("6900000000012"));
            QTest::keyClick(pos_->E_Serial, Qt::Key_Return);
        }
        // The price is set straight on the SO dataset, so the gross is 3 × 50 = 150.00, the value
        // the test expects in L_Gross.
        db::Dataset& so = f_->ew->data.lines.lines("SO");
        so.edit();
        so.field("DJ").setDouble(50);
        so.post();
        pos_->NE_Del->setFocus();
        QTest::keyClick(pos_->NE_Del, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pos_->NE_Del, QStringLiteral("0.33"));
        QTest::keyClick(pos_->NE_Del, Qt::Key_Tab);
        // F9 opens the collect dialog modally, and keyClick does not return until that dialog
        // closes. This timer therefore runs inside the dialog's event loop, enters 200 and presses
        // F8. If the dialog is still open, it is rejected so the test does not hang.
        QTimer::singleShot(0, [this] {
            QTest::keyClick(pw_.collect->NE_Cash, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(pw_.collect->NE_Cash, QStringLiteral("200"));
            QTest::keyClick(pw_.collect->NE_Cash, Qt::Key_F8);
            if (pw_.collect->isVisible())
                pw_.collect->reject();
        });
        QTest::keyClick(pos_->SDBG, Qt::Key_F9);
        // The number shown after collecting is returned, and the test requires it to have no 本地
        // part.
        return pos_->E_Code->text().toStdString();
    }
    // A receipt of the cashier's, saved locally and uploaded as the upload command does.
    void receipt(double amount)
    {
        // The receipt is dated today, in the same form as the drafts' 单据日期.
        const std::string today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        auto conn = f_->tdm->openLocal();
        // The header and its single cash line share one number and one amount, so the draft is
        // complete before it is uploaded.
        conn.execute("Insert Into 收付草稿 (单据编号,单据日期,单据类型,客户ID,客户名称,收款金额,制单人ID,制单人姓名,分店ID) "
                     "Values ('SK-000000-本地-001',?,'收款单',12,'散客',?,?,?,1)",
                     {today, amount, f_->tdm->session.userId, f_->tdm->session.userName});
        conn.execute("Insert Into 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,分店ID) "
                     "Values ('SK-000000-本地-001',1,'现金',?,1)",
                     {amount});
        // The upload reads through a fresh local connection and sends over the till's gateway
        // link. It runs synchronously, so the receipt is on the server once run() returns.
        documents::DocumentUpload([this] { return f_->tdm->openLocal(); },
                                 documents::gatewayLink(f_->tdm->IHTTP(), f_->tdm->link()))
            .run();
    }
    // A server sum over the documents whose drafts this till holds, to the cent as shown.
    QString serverSum(const std::string& expr, const std::string& table, const std::string& type)
    {
        // The local draft table is chosen by the server table's name: 收付款单 maps to 收付草稿, and
        // anything else maps to 进销草稿. Each draft number of the given type is then summed on the
        // server. With no drafts the result is "0.00", and the formatting always uses two decimals
        // to match the label text.
        double total = 0;
        auto conn = f_->tdm->openLocal();
        db::Statement st(conn, std::string("Select 单据编号 From ") + (table == "收付款单" ? "收付草稿" : "进销草稿") +
                                   " Where 单据类型=?");
        st.bind(1, type);
        while (st.step())
            total += db::valueAsDouble(test::ServerDb(gw_).scalar(
                "Select Coalesce(Sum(" + expr + "),0) From " + table + " Where 单据编号=?", {st.value(0)}));
        return QString::number(total, 'f', 2);
    }
    // The label is found by its object name on the current shift_ window.
    QString label(const char* name) { return shift_->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    std::vector<QString> figures() { return test::shownFigures(*shift_); }

    // Members are destroyed in reverse order, so shift_ and f_ go before gw_ and the gateway
    // outlives the till that talks to it.
    test::GatewayProcess gw_;
    std::string sid_;
    std::unique_ptr<test::EditorFixture> f_;
    PosWindows pw_;
    TF_POS* pos_ = nullptr;
    ShiftHooks hooks_;
    std::vector<printing::ReportData> printed_;
    std::unique_ptr<TF_Shift> shift_;
};

} // namespace

TEST_F(ShiftAtTillOnline, FiguresEqualTheServersDocumentsOnlineAndTheDraftsOfflineAndTheCloseIsKept)
{
    const std::string sale = sellThree();
    // A sale collected online must carry a number without 本地.
    ASSERT_EQ(sale.find("本地"), std::string::npos) << sale;
    // A refund is made at the till against the sale, with one entry for row 0 and "1". The test
    // stops if no refund number comes back.
    const test::RefundSeen refund = test::refundAtTill(pos_, QString::fromStdString(sale), {{0, "1", {}}});
    ASSERT_FALSE(refund.number.empty()) << refund.give.toStdString();
    receipt(88.88);
    // The uploaded receipt still shows as exactly one draft with 服务器=0.
    ASSERT_EQ(db::valueAsInt(f_->scalar("Select Count(*) From 收付草稿 Where 服务器=0")), 1);

    // Online: every figure from the server's documents.
    shift_ = std::make_unique<TF_Shift>(*f_->tdm, hooks_);
    // The three server documents are the sale, the refund and the receipt.
    EXPECT_EQ(label("L_Source"), QStringLiteral("数据来源：联机：服务器单据 3 张，本地草稿 0 张"));
    EXPECT_EQ(label("L_Sales"), QStringLiteral("1"));
    EXPECT_EQ(label("L_Refunds"), QStringLiteral("1"));
    EXPECT_EQ(label("L_Gross"), serverSum("合计金额", "进销单据", "销售单"));
    EXPECT_EQ(label("L_Gross"), QStringLiteral("150.00"));
    EXPECT_EQ(label("L_Discount"), serverSum("优惠金额", "进销单据", "销售单"));
    EXPECT_EQ(label("L_Discount"), QStringLiteral("0.33"));
    EXPECT_EQ(label("L_RefundAmount"), serverSum("实收金额", "进销单据", "销售退货单"));
    EXPECT_EQ(label("L_CashOut"), serverSum("现金", "进销单据", "销售退货单"));
    EXPECT_EQ(label("L_Receipts"), QStringLiteral("1 笔  ") + serverSum("收款金额", "收付款单", "收款单"));
    // Cash in is the sale's cash plus the receipts. The 200 handed over does not count, only the
    // sale's 150 − 0.33 = 149.67.
    const QString cashIn = QString::number(
        serverSum("现金", "进销单据", "销售单").toDouble() + serverSum("收款金额", "收付款单", "收款单").toDouble(), 'f', 2);
    EXPECT_EQ(label("L_CashIn"), cashIn);
    EXPECT_EQ(label("L_CashIn"), QStringLiteral("238.55")); // 149.67 + 88.88
    const std::vector<QString> shownOnline = figures();
    // The online window is destroyed before the offline one is built.
    shift_.reset();

    // Offline: the same figures from the drafts, and it says so.
    online(false);
    shift_ = std::make_unique<TF_Shift>(*f_->tdm, hooks_);
    // The window is shown and made active so that typed keys reach E_Total.
    shift_->show();
    shift_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shift_.get()));
    EXPECT_EQ(label("L_Source"), QStringLiteral("数据来源：脱机：本地草稿 3 张"));
    // Every figure shown offline must equal its online counterpart, element by element.
    EXPECT_EQ(figures(), shownOnline);

    // Counted 10 short as one sum, closed with F8.
    const QString expected = label("L_Expected");
    // The counted cash is the expected cash less 10, as two-decimal text. That text is also what
    // the stored row and the listed grid are compared with.
    const QString counted = QString::number(expected.toDouble() - 10, 'f', 2);
    shift_->E_Total->setFocus();
    QTest::keyClicks(shift_->E_Total, counted);
    EXPECT_EQ(label("L_Diff"), QStringLiteral("-10.00"));
    f_->messages->clear();
    // The close question is answered yes, and exactly one message may appear.
    f_->messages->answer(true);
    QTest::keyClick(shift_->E_Total, Qt::Key_F8);
    ASSERT_EQ(f_->messages->messages().size(), 1u);
    EXPECT_EQ(db::valueAsDouble(f_->scalar("Select 差额 From 交班记录")), -10);
    EXPECT_EQ(db::valueAsDouble(f_->scalar("Select 实点现金 From 交班记录")), counted.toDouble());
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0].master.at("差额"), "-10.00");
    EXPECT_EQ(QString::fromStdString(printed_[0].master.at("收入现金")), cashIn);
    EXPECT_EQ(QString::fromStdString(printed_[0].master.at("应有现金")), expected);
    EXPECT_EQ(label("L_Sales"), QStringLiteral("0")); // the next shift starts empty
    shift_.reset();

    // After a restart, online again: listed with the stored figures, and nothing counted twice.
    online(true);
    // The restart is a new TDM over the same folder with fresh scripted messages. The session
    // settings and user are copied so the shift window opens as the same cashier.
    TDM restarted(f_->folder.path(), std::make_unique<test::ScriptedMessages>());
    restarted.session.settings = f_->tdm->session.settings;
    restarted.session.userId = f_->tdm->session.userId;
    restarted.session.userName = f_->tdm->session.userName;
    shift_ = std::make_unique<TF_Shift>(restarted, hooks_);
    EXPECT_EQ(label("L_Sales"), QStringLiteral("0"));
    auto* grid = shift_->findChild<QTableWidget*>(QStringLiteral("SDBG"));
    // The closed shift is listed exactly once. Columns 6 to 8 hold its expected cash, counted cash
    // and difference.
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 6)->text(), expected);
    EXPECT_EQ(grid->item(0, 7)->text(), counted);
    EXPECT_EQ(grid->item(0, 8)->text(), QStringLiteral("-10.00"));
}
