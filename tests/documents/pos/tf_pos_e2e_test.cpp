// The POS window against a real vanta-gateway: a sale collected online lands on the server under
// the server number and is marked uploaded; the drawer opens (or says why not, with the sale
// kept); with automatic printing the receipt prints and a new sale follows, without it the
// uploaded sale stays shown and hold and collect do nothing. A held sale stays local, and a
// gateway gone during a collection means offline work with the sale kept and printed.
#include "documents/saving/documentupload.h"
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "documents/saving/savesources.h"
#include "printing/ui_report.h"
#include "support/ui/editorfixture.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vanta;

namespace {

const std::string kPulse("\x1B\x70\x00\x3C\xFF", 5);

// Output of a poppler tool on a PDF file (empty when the tool fails).
QString poppler(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PosOnline : public ::testing::Test {
protected:
    void open(bool autoPrint)
    {
        f_ = std::make_unique<test::EditorFixture>(test::defaultSetIni() + "POS收款账号=1\r\n钱箱指令=0\r\n收款自动打印=" +
                                                   (autoPrint ? "是" : "否") + "\r\n");
        gw_.init(true);
        gw_.start();
        const std::string sid = gw_.login("demo", "demo123");
        ASSERT_NE(sid.rfind("error", 0), 0u) << sid;
        f_->tdm->session.setGatewayAddress(gw_.gatewayUrl());
        f_->tdm->session.setSessionParameters(sid);
        f_->tdm->session.settings.drawerPort = f_->folder.file("COM1");
        f_->start();
        pw_.editors = f_->ew;
        pw_.collect = new TF_Collect(*f_->tdm, &f_->area);
        pw_.printReceipt = [this](const printing::ReportData& data, const std::string&) {
            receipts_.push_back(f_->folder.file("receipt" + std::to_string(receipts_.size() + 1) + ".pdf"));
            printing::renderReportToPdf(data, std::string(VANTA_SOURCE_DIR) + "/data/", receipts_.back());
        };
        w_ = new TF_POS(*f_->tdm, pw_);
        w_->setUp();
        f_->area.addSubWindow(w_)->show();
        w_->activateWindow();
    }
    std::string code() const { return w_->E_Code->text().toStdString(); }
    std::string drawer() const
    {
        std::ifstream in(f_->folder.file("COM1"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Two 耳机 at 50, then F9 with 100 handed over (F10, F8 in the collection dialog).
    void ringUpAndCollect()
    {
        ringUp();
        collect();
    }
    void ringUp()
    {
        for (int i = 0; i < 2; ++i) {
            w_->E_Serial->setFocus();
            w_->E_Serial->setText(QStringLiteral("6900000000012"));
            QTest::keyClick(w_->E_Serial, Qt::Key_Return);
        }
        db::Dataset& so = f_->ew->data.lines.lines("SO");
        so.edit();
        so.field("DJ").setDouble(50);
        so.post();
        ASSERT_EQ(w_->NEMoney->text(), QStringLiteral("100"));
    }
    void collect()
    {
        QTimer::singleShot(0, [this] {
            QTest::keyClick(pw_.collect->NE_Cash, Qt::Key_F10);
            QTest::keyClick(pw_.collect->NE_Cash, Qt::Key_F8);
            if (pw_.collect->isVisible())
                pw_.collect->reject();
        });
        QTest::keyClick(w_->SDBG, Qt::Key_F9);
    }
    db::Value server(const std::string& sql, const std::string& number) const
    {
        return test::ServerDb(gw_).scalar(sql, {db::Value(number)});
    }
    // The sale with this number is on the server (header and line) and the local draft under
    // the same number is marked uploaded.
    void expectUploaded(const std::string& number) const
    {
        EXPECT_EQ(number.find("本地"), std::string::npos) << number;
        EXPECT_EQ(db::valueAsDouble(server("Select 现金 From 进销单据 Where 单据编号=?", number)), 100) << number;
        EXPECT_EQ(db::valueAsString(server("Select 制单人姓名 From 进销单据 Where 单据编号=?", number), db::FieldType::Text), "王经理");
        EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 进销单据明细 Where 单据编号=?", number)), 1);
        EXPECT_EQ(db::valueAsInt(f_->scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {db::Value(number)})), 0);
    }

    test::GatewayProcess gw_;
    std::unique_ptr<test::EditorFixture> f_;
    PosWindows pw_;
    TF_POS* w_ = nullptr;
    std::vector<std::string> receipts_;
};

} // namespace

TEST_F(PosOnline, CollectingWithAutomaticPrintingUploadsOpensTheDrawerPrintsAndStartsANewSale)
{
    open(true);
    // A drawer port that cannot be written shows its message; the sale is kept all the same and
    // the collection goes on with the receipt and a new sale.
    namespace fs = std::filesystem;
    fs::create_directory(f_->folder.file("LPT"));
    struct Case { std::string port; bool opens; };
    const Case cases[] = {
        {f_->folder.file("COM1"), true},
        {f_->folder.file("LPT"), false},                // a folder
        {f_->folder.file("no_such_folder/COM2"), false}, // cannot be created
    };
    std::vector<std::string> numbers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        f_->tdm->session.settings.drawerPort = c.port;
        fs::remove(f_->folder.file("COM1"));
        f_->messages->clear();
        const std::string local = code();
        EXPECT_NE(local.find("本地-"), std::string::npos) << local;
        EXPECT_EQ(w_->DBLCB_Maker->currentText(), QStringLiteral("王经理"));
        ringUpAndCollect();

        ASSERT_EQ(receipts_.size(), numbers.size() + 1);
        const std::string number = db::valueAsString(
            f_->scalar("Select 单据编号 From 进销草稿 Where 单据编号<>? Order By 单据编号 Desc Limit 1", {db::Value(local)}),
            db::FieldType::Text);
        ASSERT_TRUE(std::find(numbers.begin(), numbers.end(), number) == numbers.end()) << number;
        numbers.push_back(number);
        expectUploaded(number);
        if (c.opens) {
            EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
            EXPECT_EQ(drawer(), kPulse);
        } else {
            ASSERT_EQ(f_->messages->messages().size(), 1u);
            EXPECT_EQ(f_->messages->last(), QStringLiteral("钱箱打开失败！请查看钱箱端口、指令。"));
            EXPECT_EQ(f_->messages->messages()[0].kind, test::ScriptedMessages::Kind::Warning);
            EXPECT_FALSE(fs::exists(f_->folder.file("COM1")));
        }
        // One receipt page of the uploaded sale, with its cash and maker: 80 mm wide, 72 mm of
        // paper height (NE_pgH), 4.8 mm for the line and 10 mm for the number's bar code.
        const QString pdf = QString::fromStdString(receipts_.back());
        const QString info = poppler(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+227 x 246 pts")))) << info.toStdString();
        const QString text = poppler(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QString::fromStdString(number))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("收银员：王经理"))) << text.toStdString();

        // A new, empty sale under a fresh local number.
        EXPECT_NE(code(), local);
        EXPECT_NE(code().find("本地-"), std::string::npos) << code();
        EXPECT_FALSE(db::valueAsInt(f_->scalar("Select Count(*) From 进销草稿 Where 单据编号=?", {db::Value(code())})));
        EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("0"));
        EXPECT_EQ(f_->ew->data.lines.totals("SO").amount, 0);
        EXPECT_TRUE(w_->L_Server->isHidden());
        EXPECT_TRUE(w_->B_Save->isEnabled());
        EXPECT_TRUE(w_->B_Audit->isEnabled());
        EXPECT_FALSE(w_->B_Del->isEnabled());
    }
    EXPECT_TRUE(f_->tdm->session.online());
}

