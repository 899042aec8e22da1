// The shift window offline: the figures equal the sums of the stored drafts to the cent, the
// count by denomination or as one sum gives the difference, closing asks about held sales,
// stores the record, prints the report with the same figures and opens the drawer; the closed
// shift is in the list of a window opened afterwards and reprints. The POS window's key and the
// main window's command reach it.
#include "documents/shift/tf_shift.h"
#include "documents/shift/ui_shiftwindows.h"
#include "printing/ui_report.h"
#include "documents/pos/posfixture.h"
#include "documents/pos/refundfixture.h"
#include "support/ui/editorfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vanta;

namespace {

const char* const kNow = "2026-12-16 18:30:00";

QString pdfText(const std::string& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QString::fromStdString(path), QStringLiteral("-")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ShiftWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        f_.tdm->session.settings.drawerPort = f_.folder.file("COM1");
        f_.tdm->session.settings.drawerCommand = "0";
        hooks_.now = [] { return std::string(kNow); };
        hooks_.print = [this](const printing::ReportData& data, const std::string&) {
            printed_.push_back(data);
            printing::renderReportToPdf(data, std::string(VANTA_SOURCE_DIR) + "/data/", f_.folder.file("shift.pdf"));
        };
        // The cashier's day: two collected sales (one with discount, extra income and an amount
        // on account), a held one, a refund, a receipt and a payment; another cashier's sale and
        // the sales editor's sale are not this shift's.
        sale("SO-161216-本地-001", 2, 100.10, 5.00, 2.00, 97.10, 0);
        sale("SO-161216-本地-002", 2, 59.97, 0.97, 0, 40.00, 19.00);
        sale("SO-161216-本地-003", 1, 33.33, 0, 0, 33.33, 0);
        sale("SO-161216-本地-004", 0, 10, 0, 0, 10, 0);
        f_.exec("Insert Into 进销草稿 (单据编号,单据日期,单据类型,制单人ID,合计金额,实收金额,现金,POS状态) Values "
                "('SO-161216-本地-005','2026-12-16','销售单',2,70,70,70,2),"
                "('SB-161216-本地-001','2026-12-16','销售退货单',1,19.99,19.99,19.99,Null);"
                "Insert Into 收付草稿 (单据编号,单据日期,单据类型,制单人ID,收款金额) Values "
                "('SK-161216-本地-001','2026-12-16','收款单',1,300.05),('FK-161216-本地-001','2026-12-16','付款单',1,12.34)");
    }
    void sale(const char* no, int pos, double gross, double discount, double extra, double cash, double onAccount)
    {
        f_.tdm->openLocal().execute(
            "Insert Into 进销草稿 (单据编号,单据日期,单据类型,制单人ID,合计金额,优惠金额,附加费用,实收金额,现金,应收,应付,POS状态) "
            "Values (?,'2026-12-16','销售单',1,?,?,?,?,?,?,0,?)",
            {std::string(no), gross, discount, extra, gross - discount + extra, cash, onAccount,
             pos ? db::Value(std::int64_t{pos}) : db::Value()});
    }
    QString text(const char* name) { return w_->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QLineEdit* edit(const char* name) { return w_->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    // A sum of the stored drafts, as the window shows amounts.
    QString sum(const std::string& sql)
    {
        const double v = db::valueAsDouble(f_.scalar(sql));
        return QString::number(v, 'f', 2);
    }
    void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    std::string drawer()
    {
        std::ifstream in(f_.folder.file("COM1"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::EditorFixture f_;
    ShiftHooks hooks_;
    std::vector<printing::ReportData> printed_;
    std::unique_ptr<TF_Shift> w_;
};

const std::string kSales = " From 进销草稿 Where 制单人ID=1 And 单据类型='销售单' And POS状态=2";

} // namespace

TEST_F(ShiftWindow, FiguresEqualTheStoredDocumentsAndCloseRecordsPrintsAndOpensTheDrawer)
{
    w_ = std::make_unique<TF_Shift>(*f_.tdm, hooks_);
    w_->show();
    w_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
    EXPECT_EQ(text("L_Source"), QStringLiteral("数据来源：脱机：本地草稿 5 张"));
    EXPECT_EQ(text("L_Sales"), QStringLiteral("2"));
    EXPECT_EQ(text("L_Refunds"), QStringLiteral("1"));
    EXPECT_EQ(text("L_Gross"), sum("Select Sum(合计金额)" + kSales));
    EXPECT_EQ(text("L_Gross"), QStringLiteral("160.07"));
    EXPECT_EQ(text("L_Discount"), sum("Select Sum(优惠金额)" + kSales));
    EXPECT_EQ(text("L_Extra"), sum("Select Sum(附加费用)" + kSales));
    EXPECT_EQ(text("L_OnAccount"), sum("Select Sum(应收)" + kSales));
    EXPECT_EQ(text("L_RefundAmount"), sum("Select Sum(实收金额) From 进销草稿 Where 单据类型='销售退货单'"));
    EXPECT_EQ(text("L_Receipts"), QStringLiteral("1 笔  300.05"));
    EXPECT_EQ(text("L_Payments"), QStringLiteral("1 笔  12.34"));
    EXPECT_EQ(text("L_CashIn"), sum("Select (Select Sum(现金)" + kSales + ")+(Select Sum(收款金额) From 收付草稿 Where 单据类型='收款单')"));
    EXPECT_EQ(text("L_CashIn"), QStringLiteral("437.15"));
    EXPECT_EQ(text("L_CashOut"), QStringLiteral("32.33"));
    EXPECT_EQ(text("L_Held"), QStringLiteral("挂单未收款：1 张"));

    // The first shift on the till: the cashier declares the float.
    EXPECT_FALSE(edit("NE_Float")->isReadOnly());
    type(edit("NE_Float"), QStringLiteral("200"));
    EXPECT_EQ(text("L_Expected"), QStringLiteral("604.82")); // 200 + 437.15 - 32.33
    EXPECT_EQ(edit("NE_Keep")->text(), QStringLiteral("200.00"));

    // By denomination: 6 × 100, 4 × 1, 0.5, 3 × 0.1 = 604.80, then as one sum 10 short.
    type(edit("E_100"), QStringLiteral("6"));
    type(edit("E_1"), QStringLiteral("4"));
    type(edit("E_0_5"), QStringLiteral("1"));
    type(edit("E_0_1"), QStringLiteral("3"));
    EXPECT_EQ(edit("E_Total")->text(), QStringLiteral("604.80"));
    EXPECT_EQ(text("L_Diff"), QStringLiteral("-0.02"));
    type(edit("E_Total"), QStringLiteral("594.82"));
    EXPECT_EQ(text("L_Diff"), QStringLiteral("-10.00"));
    EXPECT_EQ(edit("E_100")->text(), QString()); // the sum replaced the pieces

    // F8: the held sale is named first; No leaves everything as it was.
    f_.messages->answer(false);
    QTest::keyClick(edit("E_Total"), Qt::Key_F8);
    ASSERT_EQ(f_.messages->messages().size(), 1u);
    EXPECT_TRUE(f_.messages->last().contains(QStringLiteral("SO-161216-本地-003"))) << f_.messages->last().toStdString();
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 交班记录")), 0);

    f_.messages->clear();
    f_.messages->answer(true);
    f_.messages->answer(true);
    QTest::keyClick(edit("E_Total"), Qt::Key_F8);
    ASSERT_EQ(f_.messages->messages().size(), 2u);
    EXPECT_EQ(f_.messages->texts()[1], QStringLiteral("应有现金 604.82，实点现金 594.82，差额 -10.00。\n交班后本班数据不能再修改。是否交班？"));

    // Stored.
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 交班记录")), 1);
    EXPECT_EQ(db::valueAsDouble(f_.scalar("Select 差额 From 交班记录")), -10);
    EXPECT_EQ(db::valueAsDouble(f_.scalar("Select 应有现金 From 交班记录")), 604.82);
    EXPECT_EQ(db::valueAsDouble(f_.scalar("Select 销售总额 From 交班记录")), 160.07);
    EXPECT_EQ(db::valueAsString(f_.scalar("Select 职员姓名 From 交班记录"), db::FieldType::Text), "王经理");
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿 Where 交班ID>0")), 3);
    // The held sale is marked as held at this close: collected later, it counts then.
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select 交班ID From 进销草稿 Where 单据编号='SO-161216-本地-003'")),
              -db::valueAsInt(f_.scalar("Select ID From 交班记录")));
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 收付草稿 Where 交班ID Is Not Null")), 2);
    // Printed with the same figures, and the drawer opened.
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0].master.at("差额"), "-10.00");
    EXPECT_EQ(printed_[0].master.at("应有现金"), "604.82");
    EXPECT_EQ(printed_[0].master.at("收入现金"), "437.15");
    const QString pdf = pdfText(f_.folder.file("shift.pdf"));
    EXPECT_TRUE(pdf.contains(QStringLiteral("-10.00")) && pdf.contains(QStringLiteral("604.82")) &&
                pdf.contains(QStringLiteral("160.07")))
        << pdf.toStdString();
    EXPECT_EQ(drawer(), std::string("\x1B\x70\x00\x3C\xFF", 5));

    // The next shift starts empty with the float left in the drawer, as declared.
    EXPECT_EQ(text("L_Sales"), QStringLiteral("0"));
    EXPECT_EQ(edit("NE_Float")->text(), QStringLiteral("200.00"));
    EXPECT_TRUE(edit("NE_Float")->isReadOnly());
    EXPECT_EQ(text("L_Expected"), QStringLiteral("200.00"));
    EXPECT_EQ(text("L_Start"), QStringLiteral("本班开始：2026/12/16 18:30"));
}

TEST_F(ShiftWindow, ClosedShiftIsListedAfterwardsAndReprints)
{
    w_ = std::make_unique<TF_Shift>(*f_.tdm, hooks_);
    type(edit("E_Total"), QStringLiteral("500"));
    f_.messages->setDefaultAnswer(true);
    w_->B_Close->click();
    ASSERT_EQ(printed_.size(), 1u);
    w_.reset();

    // After a restart (a new data module over the same program folder) the list has it.
    TDM restarted(f_.folder.path(), std::make_unique<test::ScriptedMessages>());
    restarted.session.settings = Settings::load(f_.folder.file("Set.ini"));
    restarted.session.userId = 1;
    restarted.session.userName = "王经理";
    w_ = std::make_unique<TF_Shift>(restarted, hooks_);
    w_->PC->setCurrentIndex(1);
    auto* grid = w_->findChild<QTableWidget*>(QStringLiteral("SDBG"));
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("王经理"));
    EXPECT_EQ(grid->item(0, 5)->text(), QStringLiteral("160.07"));
    EXPECT_EQ(grid->item(0, 7)->text(), QStringLiteral("500.00"));
    EXPECT_EQ(grid->item(0, 8)->text(), QStringLiteral("95.18")); // 500 - 404.82 with no float
    w_->findChild<QPushButton*>(QStringLiteral("B_Reprint"))->click();
    ASSERT_EQ(printed_.size(), 2u);
    EXPECT_EQ(printed_[1].variables.at("补打"), "（补打）");
    for (const char* k : {"销售总额", "收入现金", "支出现金", "应有现金", "实点现金", "差额"})
        EXPECT_EQ(printed_[1].master.at(k), printed_[0].master.at(k)) << k;
}

