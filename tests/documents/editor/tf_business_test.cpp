// The goods editor on the offscreen platform: new documents, customer entry, scanning, the serial
// dialog, saving offline, navigation and deletion of drafts, closing with the discard question.
#include "documents/saving/numbering.h"
#include "documents/editor/tf_business.h"
#include "documents/editor/tf_serial.h"
#include "documents/pickers/tf_selectcus.h"
#include "documents/pickers/tf_selectgoods.h"
#include "support/ui/editorfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

// Every test starts from the sale (SO) editor that SetUp opens after seeding; f_ and w_ are not
// shared between tests.
class BusinessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 41 plain goods with barcodes B100..B140 for the long document.
        std::string sql = "Insert Into 商品信息 (ID,名称,条形码,单位,零售价,序列号管理) Values ";
        // Builds a single multi-row Insert: i=0 adds "(100,'货0','B100','个',2,0)" with no leading
        // comma, and each later row is comma-prefixed, up to i=40 with ID 140 and barcode B140.
        // Each row has retail price 2 and no serial management.
        for (int i = 0; i < 41; ++i)
            sql += std::string(i ? "," : "") + "(" + std::to_string(100 + i) + ",'货" + std::to_string(i) + "','B" +
                   std::to_string(100 + i) + "','个',2,0)";
        // Seeded before f_.start() and before the editor opens, so the long-document test can scan
        // B100..B140.
        f_.exec(sql);
        f_.start();
        // If open returns null, the ASSERT fails SetUp and gtest skips the test body, so no test
        // dereferences a null w_.
        w_ = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SO", "销售单");
        ASSERT_NE(w_, nullptr);
    }
    template <typename T>
    T* child(const char* name)
    {
        // Looks up a descendant of the editor by objectName. A miss records a failure naming the
        // object, but the null pointer is still returned to the caller.
        auto* c = w_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void typeEnter(const char* field, const QString& text)
    {
        // Focusing the field first makes the previously focused field lose focus, and the editor
        // reacts to that (leaving an emptied customer field clears the key). Return then submits
        // the text, as a scanner would.
        auto* e = child<QLineEdit>(field);
        e->setFocus();
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Returns the shared sale-line dataset by reference. Its rows are 1-based, so row(1) is the
    // grid's row 0.
    db::Dataset& so() { return f_.ew->data.lines.lines("SO"); }
    std::string code() { return w_->E_Code->text().toStdString(); }

    test::EditorFixture f_;
    TF_Business* w_ = nullptr;
};

// Answers the next modal TF_Serial: adds the serials, then confirms (or closes with Esc).
void answerSerialDialog(QStringList serials, bool confirm)
{
    // The zero-delay timer fires only once an event loop runs, and that is the modal dialog's own
    // loop. Call this before the action that opens the dialog. The serials are captured by value
    // because the lambda runs after this function has returned.
    QTimer::singleShot(0, [serials, confirm] {
        auto* d = qobject_cast<TF_Serial*>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda returns only from the lambda; the failure is still recorded
        // for the test.
        ASSERT_NE(d, nullptr);
        for (const QString& s : serials) {
            d->E_Serial->setText(s);
            QTest::keyClick(d->E_Serial, Qt::Key_Return);
        }
        // F8 confirms and makes the line quantity follow the serial count; Esc leaves the dialog
        // and keeps the quantity.
        if (confirm)
            QTest::keyClick(d, Qt::Key_F8);
        else
            QTest::keyClick(d, Qt::Key_Escape);
    });
}

} // namespace

