// The POS window on the offscreen platform: the cash plan, collecting with the drawer and the
// receipt, holding, the checks, the function keys on disabled buttons, Esc, closing.
#include "shell/ui_skins.h"
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "documents/pickers/tf_selectcus.h"
#include "printing/ui_report.h"
#include "documents/pos/posfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vanta;


TEST_F(PosTest, DiscountAndExtraIncomeMakeTheCashPartAndTheRestGoesOnAccount)
{
    open(false);
    EXPECT_EQ(w_->windowTitle(), QStringLiteral("POS销售"));
    EXPECT_EQ(w_->E_Cus->text(), QStringLiteral("张三"));
    EXPECT_EQ(w_->DBLCB_Maker->currentText(), QStringLiteral("王经理")); // the user who opened it
    ringUpHundred();
    EXPECT_EQ(w_->L_SumMoney->text(), QStringLiteral("100"));
    leave(w_->NE_Del, QStringLiteral("5"));
    leave(w_->NE_Add, QStringLiteral("2"));
    EXPECT_EQ(w_->NE_Money->text(), QStringLiteral("97"));
    EXPECT_EQ(w_->NEMoney->text(), QStringLiteral("97"));
    w_->DBLCB_Account->setCurrentIndex(0);
    leave(w_->NEMoney, QStringLiteral("60"));
    EXPECT_EQ(w_->NEAdd->text(), QStringLiteral("37"));
    EXPECT_EQ(w_->DBLCB_Account->currentData().toLongLong(), 1); // POS收款账号
    leave(w_->NEMoney, QStringLiteral("0"));
    EXPECT_EQ(w_->DBLCB_Account->currentData().toLongLong(), 0);
    EXPECT_EQ(w_->NEAdd->text(), QStringLiteral("97"));
}

TEST_F(PosTest, CollectingOfflineSavesOpensTheDrawerPrintsAndStartsANewSale)
{
    open(true);
    const std::string first = code();
    EXPECT_NE(first.find("本地-"), std::string::npos);
    ringUpHundred();
    collectWith({Qt::Key_F10, Qt::Key_F8});
    QTest::keyClick(w_->SDBG, Qt::Key_F9);
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
    EXPECT_EQ(drawer(), std::string("\x1B\x70\x00\x3C\xFF", 5));
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_EQ(printed_[0].master.at("单据编号"), first);
    EXPECT_EQ(printed_[0].variables.at("收现"), "100");
    EXPECT_TRUE(std::ifstream(f_->folder.file("receipt.pdf")).good());
    EXPECT_DOUBLE_EQ(f_->tdm->session.cashReceived, 100);
    EXPECT_DOUBLE_EQ(f_->tdm->session.changeGiven, 0);
    EXPECT_EQ(f_->scalar("Select 现金 From 进销草稿 Where 单据编号=?", {db::Value(first)}), db::Value(100.0));
    EXPECT_EQ(f_->scalar("Select 制单人ID From 进销草稿 Where 单据编号=?", {db::Value(first)}), db::Value(std::int64_t(1)));
    // A new, empty sale with a fresh number; the maker stays.
    EXPECT_NE(code(), first);
    EXPECT_EQ(w_->DBLCB_Maker->currentText(), QStringLiteral("王经理"));
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("0"));
    EXPECT_FALSE(w_->B_Del->isEnabled());
    EXPECT_TRUE(w_->B_Audit->isEnabled());
}

TEST_F(PosTest, CollectingWithPrintingOffKeepsTheSaleShownAndCancelKeepsItUnsaved)
{
    open(false);
    ringUpHundred();
    collectWith({Qt::Key_Escape});
    w_->B_AuditClick();
    EXPECT_EQ(f_->scalar("Select Count(*) From 进销草稿"), db::Value(std::int64_t(0)));
    EXPECT_EQ(drawer(), "");
    collectWith({Qt::Key_F1, Qt::Key_F8, Qt::Key_F10, Qt::Key_F8});
    w_->B_AuditClick();
    EXPECT_EQ(f_->messages->texts(), std::vector<QString>{QStringLiteral("实收现金小于应收现金！")});
    EXPECT_EQ(f_->scalar("Select Count(*) From 进销草稿"), db::Value(std::int64_t(1)));
    EXPECT_EQ(w_->L_SumMoney->text(), QStringLiteral("100"));
    EXPECT_FALSE(w_->B_Del->isEnabled()) << "a collected sale is never deleted";
    EXPECT_TRUE(printed_.empty());
    EXPECT_DOUBLE_EQ(f_->tdm->session.changeGiven, 0);
}