TEST_F(PosOnline, CollectingWithPrintingOffKeepsTheUploadedSaleShownAndHoldAndCollectDoNothing)
{
    open(false);
    // A sale held while online is a local draft, and collecting it later only updates the draft.
    ringUp();
    const std::string held = code();
    const std::int64_t onServer = db::valueAsInt(server("Select Count(*) From 进销单据 Where 单据编号<>?", held));
    QTest::keyClick(w_->SDBG, Qt::Key_F8);
    collect();
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
    EXPECT_TRUE(f_->tdm->session.online());
    EXPECT_EQ(code(), held);
    EXPECT_NE(held.find("本地-"), std::string::npos) << held;
    EXPECT_EQ(db::valueAsDouble(f_->scalar("Select 现金 From 进销草稿 Where 单据编号=?", {db::Value(held)})), 100);
    EXPECT_TRUE(db::isNull(f_->scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {db::Value(held)})));
    EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 进销单据 Where 单据编号<>?", held)), onServer);
    EXPECT_FALSE(w_->B_Audit->isEnabled()) << "collected once: no second collection of this sale";
    EXPECT_EQ(drawer(), kPulse);

    // A new sale collected online is uploaded and stays shown.
    QTest::keyClick(w_->SDBG, Qt::Key_F7);
    ringUpAndCollect();
    const std::string number = code();
    expectUploaded(number);
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
    EXPECT_EQ(drawer(), kPulse);
    EXPECT_TRUE(receipts_.empty());
    EXPECT_EQ(w_->L_SumMoney->text(), QStringLiteral("100"));
    EXPECT_FALSE(w_->L_Server->isHidden());
    EXPECT_FALSE(w_->B_Save->isEnabled());
    EXPECT_FALSE(w_->B_Audit->isEnabled());
    EXPECT_TRUE(w_->B_Del->isEnabled());

    // F8 and F9 on the uploaded sale: no dialog, no message, no drawer, nothing stored again.
    std::filesystem::remove(f_->folder.file("COM1"));
    bool dialogShown = false;
    QTimer::singleShot(0, [this, &dialogShown] {
        dialogShown = pw_.collect->isVisible();
        if (dialogShown)
            pw_.collect->reject();
    });
    QTest::keyClick(w_->SDBG, Qt::Key_F8);
    QTest::keyClick(w_->SDBG, Qt::Key_F9);
    QApplication::processEvents();
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
    EXPECT_FALSE(std::filesystem::exists(f_->folder.file("COM1")));
    EXPECT_EQ(code(), number);
    EXPECT_EQ(db::valueAsInt(f_->scalar("Select Count(*) From 进销草稿")), 2);
    EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 进销单据 Where 单据编号=?", number)), 1);
    EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 进销单据明细 Where 单据编号=?", number)), 1);
}