TEST_F(ShiftWindow, PosOpenerGetsTheShiftKey)
{
    // The opener wrap gives every POS window the key that runs the registered command.
    f_.tdm->openers.pos = [](TDM&) -> QWidget* { return new QWidget; };
    registerShiftWindows(*f_.tdm);
    ASSERT_TRUE(f_.tdm->openers.commands.count(QStringLiteral("N_JBJS")));
    std::unique_ptr<QWidget> pos(f_.tdm->openers.pos(*f_.tdm));
    auto* key = pos->findChild<QShortcut*>(QStringLiteral("SC_Shift"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), QKeySequence(kShiftKey));
}

// In the real POS window, Ctrl+J from the scan field opens the shift window over it and leaves
// the sale alone; no POS command answers to it.
class ShiftKeyInPos : public PosTest {};

TEST_F(ShiftKeyInPos, CtrlJOpensTheShiftWindow)
{
    open(false);
    addShiftKey(*f_->tdm, w_);
    QWidget* over = nullptr;
    int opened = 0;
    f_->tdm->openers.commands[QStringLiteral("N_JBJS")] = [&](TDM&, QWidget* parent) {
        ++opened;
        over = parent;
    };
    ringUpHundred();
    const auto messages = f_->messages->messages().size();
    w_->E_Serial->setFocus();
    QTest::keyClick(w_->E_Serial, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(over, w_->window());
    EXPECT_EQ(f_->messages->messages().size(), messages);
    EXPECT_EQ(w_->L_SumMoney->text(), QStringLiteral("100"));
    EXPECT_EQ(w_->E_Serial->text(), QString());
}

// A day at the real till, offline: two sales collected with F9, one held with F8, part of the
// first refunded with Ctrl+T. The shift window counts what the till stored, to the cent.
class ShiftAfterTill : public PosTest {};

TEST_F(ShiftAfterTill, FiguresEqualWhatTheTillStored)
{
    open(false);
    f_->tdm->session.roleString = "|2|";
    f_->exec("Insert Into 权限 (ID,名称,打开,角色ID,显示) Values (1,'销售单',1,2,1),(2,'销售退货单',1,2,1)");
    {
        db::Connection conn = f_->tdm->openLocal();
        f_->tdm->openPermissions(conn);
    }
    ringUpHundred();
    // The discount typed as the cashier does: a click into the field, the amount, Tab.
    QTest::mouseClick(w_->NE_Del, Qt::LeftButton);
    ASSERT_TRUE(w_->NE_Del->hasFocus());
    QTest::keyClick(w_->NE_Del, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w_->NE_Del, QStringLiteral("0.33"));
    QTest::keyClick(w_->NE_Del, Qt::Key_Tab);
    ASSERT_EQ(w_->NE_Money->text(), QStringLiteral("99.67"));
    collectWith({Qt::Key_F10, Qt::Key_F8});
    QTest::keyClick(w_->SDBG, Qt::Key_F9);
    const QString first = w_->E_Code->text();
    QTest::keyClick(w_->SDBG, Qt::Key_F7);
    ringUpHundred();
    collectWith({Qt::Key_F10, Qt::Key_F8});
    QTest::keyClick(w_->SDBG, Qt::Key_F9);
    QTest::keyClick(w_->SDBG, Qt::Key_F7);
    ringUpHundred();
    QTest::keyClick(w_->SDBG, Qt::Key_F8); // held
    const test::RefundSeen refund = test::refundAtTill(w_, first, {{0, "1", ""}});
    ASSERT_FALSE(refund.number.empty()) << refund.give.toStdString();

    ShiftHooks hooks;
    hooks.print = [](const printing::ReportData&, const std::string&) {};
    TF_Shift s(*f_->tdm, hooks);
    auto label = [&](const char* n) { return s.findChild<QLabel*>(QString::fromLatin1(n))->text(); };
    auto sum = [&](const std::string& sql) { return QString::number(db::valueAsDouble(f_->scalar(sql)), 'f', 2); };
    const std::string sales = " From 进销草稿 Where 单据类型='销售单' And POS状态=2";
    EXPECT_EQ(label("L_Sales"), QStringLiteral("2"));
    EXPECT_EQ(label("L_Refunds"), QStringLiteral("1"));
    EXPECT_EQ(label("L_Gross"), sum("Select Sum(合计金额)" + sales));
    EXPECT_EQ(label("L_Discount"), QStringLiteral("0.33"));
    EXPECT_EQ(label("L_CashIn"), sum("Select Sum(现金)" + sales));
    EXPECT_EQ(label("L_CashIn"), QStringLiteral("199.67"));
    EXPECT_EQ(label("L_CashOut"), sum("Select Sum(现金) From 进销草稿 Where 单据类型='销售退货单'"));
    EXPECT_EQ(label("L_RefundAmount"), sum("Select Sum(实收金额) From 进销草稿 Where 单据类型='销售退货单'"));
    EXPECT_EQ(label("L_Held"), QStringLiteral("挂单未收款：1 张"));
}
