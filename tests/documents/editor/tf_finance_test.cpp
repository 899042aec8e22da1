// The receipt and payment editor on the offscreen platform: a new receipt with two account lines,
// the save checks, a failed write, drafts opened from the local documents list, lines whose
// account was removed, uploaded drafts, numbering in a draft window, navigation, deletion,
// closing, the account picker's two ways to pick, and printing.
#include "documents/saving/numbering.h"
#include "documents/editor/tf_finance.h"
#include "documents/pickers/tf_selectaccount.h"
#include "documents/pickers/tf_selectcus.h"
#include "printing/moneywords.h"
#include "printing/reportprepare.h"
#include "printing/ui_report.h"
#include "support/ui/editorfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace vanta;

namespace {

// The local number prefix of a kind for today; a new window's number is this prefix followed by a
// three-digit counter, e.g. "001".
QString today(const char* kind)
{
    return QString::fromStdString(documents::localNumberPrefix(kind, documents::todayIso()));
}

// Runs f on the next modal window once it is up.
void onModal(std::function<void(QWidget*)> f)
{
    // A zero-delay timer fires once the blocking call that opens the modal window is running its
    // event loop. An ASSERT inside f or here returns only from the lambda, not from the test.
    QTimer::singleShot(0, [f] {
        QWidget* m = QApplication::activeModalWidget();
        ASSERT_NE(m, nullptr);
        f(m);
    });
}

// Each test gets a started EditorFixture and at most one window opened by openNew in w_. The
// helpers drive that window as a user would, through keys, clicks and modal pickers.
class FinanceTest : public ::testing::Test {
protected:
    void SetUp() override { f_.start(); }

    TF_Finance* openNew(const char* kind = "SK", const char* title = "收款单")
    {
        // open brings an already open window of the same kind forward rather than making a second
        // one; the first test checks this.
        w_ = TF_Finance::open(*f_.tdm, *f_.ew, f_.area, kind, QString::fromUtf8(title));
        return w_;
    }
    // The editor windows' shared line datasets are keyed by kind. New documents use their own
    // kind, and draft windows opened from the list use "CW".
    db::Dataset& lines(const char* kind = "SK") { return f_.ew->data.lines.lines(kind); }
    std::string code() { return w_->E_Code->text().toStdString(); }