// Checks the captions that depend on the kind and the defaults filled in for a new sale.
TEST_F(BusinessTest, OpensWithKindCaptionsDefaultsAndANewLocalNumber)
{
    EXPECT_EQ(w_->windowTitle(), "销售单");
    EXPECT_EQ(w_->EP->text(), " 销售单");
    EXPECT_EQ(w_->L_Cus->text(), "购买客户");
    EXPECT_EQ(w_->LAdd->text(), "增应收");
    // The first local number of the day is the prefix built from kind and date plus "001".
    const std::string prefix = documents::localNumberPrefix("SO", documents::todayIso());
    EXPECT_EQ(code(), prefix + "001");
    EXPECT_EQ(w_->E_Cus->text(), "张三");
    EXPECT_EQ(w_->customerKey(), "12");
    EXPECT_EQ(w_->CB_Type->currentText(), "收据");
    EXPECT_EQ(w_->DBLCB_Manage->currentText(), "王经理");
    EXPECT_EQ(w_->DBLCB_Store->currentText(), "李库管");
    EXPECT_EQ(w_->DBLCB_Maker->currentText(), "王经理");
    // The delivery date defaults to one week after today.
    EXPECT_EQ(w_->EDate->date(), QDate::currentDate().addDays(7));
    // No draft is stored yet, so delete, next and audit are off, and the server label is hidden.
    EXPECT_FALSE(w_->B_Del->isEnabled());
    EXPECT_FALSE(w_->B_Next->isEnabled());
    EXPECT_FALSE(w_->B_Audit->isEnabled());
    EXPECT_TRUE(w_->L_Server->isHidden());
    // The registry records each open kind followed by a comma; closing removes the entry again
    // (see ClosingAChangedDocumentAsksAndUnregisters).
    EXPECT_EQ(f_.tdm->session.windowRegistry, "SO,");
    // A second open brings the first forward.
    EXPECT_EQ(TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SO", "销售单"), w_);
    // The second open added no MDI subwindow, so exactly one remains.
    EXPECT_EQ(f_.area.subWindowList().size(), 1);
}

TEST_F(BusinessTest, MemberCardChoosesTheCustomerOrWarns)
{
    // Card C200 belongs to customer 13 (李四). A match clears the card field, ready for the next
    // card.
    typeEnter("E_Card", "C200");
    EXPECT_EQ(w_->customerKey(), "13");
    EXPECT_EQ(w_->E_Cus->text(), "李四");
    EXPECT_TRUE(w_->E_Card->text().isEmpty());
    EXPECT_TRUE(f_.messages->messages().empty());
    // An unknown card warns and keeps the typed text for correction, and the customer chosen
    // earlier stays.
    typeEnter("E_Card", "C999");
    EXPECT_EQ(f_.messages->last(), "输入的会员卡号不存在！");
    EXPECT_EQ(w_->E_Card->text(), "C999");
    EXPECT_EQ(w_->customerKey(), "13");
}

TEST_F(BusinessTest, ScanningNeedsACustomerAndRaisesTheSameLine)
{
    w_->E_Cus->setFocus();
    w_->E_Cus->clear();
    // Moving the focus away from the emptied field is what clears the customer key.
    w_->E_Serial->setFocus(); // leaving the empty customer field clears the key
    typeEnter("E_Serial", "6900000000012");
    EXPECT_EQ(f_.messages->last(), "请先输入客户！");
    EXPECT_TRUE(so().row(1).isNull("SPID"));

    typeEnter("E_Card", "C100");
    typeEnter("E_Serial", "6900000000012");
    typeEnter("E_Serial", "6900000000012");
    EXPECT_EQ(so().row(1).asDouble("SL"), 2);
    EXPECT_TRUE(so().row(2).isNull("SPID"));
    EXPECT_EQ(w_->L_SumNumber->text(), "2");
    EXPECT_EQ(w_->L_SumMoney->text(), "90");
    EXPECT_EQ(w_->NE_Money->text(), "90");
    EXPECT_EQ(w_->NEAdd->text(), "90");
    EXPECT_TRUE(w_->E_Serial->text().isEmpty());
    EXPECT_TRUE(w_->modified());

    // An unknown code stays in the field so it can be corrected.
    typeEnter("E_Serial", "no-such-code");
    EXPECT_EQ(f_.messages->last(), "输入的条形码/序列号不存在！");
    EXPECT_EQ(w_->E_Serial->text(), "no-such-code");
}

TEST_F(BusinessTest, SerialScannedTwiceIsRefusedAndCountsOnce)
{
    // SN-0001 is found as a serial, so the line is added without the serial dialog; the second
    // scan of the same serial is refused.
    typeEnter("E_Serial", "SN-0001");
    typeEnter("E_Serial", "SN-0001");
    EXPECT_EQ(f_.messages->last(), "序列号 SN-0001 已经录入，不能重复录入！");
    EXPECT_TRUE(w_->E_Serial->text().isEmpty()) << "ready for the next scan";
    db::Dataset& serials = f_.ew->data.lines.serials("SO");
    // The filter is cleared so that recordCount counts every serial record of the kind, not only
    // those the current filter shows.
    serials.clearFilter();
    EXPECT_EQ(serials.recordCount(), 1);
    EXPECT_EQ(so().row(1).asDouble("SL"), 1) << "one serial, one piece";
    EXPECT_EQ(w_->L_SumNumber->text(), "1");
    // The line's goods are serial-managed, so the serial button is enabled on it.
    EXPECT_TRUE(w_->B_Serial->isEnabled());
}

TEST_F(BusinessTest, SerialCountAndQuantityAgreeBeforeASave)
{
    // The serial dialog refuses a duplicate with a message and clears the field.
    QString fieldAfterDuplicate = "unset";
    // This runs inside the serial dialog that the scan below opens. keyClicks types real
    // keystrokes, and the field text is read right after the duplicate A1 is refused.
    QTimer::singleShot(0, [this, &fieldAfterDuplicate] {
        auto* d = qobject_cast<TF_Serial*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        for (const char* s : {"A1", "A1"}) {
            QTest::keyClicks(d->E_Serial, s);
            QTest::keyClick(d->E_Serial, Qt::Key_Return);
        }
        fieldAfterDuplicate = d->E_Serial->text();
        EXPECT_EQ(f_.messages->last(), "序列号 A1 已经录入，不能重复录入！");
        QTest::keyClick(d, Qt::Key_F8);
    });
    typeEnter("E_Serial", "6901234567892"); // serial-managed: the dialog opens
    EXPECT_TRUE(fieldAfterDuplicate.isEmpty());
    EXPECT_EQ(so().row(1).asDouble("SL"), 1);

    // The quantity typed up to 3 with one serial: the save refuses, naming the line.
    so().moveTo(1);
    so().edit();
    so().field("SL").setDouble(3);
    so().post();
    // Messages are cleared so that last() holds the save's own refusal.
    f_.messages->clear();
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_EQ(f_.messages->last(), "第1行的数量（3）与录入的序列号个数（1）不符，请用“序列号(S)”录入或修改数量！");
    EXPECT_EQ(w_->SDBG->currentIndex().row(), 0);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿")), 0);

    // Two more serials, then the save stores three pieces with three serials.
    answerSerialDialog({"A2", "A3"}, true);
    QTest::mouseClick(w_->B_Serial, Qt::LeftButton);
    f_.messages->clear();
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_EQ(f_.messages->last(), "当前单据已保存在本地。");
    const db::Value number(code());
    EXPECT_EQ(db::valueAsDouble(f_.scalar("Select 数量 From 进销草稿明细 Where 单据编号=?", {number})), 3);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 序列号草稿 Where 单据编号=?", {number})), 3);
}

TEST_F(BusinessTest, SerialDialogConfirmationSetsTheQuantityEscKeepsIt)
{
    // The second A2 is refused, leaving 3 serials; confirming sets quantity 3, and the amount of
    // 2970 means 990 a piece.
    answerSerialDialog({"A1", "A2", "A3", "A2"}, true);
    typeEnter("E_Serial", "6901234567892"); // serial-managed: the dialog opens
    EXPECT_EQ(so().row(1).asDouble("SL"), 3);
    EXPECT_EQ(so().row(1).asDouble("JE"), 3 * 990);
    EXPECT_EQ(w_->L_SumMoney->text(), "2970");

    // A4 is stored even though Esc keeps the quantity at 3, so the dataset ends with 4 serials
    // against quantity 3.
    answerSerialDialog({"A4"}, false);
    QTest::mouseClick(w_->B_Serial, Qt::LeftButton);
    EXPECT_EQ(so().row(1).asDouble("SL"), 3);
    db::Dataset& serials = f_.ew->data.lines.serials("SO");
    serials.clearFilter();
    EXPECT_EQ(serials.recordCount(), 4);
}

// The serial dialog writes its serials as they are typed: left with Esc, what it added stays,
// so the stored document is changed (closing asks); looked at and left, it is not.
TEST_F(BusinessTest, SerialsAddedInTheDialogLeftWithEscChangeTheDocument)
{
    answerSerialDialog({"SN-X1"}, true);
    typeEnter("E_Serial", "6901234567892");
    QTest::keyClick(w_, Qt::Key_F8);
    ASSERT_EQ(f_.messages->last(), "当前单据已保存在本地。");
    ASSERT_FALSE(w_->modified());

    // Opening the dialog and leaving it with Esc without adding anything leaves the saved document
    // unchanged.
    answerSerialDialog({}, false);
    QTest::mouseClick(w_->B_Serial, Qt::LeftButton);
    EXPECT_FALSE(w_->modified());

    answerSerialDialog({"SN-X2"}, false);
    QTest::mouseClick(w_->B_Serial, Qt::LeftButton);
    EXPECT_TRUE(w_->modified());
    db::Dataset& serials = f_.ew->data.lines.serials("SO");
    serials.clearFilter();
    EXPECT_EQ(serials.recordCount(), 2);
    // answer(false) gives "No" to the next question, so the close is refused and the editor stays.
    f_.messages->answer(false);
    EXPECT_FALSE(w_->close());
    EXPECT_EQ(f_.messages->last(), "当前单据处于编辑状态。是否要废弃退出？");
}

TEST_F(BusinessTest, NewSaleSavedOfflineIsALocalDraft)
{
    // The serial-managed piece at 990 plus one 45 piece make the 1035 receivable. With two lines,
    // the summary names 手机 followed by 等商品.
    answerSerialDialog({"SN-X1"}, true);
    typeEnter("E_Serial", "6901234567892");
    typeEnter("E_Serial", "6900000000012");
    const std::string number = code();
    QTest::keyClick(w_, Qt::Key_F8);

    EXPECT_EQ(f_.messages->last(), "当前单据已保存在本地。");
    EXPECT_EQ(code(), number);
    // A null server column marks a draft that has not been uploaded.
    EXPECT_TRUE(db::isNull(f_.scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {number})));
    EXPECT_EQ(db::valueAsString(f_.scalar("Select 摘要 From 进销草稿 Where 单据编号=?", {number}), db::FieldType::Text),
              "【手机】等商品");
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿明细 Where 单据编号=?", {number})), 2);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 序列号草稿 Where 单据编号=?", {number})), 1);
    EXPECT_EQ(db::valueAsDouble(f_.scalar("Select 应收 From 进销草稿 Where 单据编号=?", {number})), 1035);
    EXPECT_TRUE(w_->B_Del->isEnabled());
    EXPECT_TRUE(w_->B_Save->isEnabled());
    EXPECT_FALSE(w_->modified());
    // Reloaded from the draft: stored line ids, same totals.
    EXPECT_GT(so().row(1).asInt("ID"), 0);
    EXPECT_EQ(w_->L_SumMoney->text(), "1035");
}