TEST_F(PosOnline, GatewayGoneDuringACollectionMeansOfflineWorkAndTheSaleIsKeptAndPrinted)
{
    open(true);
    ringUp();
    const std::string local = code();
    gw_.stop();
    collect();
    EXPECT_EQ(f_->messages->texts(), std::vector<QString>{QStringLiteral("由于网络故障系统自动脱机工作。请重新连接服务器。")});
    EXPECT_FALSE(f_->tdm->session.online());
    EXPECT_EQ(db::valueAsDouble(f_->scalar("Select 现金 From 进销草稿 Where 单据编号=?", {db::Value(local)})), 100);
    EXPECT_TRUE(db::isNull(f_->scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {db::Value(local)})));
    EXPECT_EQ(db::valueAsInt(f_->scalar("Select Count(*) From 进销草稿明细 Where 单据编号=? And 商品ID=2", {db::Value(local)})), 1);
    EXPECT_EQ(drawer(), kPulse);
    ASSERT_EQ(receipts_.size(), 1u);
    EXPECT_TRUE(poppler(QStringLiteral("pdftotext"), {QString::fromStdString(receipts_[0]), QStringLiteral("-")})
                    .contains(QString::fromStdString(local)));
    EXPECT_NE(code(), local);
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("0"));
}

// A sale held online stays local through 上传本地单据 (it is not paid: no sale yet) and the report
// says so; once collected, the next upload puts it on the server as the cash sale it now is.
TEST_F(PosOnline, AHeldSaleIsNotUploadedUntilItIsCollected)
{
    open(false);
    ringUp();
    QTest::keyClick(w_->SDBG, Qt::Key_F8);
    const std::string held = code();
    ASSERT_NE(held.find("本地"), std::string::npos) << held;
    auto upload = [this] {
        return documents::DocumentUpload([this] { return f_->tdm->openLocal(); },
                                         documents::gatewayLink(f_->tdm->IHTTP(), f_->tdm->link()))
            .run();
    };
    auto serverSales = [this] { return db::valueAsInt(test::ServerDb(gw_).scalar("Select Count(*) From 进销单据")); };
    const std::int64_t before = serverSales();
    const auto first = upload();
    EXPECT_EQ(first.goods, 0);
    EXPECT_EQ(first.held, 1);
    EXPECT_NE(first.report.find(std::string("1") + documents::kHeldReport), std::string::npos) << first.report;
    EXPECT_EQ(serverSales(), before);
    EXPECT_TRUE(db::isNull(f_->scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {db::Value(held)})));

    // Collected (the held draft stays local when collected), then uploaded as a cash sale.
    collect();
    EXPECT_EQ(drawer(), kPulse);
    const auto second = upload();
    EXPECT_EQ(second.goods, 1);
    EXPECT_EQ(second.held, 0);
    EXPECT_EQ(serverSales(), before + 1);
    const std::string number = db::valueAsString(f_->scalar("Select 单据编号 From 进销草稿"), db::FieldType::Text);
    expectUploaded(number);
    // The local number of the day is not made again.
    w_->B_CreateClick();
    EXPECT_NE(code(), held);
}