    // Enter in the customer field: the picker comes up, the search chooses, Enter picks.
    void pickCustomer(const QString& name)
    {
        // The picker must be armed before Enter, because Enter blocks in the picker's modal loop
        // until the lambda has picked.
        onModal([name](QWidget* m) {
            auto* p = qobject_cast<TF_SelectCus*>(m);
            ASSERT_NE(p, nullptr);
            p->E_Find->setText(name);
            QTest::keyClick(p->E_Find, Qt::Key_Return);
        });
        // The Enter must reach E_Cus itself, so it gets the focus first.
        w_->E_Cus->setFocus();
        QTest::keyClick(w_->E_Cus, Qt::Key_Return);
        reactivate();
    }
    // The editor's window is the active one again after a modal picker closed.
    void reactivate()
    {
        // After a modal window closes, the active window may not be the editor's, and later key
        // presses sent to w_ rely on it being active again.
        QWidget* top = w_->window();
        top->activateWindow();
        QApplication::setActiveWindow(top);
    }
    // F11: F8 on the first account, then the button on the second; Esc closes the picker.
    void pickTwoAccounts()
    {
        // F8 in the picker picks the first account, Down moves on, and the button picks the
        // second. Two account lines result, rows 1 and 2 of the dataset.
        onModal([](QWidget* m) {
            auto* p = qobject_cast<TF_SelectAccount*>(m);
            ASSERT_NE(p, nullptr);
            p->E_Find->clear();
            QTest::keyClick(p->E_Find, Qt::Key_F8);
            QTest::keyClick(p->E_Find, Qt::Key_Down);
            QTest::mouseClick(p->B_Select, Qt::LeftButton);
            EXPECT_TRUE(p->isVisible()) << "the button picks and stays open";
            QTest::keyClick(p->E_Find, Qt::Key_Escape);
        });
        // F11 must reach the grid for the account picker to open.
        QTest::keyClick(w_->SDBG, Qt::Key_F11);
        reactivate();
    }
    // Types into a grid cell and presses Enter, as a user does.
    void typeCell(int row, int column, const QString& text)
    {
        const QModelIndex cell = w_->SDBG->model()->index(row, column);
        w_->SDBG->setFocus();
        w_->SDBG->setCurrentIndex(cell);
        // The editor is looked for by its place over the cell, because an editor from the previous
        // cell can still be a visible child until it is deleted.
        w_->SDBG->edit(cell);
        QLineEdit* editor = nullptr; // the cell's own editor (one left by the last cell may wait to go)
        for (auto* e : w_->SDBG->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible() && e->geometry().intersects(w_->SDBG->visualRect(cell)))
                editor = e;
        ASSERT_NE(editor, nullptr);
        // The text is selected first so the typed text replaces what the cell held rather than
        // adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // A receipt of 1000 (现金) and 200.5 (工商银行) for 张三, handled by 王经理, still unsaved.
    void enterReceipt()
    {
        pickCustomer(QStringLiteral("张三"));
        w_->DBLCB_Manage->setCurrentIndex(1);
        pickTwoAccounts();
        typeCell(0, 3, QStringLiteral("1000"));
        // Enter in an amount cell moves to the remark column, not to the next row, so the next
        // typeCell sets its own cell explicitly.
        EXPECT_EQ(w_->SDBG->currentIndex().column(), 4) << "Enter in the amount moves on to the remark";
        typeCell(1, 3, QStringLiteral("200.5"));
    }
    // A stored money draft with lines (account id, name, amount) and an upload mark ("" = Null).
    void seedDraft(const std::string& number, const std::string& type, std::vector<std::tuple<int, std::string, double>> ls,
                   const std::string& mark = "")
    {
        // The header total is the sum of the seeded lines, as a saved draft keeps them, e.g. 1000
        // + 200.5 = 1200.5.
        double sum = 0;
        for (const auto& l : ls)
            sum += std::get<2>(l);
        // The values are spliced into the SQL as text. The mark is written as is, so "0" stores 0,
        // the upload mark, and an empty mark stores Null.
        f_.exec("Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,收款人ID,收款人姓名,客户ID,客户名称,收款金额,制单人ID,"
                "制单人姓名,分店ID,服务器) Values ('" + number + "','" + documents::todayIso() + "','" + type +
                "','旧摘要',2,'李库管',13,'李四'," + std::to_string(sum) + ",1,'王经理',1," + (mark.empty() ? "Null" : mark) + ")");
        for (const auto& [id, name, amount] : ls)
            f_.exec("Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,备注,分店ID) Values ('" + number + "'," +
                    std::to_string(id) + ",'" + name + "'," + std::to_string(amount) + ",'',1)");
    }
    double stored(const std::string& sql, const std::string& number)
    {
        return db::valueAsDouble(f_.scalar(sql, {number}));
    }
    std::int64_t count(const std::string& sql, const std::vector<db::Value>& params = {})
    {
        return db::valueAsInt(f_.scalar(sql, params));
    }

    test::EditorFixture f_;
    TF_Finance* w_ = nullptr;
};

} // namespace

// Walks a new receipt through opening, entry, saving and the reset for the next one.
TEST_F(FinanceTest, NewReceiptWithTwoAccountLinesIsSavedAndTheNextOneStarts)
{
    openNew();
    EXPECT_EQ(w_->windowTitle(), "收款单");
    EXPECT_EQ(w_->EP->text(), " 收款单");
    EXPECT_EQ(w_->L_Cus->text(), "付款客户");
    // The first number of the day ends in 001 because no draft of this kind exists yet.
    EXPECT_EQ(w_->E_Code->text(), today("SK") + "001");
    EXPECT_TRUE(w_->E_Cus->isReadOnly());
    EXPECT_FALSE(w_->B_Del->isEnabled());
    EXPECT_FALSE(w_->B_Audit->isEnabled());
    EXPECT_EQ(w_->DBLCB_Maker->currentText(), "王经理");
    EXPECT_EQ(f_.tdm->session.windowRegistry, "SK,");
    // A second open of the same kind returns the same window; the registry still lists "SK" once.
    EXPECT_EQ(TF_Finance::open(*f_.tdm, *f_.ew, f_.area, "SK", "收款单"), w_) << "brought forward";

    enterReceipt();
    // Picking 张三 stores customer key 12. Row 2 got 工商银行's account number 6222 from the picker, and
    // the total follows the two amounts typed.
    EXPECT_EQ(w_->customerKey(), "12");
    EXPECT_EQ(w_->E_Cus->text(), "张三");
    EXPECT_EQ(lines().row(1).asString("ZHMC"), "现金");
    EXPECT_EQ(lines().row(2).asString("ZHBH"), "6222");
    EXPECT_EQ(w_->L_SumMoney->text(), "1200.5");
    EXPECT_TRUE(w_->modified());

    const std::string number = code();
    // F8 on the window saves; no message may appear.
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_TRUE(f_.messages->messages().empty()) << f_.messages->last().toStdString();
    EXPECT_EQ(stored("Select 收款金额 From 收付草稿 Where 单据编号=?", number), 1200.5);
    EXPECT_EQ(count("Select Count(*) From 收付草稿明细 Where 单据编号=?", {number}), 2);
    EXPECT_EQ(stored("Select Sum(金额) From 收付草稿明细 Where 单据编号=?", number), 1200.5);
    EXPECT_EQ(db::valueAsString(f_.scalar("Select 单据类型||'/'||客户名称||'/'||收款人姓名 From 收付草稿"), db::FieldType::Text),
              "收款单/张三/王经理");
    // A new draft is stored with a Null 服务器, so it counts as not yet uploaded.
    EXPECT_TRUE(db::isNull(f_.scalar("Select 服务器 From 收付草稿")));

    // Ready for the next receipt.
    EXPECT_EQ(w_->E_Code->text(), today("SK") + "002");
    EXPECT_EQ(w_->L_SumMoney->text(), "0");
    EXPECT_TRUE(w_->E_Cus->text().isEmpty());
    EXPECT_EQ(w_->customerKey(), "-1");
    EXPECT_EQ(w_->DBLCB_Manage->currentIndex(), 0);
    EXPECT_TRUE(lines().row(1).isNull("ZHID"));
    EXPECT_FALSE(w_->B_Del->isEnabled());
    EXPECT_FALSE(w_->modified());
    EXPECT_EQ(f_.ew->data.lines.totals("SK").amount, 0);
}

// The save checks run in order, customer first, then handler. Each refusal shows a message, moves
// the focus to the missing field and writes nothing.
TEST_F(FinanceTest, MissingCustomerOrHandlerWarnsAndAFailedWriteKeepsTheWindow)
{
    openNew();
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_EQ(f_.messages->last(), "客户必须输入！");
    EXPECT_EQ(QApplication::focusWidget(), w_->E_Cus);
    pickCustomer(QStringLiteral("李四"));
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_EQ(f_.messages->last(), "经手人必须输入！");
    EXPECT_EQ(QApplication::focusWidget(), w_->DBLCB_Manage);
    EXPECT_EQ(count("Select Count(*) From 收付草稿"), 0);

    w_->DBLCB_Manage->setCurrentIndex(2);
    pickTwoAccounts();
    typeCell(0, 3, QStringLiteral("30"));
    // The trigger aborts every line insert, so the save fails after the header could have been
    // written; the count below shows the header went too.
    f_.exec("Create Trigger refuse Before Insert On 收付草稿明细 Begin Select Raise(Abort,'disk full'); End");
    f_.messages->clear();
    QTest::keyClick(w_, Qt::Key_F8);
    // Exactly one message, an error, so the failure is reported once and not followed by a success
    // path.
    ASSERT_EQ(f_.messages->messages().size(), 1u);
    EXPECT_EQ(f_.messages->messages().front().kind, test::ScriptedMessages::Kind::Error);
    EXPECT_EQ(f_.messages->last(), "单据保存失败！");
    EXPECT_EQ(count("Select Count(*) From 收付草稿"), 0) << "rolled back";
    // The failed save leaves the window as it was: same number, customer, line amount, total and
    // changed state, so nothing typed is lost.
    EXPECT_EQ(w_->E_Code->text(), today("SK") + "001");
    EXPECT_EQ(w_->E_Cus->text(), "李四");
    EXPECT_EQ(lines().row(1).asDouble("JE"), 30);
    EXPECT_EQ(w_->L_SumMoney->text(), "30");
    EXPECT_TRUE(w_->modified());
}

// An amount still in the cell editor when F8 is pressed is committed before the save, so 75
// reaches both the header and the line.
TEST_F(FinanceTest, F8WhileAnAmountIsStillBeingTypedSavesThatAmount)
{
    openNew();
    pickCustomer(QStringLiteral("张三"));
    w_->DBLCB_Manage->setCurrentIndex(1);
    pickTwoAccounts();
    const std::string number = code();
    const QModelIndex cell = w_->SDBG->model()->index(0, 3);
    w_->SDBG->setFocus();
    w_->SDBG->setCurrentIndex(cell);
    w_->SDBG->edit(cell);
    // Only one editor has been opened in this window, so the first QLineEdit child is the amount
    // cell's own.
    auto* editor = w_->SDBG->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "75");
    QTest::keyClick(editor, Qt::Key_F8);
    EXPECT_TRUE(f_.messages->messages().empty()) << f_.messages->last().toStdString();
    EXPECT_EQ(stored("Select 收款金额 From 收付草稿 Where 单据编号=?", number), 75);
    EXPECT_EQ(stored("Select Sum(金额) From 收付草稿明细 Where 单据编号=?", number), 75);
}