TEST_F(PosTest, ChecksComeInOrderAndHoldKeepsTheSessionOnline)
{
    open(false);
    QTest::keyClick(w_->SDBG, Qt::Key_F8);
    EXPECT_EQ(f_->messages->last(), QStringLiteral("商品必须录入！"));
    w_->DBLCB_Store->setCurrentIndex(0);
    QTest::keyClick(w_->SDBG, Qt::Key_F9);
    EXPECT_EQ(f_->messages->last(), QStringLiteral("出库人必须输入！"));
    w_->DBLCB_Manage->setCurrentIndex(0);
    QTest::keyClick(w_->SDBG, Qt::Key_F8);
    EXPECT_EQ(f_->messages->last(), QStringLiteral("导购员必须输入！"));
    EXPECT_EQ(f_->scalar("Select Count(*) From 进销草稿"), db::Value(std::int64_t(0)));

    // Barcode entry needs no customer; the goods picker does.
    w_->E_Cus->setFocus();
    w_->E_Cus->clear();
    w_->E_Brief->setFocus();
    QTest::keyClick(w_->SDBG, Qt::Key_F11);
    EXPECT_EQ(f_->messages->last(), QStringLiteral("请先输入客户！"));
    scan(QStringLiteral("6900000000012"));
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("1"));
    QTest::keyClick(w_->SDBG, Qt::Key_F8);
    EXPECT_EQ(f_->messages->last(), QStringLiteral("客户必须输入！"));

    // Held: a local draft under the local number; the session parameters come back.
    w_->E_Card->setFocus();
    w_->E_Card->setText(QStringLiteral("C200"));
    QTest::keyClick(w_->E_Card, Qt::Key_Return);
    w_->DBLCB_Manage->setCurrentIndex(1);
    w_->DBLCB_Store->setCurrentIndex(2);
    const std::string number = code();
    f_->tdm->session.setSessionParameters("&sid=abc");
    f_->messages->clear();
    QTest::keyClick(w_->SDBG, Qt::Key_F8);
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
    EXPECT_EQ(f_->scalar("Select 客户名称 From 进销草稿 Where 单据编号=?", {db::Value(number)}), db::Value(std::string("李四")));
    EXPECT_EQ(f_->tdm->session.sessionParameters(), "&sid=abc");
    EXPECT_EQ(code(), number);
    EXPECT_TRUE(w_->B_Del->isEnabled());
}