TEST_F(BusinessTest, SaveChecksRefuseWithTheirMessages)
{
    // No goods: the refusal names no control, so the focus stays where the user is.
    w_->E_Brief->setFocus();
    // The checks run customer first, then keeper, then goods. This first save fails only on goods,
    // because the customer and keeper are still set.
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_EQ(f_.messages->last(), "商品必须录入！");
    EXPECT_EQ(QApplication::focusWidget(), w_->E_Brief);
    // Index 0 empties the keeper. With no goods still, the refusal is now the keeper, so that
    // check comes before the goods check.
    w_->DBLCB_Store->setCurrentIndex(0);
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_EQ(f_.messages->last(), "仓管员必须输入！");
    w_->E_Cus->setFocus();
    w_->E_Cus->clear();
    w_->E_Brief->setFocus(); // leaving the empty customer field clears the key
    // With customer and keeper both empty, the customer message wins, so it is checked first.
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_EQ(f_.messages->last(), "客户必须输入！");
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿")), 0);
}

TEST_F(BusinessTest, FortyLinesSaveAndReloadAndAFortyFirstIsNotLost)
{
    for (int i = 0; i < 41; ++i)
        typeEnter("E_Serial", QStringLiteral("B%1").arg(100 + i));
    // Each of the 41 distinct barcodes opens its own line.
    EXPECT_EQ(so().recordCount(), 41);
    QTest::keyClick(w_, Qt::Key_F8);
    const std::string number = code();
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿明细 Where 单据编号=?", {number})), 41);
    int filled = 0;
    // Counts the reloaded lines that have goods, proving that none of the 41 was dropped.
    for (int n = 1; n <= so().recordCount(); ++n)
        filled += so().row(n).isNull("SPID") ? 0 : 1;
    EXPECT_EQ(filled, 41);
    EXPECT_EQ(w_->L_SumNumber->text(), "41");
}