// openDraft shows the draft modally, so all checks on the open window run from a zero-delay timer
// inside exec. A save ends exec with true. The list refresh runs once, and the registry and lines
// are cleared after it.
TEST_F(FinanceTest, DraftFromTheListEditedModallyRemovesALineAndCloses)
{
    seedDraft("SK-261215-本地-001", "收款单", {{1, "现金", 1000}, {2, "工商银行", 200.5}});
    f_.tdm->registry().add("BillLocal");
    int refreshed = 0;
    // The counter replaces the local list refresh, so the number of refreshes after the save can
    // be checked.
    f_.tdm->openers.refreshLocalList = [&refreshed](TDM&) { ++refreshed; };
    TF_Finance* w = TF_Finance::openDraft(*f_.tdm, *f_.ew, "SK-261215-本地-001", "收款单");
    bool checked = false;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isModal());
        EXPECT_EQ(w->windowTitle(), "收款单");
        EXPECT_EQ(w->EP->text(), " 收款单");
        EXPECT_EQ(w->L_Cus->text(), "付款客户");
        EXPECT_FALSE(w->B_Create->isEnabled());
        EXPECT_TRUE(w->B_Del->isEnabled());
        // A draft window registers as "CW" after the list already open.
        EXPECT_EQ(f_.tdm->session.windowRegistry, "BillLocal,CW,");
        EXPECT_EQ(w->E_Cus->text(), "李四");
        EXPECT_EQ(w->DBLCB_Manage->currentText(), "李库管");
        EXPECT_EQ(w->E_Brief->text(), "旧摘要");
        EXPECT_EQ(w->L_SumMoney->text(), "1200.5");
        EXPECT_EQ(lines("CW").row(2).asString("ZHBH"), "6222");
        // The first line goes (F12, Yes); the total follows.
        w->SDBG->setFocus();
        w->SDBG->setCurrentIndex(w->SDBG->model()->index(0, 2));
        f_.messages->answer(true);
        // F12 asks before removing the current line. The answer is yes, so the 1000 line goes and
        // the total drops from 1200.5 to 200.5.
        QTest::keyClick(w->SDBG, Qt::Key_F12);
        EXPECT_EQ(f_.messages->last(), "是否要删除当前的账户？");
        EXPECT_EQ(w->L_SumMoney->text(), "200.5");
        EXPECT_TRUE(w->modified());
        checked = true;
        // F8 from inside the exec loop saves and ends it, so exec returns true.
        QTest::keyClick(w->SDBG, Qt::Key_F8);
    });
    EXPECT_TRUE(w->exec()) << "saved";
    EXPECT_TRUE(checked);
    EXPECT_EQ(count("Select Count(*) From 收付草稿明细 Where 单据编号='SK-261215-本地-001'"), 1);
    EXPECT_EQ(stored("Select 收款金额 From 收付草稿 Where 单据编号=?", "SK-261215-本地-001"), 200.5);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(f_.tdm->session.windowRegistry, "BillLocal,");
    EXPECT_EQ(f_.ew->data.lines.totals("CW").amount, 0);
    EXPECT_TRUE(lines("CW").row(1).isNull("ZHID"));
}