TEST_F(PosTest, FunctionKeysActOnDisabledButtonsAndEscOnlyOpensTheDrawer)
{
    open(false);
    ringUpHundred();
    // Esc while a cell is being edited opens the drawer too, and the edit goes on.
    QTest::keyClick(w_->SDBG, Qt::Key_F5);
    QTest::keyClick(w_->SDBG, Qt::Key_3);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor->parentWidget() == w_->SDBG->viewport());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(drawer().size(), 5u);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the grid commits the editor queued
    EXPECT_EQ(so().current().asDouble("SL"), 3);
    std::filesystem::remove(f_->folder.file("COM1"));

    w_->B_SaveClick(); // a held draft to go back to
    const std::string held = code();
    w_->B_CreateClick();
    const std::string fresh = code();
    EXPECT_FALSE(w_->B_Del->isEnabled());
    // Esc: the drawer opens, the sale stays as it is.
    QTest::keyClick(w_->SDBG, Qt::Key_Escape);
    EXPECT_EQ(drawer().size(), 5u);
    EXPECT_EQ(code(), fresh);
    // F4 on the new sale: asks, deletes nothing, shows the previous draft.
    f_->messages->answer(true);
    QTest::keyClick(w_->SDBG, Qt::Key_F4);
    EXPECT_EQ(f_->messages->last(), QStringLiteral("是否要删除当前的单据？"));
    EXPECT_EQ(code(), held);
    EXPECT_EQ(f_->scalar("Select Count(*) From 进销草稿"), db::Value(std::int64_t(1)));
    // F8/F9 on an uploaded sale do nothing.
    f_->exec("Update 进销草稿 Set 服务器=0");
    w_->B_CreateClick();
    w_->B_PriorClick();
    EXPECT_TRUE(w_->L_Server->isVisibleTo(w_));
    EXPECT_FALSE(w_->B_Save->isEnabled());
    EXPECT_FALSE(w_->B_Audit->isEnabled());
    f_->messages->clear();
    QTest::keyClick(w_->SDBG, Qt::Key_F8);
    QTest::keyClick(w_->SDBG, Qt::Key_F9);
    EXPECT_TRUE(f_->messages->messages().empty());
    // Deleting the only draft leaves a new sale.
    f_->messages->answer(true);
    QTest::keyClick(w_->SDBG, Qt::Key_F4);
    EXPECT_EQ(f_->scalar("Select Count(*) From 进销草稿"), db::Value(std::int64_t(0)));
    EXPECT_FALSE(w_->L_Server->isVisibleTo(w_));
    EXPECT_FALSE(w_->B_Del->isEnabled());
}

TEST_F(PosTest, TypingInTheCustomerFieldOpensThePickerWithTheTypedText)
{
    open(false);
    QLineEdit* cus = w_->E_Cus;
    cus->setFocus();
    cus->selectAll();
    QTest::keyClick(cus, Qt::Key_Backspace); // shorter: no picker
    // Every character typed before the pause becomes the search, as an input method's word does.
    answerCustomerPicker(false);
    for (QChar c : QStringLiteral("杭州")) { // two keys of text, as an input method gives them
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(cus, &press);
    }
    QTRY_COMPARE(searches_, QStringList{QStringLiteral("杭州")});
    EXPECT_EQ(cus->text(), QStringLiteral("张三")) << "closed without a choice: the customer's name again";
    EXPECT_EQ(w_->customerKey(), "12");
    cus->selectAll();
    QTest::keyClick(cus, Qt::Key_Backspace);
    answerCustomerPicker(true);
    QTest::keyClicks(cus, QStringLiteral("l"));
    QTRY_COMPARE(searches_.size(), 2);
    EXPECT_EQ(searches_.last(), QStringLiteral("l"));
    EXPECT_EQ(w_->customerKey(), "13");
    EXPECT_EQ(cus->text(), QStringLiteral("李四"));
    // Typing on after the name the window put in opens it again; closing it keeps the customer.
    cus->setFocus();
    cus->end(false);
    answerCustomerPicker(false);
    QTest::keyClicks(cus, QStringLiteral("x"));
    QTRY_COMPARE(searches_.size(), 3);
    EXPECT_EQ(searches_.last(), QStringLiteral("李四x"));
    EXPECT_EQ(w_->customerKey(), "13");
    EXPECT_EQ(cus->text(), QStringLiteral("李四"));
    EXPECT_TRUE(f_->messages->messages().empty());
}

// In a skin, the grid keeps its large font and a 13-digit barcode is shown whole.
TEST_F(PosTest, TheGridShowsAThirteenDigitBarcodeWholeInASkin)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    applySkin(*app, QStringLiteral("Charm风格"));
    open(false);
    w_->ensurePolished();
    EXPECT_EQ(QFontInfo(w_->SDBG->font()).pixelSize(), 18);
    EXPECT_GE(w_->SDBG->columnWidth(3), QFontMetrics(w_->SDBG->font()).horizontalAdvance(QStringLiteral("6901230000034")) + 8);
    app->setStyleSheet({});
}