TEST_F(BusinessTest, NavigationDeletionAndTheDiscardQuestion)
{
    typeEnter("E_Serial", "6900000000012");
    QTest::keyClick(w_, Qt::Key_F8);
    const std::string first = code();
    // New document while unchanged: no question.
    QTest::keyClick(w_, Qt::Key_F7);
    EXPECT_NE(code(), first);
    typeEnter("E_Serial", "6900000000029");
    // Changed: the question comes, No keeps the document.
    f_.messages->answer(false);
    // No keeps the changed new document, so its number is still not the first one.
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    EXPECT_EQ(f_.messages->last(), "当前单据处于编辑状态。是否要废弃？");
    EXPECT_NE(code(), first);
    f_.messages->answer(true);
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    EXPECT_EQ(code(), first);
    EXPECT_TRUE(w_->B_Del->isEnabled());
    EXPECT_TRUE(w_->B_Next->isEnabled());
    // Goods 2 is what barcode 6900000000012 resolves to.
    EXPECT_EQ(so().row(1).asInt("SPID"), 2);
    // Previous on the first draft disables B_Prior.
    QTest::mouseClick(w_->B_Prior, Qt::LeftButton);
    EXPECT_FALSE(w_->B_Prior->isEnabled());
    EXPECT_EQ(code(), first);
    // Deleting the only draft starts a new document.
    f_.messages->answer(true);
    // Confirming removes the header and its detail lines; with no draft left, the editor starts a
    // new document.
    QTest::mouseClick(w_->B_Del, Qt::LeftButton);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿")), 0);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿明细")), 0);
    EXPECT_FALSE(w_->B_Del->isEnabled());
    EXPECT_TRUE(so().row(1).isNull("SPID"));
}