// Account 99 is not in the account list. The line keeps its stored id and name with an empty
// account number, and saving keeps it and the full total.
TEST_F(FinanceTest, AStoredLineWhoseAccountWasRemovedLoadsWithItsStoredName)
{
    seedDraft("SK-261215-本地-001", "收款单", {{1, "现金", 1000}, {99, "旧账户", 200.5}});
    TF_Finance* w = TF_Finance::openDraft(*f_.tdm, *f_.ew, "SK-261215-本地-001", "收款单");
    EXPECT_EQ(lines("CW").row(2).asString("ZHMC"), "旧账户");
    EXPECT_EQ(lines("CW").row(2).asString("ZHBH"), "");
    EXPECT_EQ(lines("CW").row(2).asInt("ZHID"), 99);
    EXPECT_EQ(w->L_SumMoney->text(), "1200.5");
    // A changed remark on the first line and a save: the header still sums every stored line.
    QTimer::singleShot(0, [&] {
        const QModelIndex cell = w->SDBG->model()->index(0, 4);
        w->SDBG->setFocus();
        w->SDBG->setCurrentIndex(cell);
        w->SDBG->edit(cell);
        auto* editor = w->SDBG->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, "note");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(w->SDBG, Qt::Key_F8);
    });
    EXPECT_TRUE(w->exec());
    EXPECT_EQ(stored("Select 收款金额 From 收付草稿 Where 单据编号=?", "SK-261215-本地-001"), 1200.5);
    EXPECT_EQ(stored("Select Sum(金额) From 收付草稿明细 Where 单据编号=?", "SK-261215-本地-001"), 1200.5);
    EXPECT_EQ(count("Select Count(*) From 收付草稿明细 Where 现金银行名称='旧账户' And 现金银行ID=99"), 1);
}