TEST_F(PosTest, ClosingAsksWhileTheSaleIsBeingEdited)
{
    open(false);
    f_->tdm->registry().add("POS");
    scan(QStringLiteral("6900000000012"));
    f_->messages->answer(false);
    EXPECT_FALSE(w_->close());
    EXPECT_EQ(f_->messages->last(), QStringLiteral("当前单据处于编辑状态。是否要废弃退出？"));
    f_->messages->answer(true);
    EXPECT_TRUE(w_->close());
    EXPECT_FALSE(f_->tdm->registry().contains("POS"));
    EXPECT_EQ(f_->ew->data.lines.totals("SO").amount, 0);
}

// Renders the window with a few lines and the collection dialog into PNG files when
// VANTA_SCREENSHOTS names a folder (for looking at the layout; nothing is checked).
TEST_F(PosTest, Screenshots)
{
    const char* dir = std::getenv("VANTA_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP();
    open(false);
    scan(QStringLiteral("6900000000012"));
    scan(QStringLiteral("6900000000012"));
    scan(QStringLiteral("6900000000029"));
    auto* sub = w_->parentWidget();
    sub->resize(1280, 760);
    f_->area.resize(1300, 800);
    QTest::qWait(50);
    w_->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/pos.png"));
    // The collection with 150 received, then the saved sale's receipt in the preview.
    QTimer::singleShot(0, [this, dir] {
        auto* cash = pw_.collect->NE_Cash;
        cash->selectAll();
        QTest::keyClicks(cash, QStringLiteral("150"));
        QTest::keyClick(cash, Qt::Key_Return);
        pw_.collect->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/collect.png"));
        QTest::keyClick(cash, Qt::Key_F8);
    });
    QTest::keyClick(w_->SDBG, Qt::Key_F9);
    std::filesystem::copy_file(std::filesystem::path(VANTA_SOURCE_DIR) / "data" / "POS销售.frf",
                               std::filesystem::path(f_->folder.file("POS销售.frf")));
    QTimer::singleShot(300, [dir] {
        QWidget* preview = QApplication::activeModalWidget();
        ASSERT_NE(preview, nullptr);
        preview->resize(900, 700);
        QTest::qWait(100);
        preview->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/preview.png"));
        preview->close();
    });
    w_->N_PreviewClick();
}

// As in the program the customers and goods come in the background after the window shows: what
// the cashier enters before they are in waits for them and is never lost.
TEST_F(PosTest, ScanAndCardBeforeTheListsAreInWaitForThem)
{
    open(false, {}, true);
    EXPECT_EQ(w_->E_Cus->text(), QStringLiteral("张三")); // the default customer, read by its id
    // At once, before any event could put the lists in place.
    scan(QStringLiteral("6900000000012"));
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(so().row(1).asString("SPMC"), "耳机");
    EXPECT_FALSE(f_->ew->data.listsPending());
    scan(QStringLiteral("6900000000012"));
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("2"));
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
}

TEST_F(PosTest, MemberCardBeforeTheCustomersAreInWaitsForThem)
{
    open(false, {}, true);
    w_->E_Card->setFocus();
    w_->E_Card->setText(QStringLiteral("C200"));
    QTest::keyClick(w_->E_Card, Qt::Key_Return);
    EXPECT_EQ(w_->E_Cus->text(), QStringLiteral("李四"));
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
}

TEST_F(PosTest, ListsThatComeInLaterGetThePickersFilters)
{
    open(false, {}, true);
    for (int i = 0; i < 500 && f_->ew->data.listsPending(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    ASSERT_FALSE(f_->ew->data.listsPending());
    // The goods picker shows only goods in stock (its filter), the customer picker everyone.
    db::Dataset& kcsp = f_->ew->data.Q_KCSP;
    ASSERT_GT(kcsp.recordCount(), 0);
    for (int n = 1; n <= kcsp.recordCount(); ++n)
        EXPECT_GT(kcsp.row(n).asDouble("库存数量"), 0) << n;
    EXPECT_EQ(f_->ew->data.Q_KH.recordCount(), 3);
}