TEST_F(BusinessTest, DeletingAStoredLineAndSavingRemovesExactlyThatLine)
{
    typeEnter("E_Serial", "6900000000012");
    typeEnter("E_Serial", "6900000000029");
    QTest::keyClick(w_, Qt::Key_F8);
    const std::string number = code();
    so().moveTo(1);
    f_.messages->answer(true);
    QTest::keyClick(w_, Qt::Key_F12);
    EXPECT_EQ(f_.messages->texts().back(), "是否要删除当前的商品？\n\n第 1 行：耳机"); // the line it deletes
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿明细 Where 单据编号=?", {number})), 1);
    // Only goods 3 is left stored, so the save removed exactly the deleted line.
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select 商品ID From 进销草稿明细 Where 单据编号=?", {number})), 3);
}

// The fields recalculate when the focus leaves them.
TEST_F(BusinessTest, CashPlanFollowsTheFields)
{
    typeEnter("E_Serial", "6900000000012"); // 45
    w_->NE_Del->setFocus();
    w_->NE_Del->setText("5");
    w_->NEMoney->setFocus(); // leaving NE_Del
    // 45 less a discount of 5 gives 40 to pay, all of it added to the balance.
    EXPECT_EQ(w_->NE_Money->text(), "40");
    EXPECT_EQ(w_->NEAdd->text(), "40");
    w_->NEMoney->setText("10");
    w_->NEAdd->setFocus(); // leaving NEMoney: a cash amount picks the first account
    // Of the 40, 10 is paid in cash, so 30 goes to the balance and the account becomes the first
    // one, 现金.
    EXPECT_EQ(w_->NEAdd->text(), "30");
    EXPECT_EQ(w_->DBLCB_Account->currentText(), "现金");
    w_->NEAdd->setText("20");
    w_->NEDel->setFocus();
    // 40 - 10 - 20 = 10 is taken off.
    EXPECT_EQ(w_->NEDel->text(), "10");
    w_->NEMoney->setFocus();
    w_->NEMoney->setText("0");
    w_->E_Brief->setFocus();
    // A cash amount of 0 puts the account back to the empty first entry.
    EXPECT_EQ(w_->DBLCB_Account->currentIndex(), 0);
}

TEST_F(BusinessTest, ClosingAChangedDocumentAsksAndUnregisters)
{
    typeEnter("E_Serial", "6900000000012");
    f_.messages->answer(false);
    EXPECT_FALSE(w_->close());
    EXPECT_EQ(f_.messages->last(), "当前单据处于编辑状态。是否要废弃退出？");
    f_.messages->answer(true);
    EXPECT_TRUE(w_->close());
    EXPECT_EQ(f_.tdm->session.windowRegistry, "");
    EXPECT_TRUE(so().row(1).isNull("SPID"));
    EXPECT_EQ(f_.ew->data.lines.totals("SO").quantity, 0);
}