TEST_F(FinanceTest, AnUploadedDraftReachedByPreviousIsShownUploadedAndNotSaved)
{
    // The draft is seeded with mark 0, as an uploaded one, under a server-style number.
    seedDraft("SK-20261215-0001", "收款单", {{1, "现金", 50}}, "0");
    openNew();
    // Previous from a new receipt goes to the newest stored receipt, here the only one.
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    ASSERT_EQ(code(), "SK-20261215-0001");
    EXPECT_FALSE(w_->L_Server->isHidden());
    EXPECT_FALSE(w_->B_Save->isEnabled());
    EXPECT_TRUE(w_->B_Del->isEnabled());
    EXPECT_EQ(w_->L_SumMoney->text(), "50");
    w_->E_Brief->setText("本地改动");
    // The shortcut still fires with B_Save disabled, but an uploaded draft is not saved: no
    // message and the stored brief is unchanged.
    QTest::keyClick(w_, Qt::Key_F8); // F8 acts on a disabled button too: nothing to save
    EXPECT_TRUE(f_.messages->messages().empty()) << f_.messages->last().toStdString();
    EXPECT_EQ(db::valueAsString(f_.scalar("Select 摘要 From 收付草稿"), db::FieldType::Text), "旧摘要");
    // Back to a new document: the mark goes.
    QTest::keyClick(w_, Qt::Key_F7);
    EXPECT_TRUE(w_->L_Server->isHidden());
    EXPECT_TRUE(w_->B_Save->isEnabled());
}

// Each document type gets its own caption and numbering, even in a draft window where B_Create is
// disabled.
TEST_F(FinanceTest, F7InADraftWindowNumbersByTheDocumentType)
{
    struct Case {
        const char* number;
        const char* type;
        const char* kind;
        const char* caption;
    };
    // A receipt names the paying customer and a payment the receiving one, and each counts its own
    // 007 draft.
    for (const Case& c : {Case{"SK-261215-本地-007", "收款单", "SK", "付款客户"},
                          Case{"FK-261215-本地-007", "付款单", "FK", "收款客户"}}) {
        seedDraft(c.number, c.type, {{1, "现金", 10}});
        TF_Finance* w = TF_Finance::openDraft(*f_.tdm, *f_.ew, c.number, c.type);
        EXPECT_EQ(w->L_Cus->text(), c.caption);
        EXPECT_FALSE(w->B_Create->isEnabled());
        QTest::keyClick(w, Qt::Key_F7); // acts on the disabled button
        // The draft of today numbered …007 raises the counter of its type.
        EXPECT_EQ(w->E_Code->text(), today(c.kind) + "008") << c.type;
        EXPECT_FALSE(w->B_Del->isEnabled());
        EXPECT_EQ(w->L_SumMoney->text(), "0");
        // The window is closed and the events are handled before the next case opens another draft
        // window.
        EXPECT_TRUE(w->close());
        QApplication::processEvents();
    }
}

// Covers navigating between stored receipts, asking before leaving a changed one, deleting, and
// asking before closing.
TEST_F(FinanceTest, NavigationDeletionAndClosingAsk)
{
    seedDraft("SK-261215-本地-001", "收款单", {{1, "现金", 10}});
    seedDraft("SK-261215-本地-002", "收款单", {{2, "工商银行", 20}});
    seedDraft("FK-261215-本地-001", "付款单", {{1, "现金", 99}});
    openNew();
    // Previous goes from the newest receipt, 002, to 001. The payment draft is skipped, so the
    // button turns disabled at 001 and the number stays.
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    EXPECT_EQ(code(), "SK-261215-本地-002");
    EXPECT_EQ(w_->L_SumMoney->text(), "20");
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    EXPECT_EQ(code(), "SK-261215-本地-001");
    EXPECT_EQ(w_->L_SumMoney->text(), "10") << "each draft's own total";
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    EXPECT_FALSE(w_->B_Prior->isEnabled()) << "payments are not receipts";
    EXPECT_EQ(code(), "SK-261215-本地-001");

    // A changed document asks before it is left.
    typeCell(0, 3, QStringLiteral("15"));
    EXPECT_EQ(w_->L_SumMoney->text(), "15");
    // Answering no to the discard question keeps the changed document and its number.
    f_.messages->answer(false);
    QTest::mouseClick(w_->B_Next, Qt::LeftButton);
    EXPECT_EQ(f_.messages->last(), "当前单据处于编辑状态。是否要废弃？");
    EXPECT_EQ(code(), "SK-261215-本地-001");
    // Answering yes drops the change of 15 and moves to 002.
    f_.messages->answer(true);
    QTest::mouseClick(w_->B_Next, Qt::LeftButton);
    EXPECT_EQ(code(), "SK-261215-本地-002");

    // Deleting goes to the previous draft; deleting the last one starts a new document.
    f_.messages->answer(true);
    // Deleting 002 moves to the previous receipt, 001. Deleting that, the last receipt, starts a
    // new document numbered 001 with Delete disabled.
    QTest::mouseClick(w_->B_Del, Qt::LeftButton);
    EXPECT_EQ(f_.messages->last(), "是否要删除当前的单据？");
    EXPECT_EQ(code(), "SK-261215-本地-001");
    f_.messages->answer(true);
    QTest::mouseClick(w_->B_Del, Qt::LeftButton);
    EXPECT_EQ(w_->E_Code->text(), today("SK") + "001");
    EXPECT_FALSE(w_->B_Del->isEnabled());
    EXPECT_EQ(count("Select Count(*) From 收付草稿 Where 单据类型='收款单'"), 0);
    // Only the receipts' lines are removed; the payment's one line is left.
    EXPECT_EQ(count("Select Count(*) From 收付草稿明细"), 1) << "the payment's line stays";

    // Picking accounts changes the new document, so closing asks. No refuses the close, and yes
    // closes and clears the registry and lines.
    pickTwoAccounts();
    f_.messages->answer(false);
    EXPECT_FALSE(w_->close());
    EXPECT_EQ(f_.messages->last(), "当前单据处于编辑状态。是否要废弃退出？");
    f_.messages->answer(true);
    EXPECT_TRUE(w_->close());
    EXPECT_EQ(f_.tdm->session.windowRegistry, "");
    EXPECT_TRUE(lines().row(1).isNull("ZHID"));
}