// Text typed into the customer field of a window that closes opens no customer picker.
TEST_F(BusinessTest, ClosingWithTypedCustomerTextOpensNoPicker)
{
    w_->E_Cus->setFocus();
    QTest::keyClicks(w_->E_Cus, "xyz");
    int pickers = 0;
    QTimer watchdog;
    // Polls every 20 ms for any modal dialog, counts it and rejects it, so an unexpected picker
    // cannot block the test.
    QObject::connect(&watchdog, &QTimer::timeout, [&pickers] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++pickers;
            d->reject();
        }
    });
    watchdog.start(20);
    // Every question is answered yes, so the discard question lets the close go through.
    f_.messages->setDefaultAnswer(true);
    EXPECT_TRUE(w_->close());
    // Waits 400 ms so that a picker opened by a deferred event would still be caught.
    QTest::qWait(400);
    EXPECT_EQ(pickers, 0);
}

TEST_F(BusinessTest, GoodsNameEllipsisOpensThePickerWhichFillsTheLine)
{
    // Fires after the picker's modal loop has started. It switches the search mode to index 1,
    // searches 耳机 and picks with F8.
    QTimer::singleShot(100, [] {
        auto* p = qobject_cast<TF_SelectGoods*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        p->CB_Find->setCurrentIndex(1);
        p->E_Find->setText("耳机");
        QTest::keyClick(p->E_Find, Qt::Key_F8);
    });
    // Column 2 is the goods name; its editor carries the SPMC_Button action that opens the picker.
    const QModelIndex cell = w_->SDBG->model()->index(0, 2);
    w_->SDBG->setCurrentIndex(cell);
    w_->SDBG->edit(cell);
    auto* more = w_->SDBG->findChild<QAction*>("SPMC_Button");
    ASSERT_NE(more, nullptr);
    more->trigger();
    QTest::qWait(50);
    EXPECT_EQ(so().row(1).asInt("SPID"), 2);
    EXPECT_EQ(w_->SDBG->currentIndex().column(), 5) << "on to the quantity";
}

TEST_F(BusinessTest, RestoringTheWindowKeepsTheEditMark)
{
    typeEnter("E_Serial", "6900000000012");
    ASSERT_EQ(so().row(1).asInt("SPID"), 2);
    auto* sub = qobject_cast<QMdiSubWindow*>(w_->parentWidget());
    ASSERT_NE(sub, nullptr);
    // A minimize and restore must keep the modified mark, so F7 still asks before discarding.
    sub->showMinimized();
    sub->showNormal();
    QApplication::processEvents();
    f_.messages->answer(false);
    QTest::keyClick(w_, Qt::Key_F7);
    EXPECT_EQ(f_.messages->last(), "当前单据处于编辑状态。是否要废弃？");
    EXPECT_EQ(so().row(1).asInt("SPID"), 2) << "the document is kept";
}

TEST_F(BusinessTest, TheStoredCustomerNameIsAlwaysTheStoredCustomers)
{
    typeEnter("E_Serial", "6900000000012");
    // Overtyped, then saved while the picker is closed unanswered: the customer's own name stays.
    QStringList searches;
    QTimer::singleShot(0, [&searches] {
        if (auto* p = qobject_cast<TF_SelectCus*>(QApplication::activeModalWidget())) {
            searches << p->E_Find->text();
            p->reject();
        }
    });
    // Overtyped text makes the save open the customer picker with the typed text as its search.
    // Rejecting the picker puts back the stored customer's name, and that name is what gets saved.
    w_->E_Cus->setFocus();
    w_->E_Cus->setText("王");
    QTest::keyClick(w_, Qt::Key_F8);
    EXPECT_EQ(searches, QStringList{"王"});
    EXPECT_EQ(w_->E_Cus->text(), "张三");
    EXPECT_EQ(f_.scalar("Select 客户名称 From 进销草稿 Where 客户ID=12"), db::Value(std::string("张三")));
    EXPECT_EQ(f_.scalar("Select Count(*) From 进销草稿 Where 客户名称<>'张三'"), db::Value(std::int64_t(0)));
}