// Previous or next with no draft beyond, after the discard question: the document stays as it
// is, still changed and without the removed line, so F8 stores the lines shown and their total.
TEST_F(FinanceTest, NoDraftBeyondKeepsTheEditsAndTheRemovedLine)
{
    // Starts from a stored draft of two lines, 10 + 20 = 30, and removes the first with F12 so the
    // total shows 20.
    seedDraft("SK-261215-本地-001", "收款单", {{1, "现金", 10}, {2, "工商银行", 20}});
    openNew();
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    ASSERT_EQ(code(), "SK-261215-本地-001");
    EXPECT_EQ(w_->L_SumMoney->text(), "30");
    w_->SDBG->setFocus();
    w_->SDBG->setCurrentIndex(w_->SDBG->model()->index(0, 2));
    f_.messages->answer(true);
    QTest::keyClick(w_->SDBG, Qt::Key_F12);
    EXPECT_EQ(w_->L_SumMoney->text(), "20");

    f_.messages->clear();
    f_.messages->answer(true);
    // Next asks once. With no later draft the document stays on the same number, Next turns
    // disabled, and the document is still marked changed.
    QTest::mouseClick(w_->B_Next, Qt::LeftButton);
    EXPECT_EQ(f_.messages->texts(), std::vector<QString>{QStringLiteral("当前单据处于编辑状态。是否要废弃？")});
    EXPECT_EQ(code(), "SK-261215-本地-001");
    EXPECT_FALSE(w_->B_Next->isEnabled());
    EXPECT_EQ(w_->L_SumMoney->text(), "20");
    EXPECT_TRUE(w_->modified());

    // Saving then stores only the line left and its total, 20, replacing the two stored lines.
    QTest::keyClick(w_->SDBG, Qt::Key_F8);
    EXPECT_EQ(stored("Select 收款金额 From 收付草稿 Where 单据编号=?", "SK-261215-本地-001"), 20);
    EXPECT_EQ(count("Select Count(*) From 收付草稿明细 Where 单据编号='SK-261215-本地-001'"), 1);
    EXPECT_EQ(stored("Select Sum(金额) From 收付草稿明细 Where 单据编号=?", "SK-261215-本地-001"), 20);
}

TEST_F(FinanceTest, AccountPickerEnterPicksAndClosesAndATypedKeyOpensIt)
{
    openNew();
    // A key typed on the account name of a blank line opens the picker with it as the search.
    QString search;
    // Typing on a blank line's account name opens the picker with that key already in its search.
    // Enter there picks and closes.
    onModal([&search](QWidget* m) {
        auto* p = qobject_cast<TF_SelectAccount*>(m);
        ASSERT_NE(p, nullptr);
        search = p->E_Find->text();
        QTest::keyClick(p->E_Find, Qt::Key_Return); // picks and closes
    });
    w_->SDBG->setFocus();
    w_->SDBG->setCurrentIndex(w_->SDBG->model()->index(0, 2));
    // The keyClicks call blocks until the picker's lambda has pressed Enter and the picker has
    // closed.
    QTest::keyClicks(w_->SDBG, "6");
    EXPECT_EQ(search, "6");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(lines().row(1).asString("ZHMC"), "工商银行");
    // Only the current line is filled, and the cursor moves on to its amount column.
    EXPECT_TRUE(lines().row(2).isNull("ZHID"));
    EXPECT_EQ(w_->SDBG->currentIndex().row(), 0);
    EXPECT_EQ(w_->SDBG->currentIndex().column(), 3) << "on to the amount";
}

TEST_F(FinanceTest, PreviewAndPdfOfTheSavedReceiptShowTheAmountInWords)
{
    // The report template is copied into the fixture's folder, where the preview and PDF rendering
    // look for it.
    std::filesystem::copy_file(std::filesystem::path(VANTA_SOURCE_DIR) / "data" / "财务单.frf",
                               std::filesystem::path(f_.folder.file("财务单.frf")));
    seedDraft("SK-261215-本地-001", "收款单", {{1, "现金", 1000}, {2, "工商银行", 200.5}});
    openNew();
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    ASSERT_EQ(code(), "SK-261215-本地-001");
    bool previewed = false;
    // The 200 ms delay gives the preview dialog time to become the active modal window before it
    // is checked and closed.
    QTimer::singleShot(200, [&previewed] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        previewed = true;
        preview->close();
    });
    w_->N_Preview->trigger();
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(f_.messages->messages().empty()) << f_.messages->last().toStdString();

    // The same report as a PDF, read back as text.
    db::Connection conn = f_.tdm->openLocal();
    // The report data is prepared from the same local draft the window shows, with the window's
    // title and the draft's number.
    const auto data = printing::PrepareMoneyReport(conn, "一号店", w_->EP->text().toStdString(), "草稿", code());
    const std::string pdf = f_.folder.file("receipt.pdf");
    printing::renderReportToPdf(data, f_.tdm->programFolder(), pdf);
    const std::string txt = f_.folder.file("receipt.txt");
    // pdftotext must be installed, and the PDF's text is read back with it to check the printed
    // values.
    ASSERT_EQ(std::system(("pdftotext -enc UTF-8 '" + pdf + "' '" + txt + "'").c_str()), 0);
    // The text names some glyphs by radicals: compatibility folding, and 角's simplified radical.
    const std::string text = QString::fromStdString(f_.folder.readFile("receipt.txt"))
                                 .normalized(QString::NormalizationForm_KC)
                                 .replace(QChar(0x2EC6), QChar(0x89D2))
                                 .toStdString();
    // The amount in words is built by the same function the report uses, so the check does not
    // depend on its wording.
    const std::string words = vanta::MoneyToUpper(1200.5);
    EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
    // Amounts print with two decimals, e.g. 200.5 as 200.50.
    for (const char* s : {"号店 收款单", "1200.50", "1000.00", "200.50", "工商银行", "李四", "SK-261215-本地-001"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

// Renders the receipt window with two lines into a PNG when VANTA_SCREENSHOTS names a folder
// (for looking at the layout; nothing is checked).
TEST_F(FinanceTest, Screenshots)
{
    // Without VANTA_SCREENSHOTS the screenshots are skipped.
    const char* dir = std::getenv("VANTA_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP();
    openNew();
    enterReceipt();
    w_->E_Brief->setText("收回货款");
    w_->parentWidget()->resize(1280, 760);
    f_.area.resize(1300, 800);
    // The short wait lets the layout settle after the resizes before the window is grabbed.
    QTest::qWait(50);
    w_->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/finance.png"));
    // The saved receipt in the print preview.
    QTest::keyClick(w_, Qt::Key_F8);
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    std::filesystem::copy_file(std::filesystem::path(VANTA_SOURCE_DIR) / "data" / "财务单.frf",
                               std::filesystem::path(f_.folder.file("财务单.frf")));
    // The preview is grabbed from a timer 300 ms after it opens, resized first, and closed so
    // N_PreviewClick returns.
    QTimer::singleShot(300, [dir] {
        QWidget* preview = QApplication::activeModalWidget();
        ASSERT_NE(preview, nullptr);
        preview->resize(900, 700);
        QTest::qWait(100);
        preview->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/finance_preview.png"));
        preview->close();
    });
    w_->N_PreviewClick();
}

// The openers the main window and the local documents list call, as registered at start.
TEST(FinanceOpeners, RegisteredOpenersOpenTheEditorAndTellWhetherTheDraftWasSaved)
{
    // Goes through the openers registered at start, as the main window and the local documents
    // list call them, instead of TF_Finance directly.
    test::EditorFixture f;
    f.tdm->openStartupLists();
    // The returned editor windows object is kept alive for the whole run, and each session window
    // starter is run against the fixture's area.
    auto ew = registerEditorWindows(*f.tdm);
    for (auto& start : f.tdm->openers.sessionWindows)
        start(*f.tdm, &f.area);
    ASSERT_TRUE(f.tdm->openers.moneyEditor && f.tdm->openers.moneyDraft);
    f.area.show();

    f.tdm->openers.moneyEditor(*f.tdm, f.area, "FK", "付款单");
    // The first call makes one sub window, a payment showing 收款客户 and today's FK number ending
    // 001. The second call only brings it forward.
    ASSERT_EQ(f.area.subWindowList().size(), 1);
    auto* w = qobject_cast<TF_Finance*>(f.area.subWindowList().front()->widget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->L_Cus->text(), "收款客户");
    EXPECT_EQ(w->E_Code->text(), today("FK") + "001");
    f.tdm->openers.moneyEditor(*f.tdm, f.area, "FK", "付款单");
    EXPECT_EQ(f.area.subWindowList().size(), 1) << "brought forward";
    EXPECT_EQ(f.tdm->session.windowRegistry, "FK,");

    f.exec("Insert InTo 收付草稿 (单据编号,单据日期,单据类型,客户ID,客户名称,收款人ID,收款金额,分店ID) Values "
           "('FK-261215-本地-009','2026-12-15','付款单',13,'李四',1,5,1);"
           "Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,分店ID) Values ('FK-261215-本地-009',1,'现金',5,1)");
    // Closed unchanged: not saved. Saved: true, and the window is gone.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(f.tdm->openers.moneyDraft(*f.tdm, "FK-261215-本地-009", "付款单"));
    // F8 on the modal draft window saves it, so the opener returns true and no modal window is
    // left. The registry is back to the payment window alone.
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_F8); });
    EXPECT_TRUE(f.tdm->openers.moneyDraft(*f.tdm, "FK-261215-本地-009", "付款单"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(f.tdm->session.windowRegistry, "FK,");
    EXPECT_TRUE(f.messages->messages().empty()) << f.messages->last().toStdString();
}
