// The local documents list and the document viewer on the offscreen platform: a sale saved
// offline is listed and editable; an uploaded draft has a red row number and cannot be edited;
// delete removes header, lines and serials; the type chooser re-queries; an edit made in the
// goods editor shows in the list at once; a draft deleted from the list while an editor shows it
// is not saved again; the viewer opens once per document.
#include "shell/windowregistry.h"
#include "documents/editor/tf_business.h"
#include "documents/editor/tf_finance.h"
#include "lists/tf_bill.h"
#include "lists/tf_billlocal.h"
#include "lists/ui_listwindows.h"
#include "support/ui/editorfixture.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace vanta;

namespace {

// Today as yyyy-MM-dd; with an hour given, a two-digit time is added: 9 appends 09:00:00, 18
// appends 18:00:00, and the default -1 adds nothing.
std::string today(int hour = -1)
{
    std::string d = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    if (hour >= 0)
        d += " " + std::string(hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00";
    return d;
}

class BillLocalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three drafts dated today, so the default range covers them: a sale marked in 服务器 with 0
        // rather than Null (the one the tests expect to be uploaded), a purchase with one line and
        // one serial, and a receipt with one bank line. The Update fills the ids on both goods
        // drafts.
        f_.exec("Insert Into 进销草稿 (单据编号,单据日期,单据类型,摘要,业务员姓名,制单人姓名,客户名称,合计数量,合计金额,服务器) Values "
                "('SO-20260101-本地-001','" + today(9) + "','销售单','已上传的','王经理','王经理','张三',1,50,0),"
                "('IO-20260101-本地-002','" + today() + "','进货单','进货','王经理','王经理','李四',2,60,Null);"
                "Insert Into 进销草稿明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,应收金额) Values "
                "('SO-20260101-本地-001',1,'主仓',2,'耳机',1,'副',50,50),('IO-20260101-本地-002',1,'主仓',3,'充电器',2,'个',30,60);"
                "Update 进销草稿 Set 客户ID=13,业务员ID=1,制单人ID=1,出库人ID=2,现金银行ID=1,现金银行名称='现金',发票类型='收据';"
                "Insert Into 序列号草稿 (单据编号,序列号) Values ('IO-20260101-本地-002','SN-9');"
                "Insert Into 收付草稿 (单据编号,单据日期,单据类型,摘要,收款人姓名,客户名称,收款金额,制单人姓名,服务器) Values "
                "('SK-20260101-本地-003','" + today(18) + "','收款单','收货款','李库管','张三',80,'王经理',Null);"
                "Insert Into 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额) Values ('SK-20260101-本地-003',2,'工商银行',80);");
        f_.start();
        registerListWindows(*f_.tdm, f_.ew);
    }
    TF_BillLocal* open()
    {
        QWidget* w = f_.tdm->openers.billLocal(*f_.tdm);
        f_.tdm->registry().add("BillLocal"); // as the main window does
        QMdiSubWindow* sub = f_.area.addSubWindow(w);
        sub->showMaximized();
        return static_cast<TF_BillLocal*>(w);
    }
    // Returns the 1-based dataset row of number, or 0 when no row has it.
    int rowOf(TF_BillLocal* w, const std::string& number)
    {
        return w->dataset().findRow({{"单据编号", number}});
    }
    // The assert stops the test before the view is touched when the number is not listed; row - 1
    // converts to the view's 0-based index.
    void select(TF_BillLocal* w, const std::string& number)
    {
        const int row = rowOf(w, number);
        ASSERT_GT(row, 0) << number;
        w->SDBG->setFocus();
        w->SDBG->setCurrentIndex(w->SDBG->model()->index(row - 1, 2));
    }
    // Red means the row number in column 0 has a red foreground; a row without a foreground role
    // counts as not red.
    bool red(TF_BillLocal* w, const std::string& number)
    {
        const QVariant c = w->SDBG->model()->index(rowOf(w, number) - 1, 0).data(Qt::ForegroundRole);
        return c.isValid() && c.value<QBrush>().color() == QColor(Qt::red);
    }
    std::int64_t count(const char* table, const std::string& number)
    {
        // Counts the rows in any table for one document number; the table name is joined into the
        // SQL, while the number is bound.
        return db::valueAsInt(f_.scalar(std::string("Select Count(*) From ") + table + " Where 单据编号=?", {number}));
    }

    test::EditorFixture f_;
};

} // namespace

TEST_F(BillLocalTest, ListsDraftsWithTotalsRedRowsAndEditOnlyForDraftsNotUploaded)
{
    TF_BillLocal* w = open();
    EXPECT_EQ(w->windowTitle(), "本地单据");
    // The start date defaults to the first day of the current month.
    EXPECT_EQ(w->E_DateB->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    EXPECT_EQ(w->L_Rec->text(), "第 1/3 条记录");
    // Quantities 1 + 2 (the receipt has none) and amounts 50 + 60 + 80 = 190.00.
    EXPECT_EQ(w->L_Sum->text(), "合计数量:3    合计金额:190.00");
    EXPECT_TRUE(red(w, "SO-20260101-本地-001"));
    EXPECT_FALSE(red(w, "IO-20260101-本地-002"));
    EXPECT_FALSE(red(w, "SK-20260101-本地-003"));

    select(w, "SO-20260101-本地-001");
    // The uploaded sale cannot be edited, but it can still be viewed, deleted and printed.
    EXPECT_FALSE(w->B_Edit->isEnabled()) << "uploaded";
    for (QPushButton* b : {w->B_Look, w->B_Del, w->B_Print})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    select(w, "IO-20260101-本地-002");
    EXPECT_TRUE(w->B_Edit->isEnabled());
    QTest::keyClick(w->SDBG, Qt::Key_Down);
    // After Down, the counter shows whichever row the dataset moved to, out of 3.
    EXPECT_EQ(w->L_Rec->text(), QString("第 %1/3 条记录").arg(w->dataset().recNo()));

    // 收款单 in the chooser queries at once.
    w->CB_Type->setCurrentIndex(w->CB_Type->findText("收款单"));
    EXPECT_EQ(w->L_Rec->text(), "第 1/1 条记录");
    EXPECT_EQ(w->dataset().current().asString("单据编号"), "SK-20260101-本地-003");
    EXPECT_EQ(w->L_Sum->text(), "合计数量:0    合计金额:80.00");
    // A warehouse condition leaves the money drafts out.
    w->CB_Type->setCurrentIndex(0);
    // The warehouse condition matches goods lines only, so the receipt drops out and 2 rows
    // remain.
    w->E_Store->setFocus();
    w->E_Store->setText("主仓"); // typed Chinese arrives through the input method
    QTest::keyClick(w->E_Store, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->E_Goods) << "Enter moves on as Tab";
    QTest::mouseClick(w->B_Query, Qt::LeftButton);
    EXPECT_EQ(w->L_Rec->text(), "第 1/2 条记录");
    // Reset clears the fields but does not query.
    QTest::mouseClick(w->B_Reset, Qt::LeftButton);
    EXPECT_TRUE(w->E_Store->text().isEmpty());
    EXPECT_EQ(w->L_Rec->text(), "第 1/2 条记录");
    // Typed quotes and wildcards are only values.
    w->E_Brief->setText("'%");
    QTest::mouseClick(w->B_Query, Qt::LeftButton);
    EXPECT_EQ(w->L_Rec->text(), "第 0/0 条记录");
    EXPECT_TRUE(f_.messages->messages().empty()) << f_.messages->last().toStdString();
}

TEST_F(BillLocalTest, ReturnsAreListedWithTheirAmountsAndCountAgainstTheTotals)
{
    // A return of the uploaded sale's earphone, and a return of one charger to the supplier.
    f_.exec("Insert Into 进销草稿 (单据编号,单据日期,单据类型,摘要,客户名称,合计数量,合计金额,原始单号,服务器) Values "
            "('SB-20260101-本地-001','" + today(10) + "','销售退货单','退货','张三',1,50,'SO-20260101-本地-001',Null),"
            "('IB-20260101-本地-001','" + today(11) + "','进货退货单','退回','李四',1,30,'',Null);"
            "Insert Into 进销草稿明细 (单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,应收金额) Values "
            "('SB-20260101-本地-001',1,'主仓',2,'耳机',1,'副',50,50),('IB-20260101-本地-001',1,'主仓',3,'充电器',1,'个',30,30);");
    // The two returns join the three fixture drafts, giving 5 rows.
    TF_BillLocal* w = open();
    EXPECT_EQ(w->L_Rec->text(), "第 1/5 条记录");
    // Rows show what each document holds; the totals take the returns back off.
    const int row = rowOf(w, "SB-20260101-本地-001");
    ASSERT_GT(row, 0);
    const QAbstractItemModel* m = w->SDBG->model();
    QStringList shown;
    for (int c = 0; c < m->columnCount(); ++c)
        shown << m->index(row - 1, c).data().toString();
    EXPECT_TRUE(shown.contains("销售退货单")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("50.00")) << shown.join('|').toStdString();
    // The signed sums are quantity 1 + 2 - 1 - 1 = 1 and amount 50 + 60 + 80 - 50 - 30 = 110.00.
    EXPECT_EQ(w->L_Sum->text(), "合计数量:1    合计金额:110.00");
    w->CB_Type->setCurrentIndex(w->CB_Type->findText("销售退货单"));
    EXPECT_EQ(w->L_Rec->text(), "第 1/1 条记录");
    // With one type chosen, the single sales return gives the negated sums -1 and -50.00.
    EXPECT_EQ(w->L_Sum->text(), "合计数量:-1    合计金额:-50.00");
    w->CB_Type->setCurrentIndex(w->CB_Type->findText("进货退货单"));
    EXPECT_EQ(w->L_Sum->text(), "合计数量:-1    合计金额:-30.00");
}

TEST_F(BillLocalTest, DeleteAsksThenRemovesHeaderLinesAndSerialsAndEmptiesTheButtons)
{
    TF_BillLocal* w = open();
    select(w, "IO-20260101-本地-002");
    // The first click is answered No.
    f_.messages->answer(false);
    QTest::mouseClick(w->B_Del, Qt::LeftButton);
    EXPECT_EQ(f_.messages->last(), "是否要删除此单据？");
    EXPECT_EQ(count("进销草稿", "IO-20260101-本地-002"), 1) << "No keeps it";
    EXPECT_EQ(w->dataset().recordCount(), 3);

    // Every later question is answered Yes, so the next three clicks delete without stopping.
    f_.messages->setDefaultAnswer(true);
    QTest::mouseClick(w->B_Del, Qt::LeftButton);
    for (const char* t : {"进销草稿", "进销草稿明细", "序列号草稿"})
        EXPECT_EQ(count(t, "IO-20260101-本地-002"), 0) << t;
    EXPECT_TRUE(w->L_Rec->text().endsWith("/2 条记录")) << w->L_Rec->text().toStdString();
    // The purchase is gone, so 1 item and 50 + 80 = 130.00 remain.
    EXPECT_EQ(w->L_Sum->text(), "合计数量:1    合计金额:130.00");
    // The money draft: header and lines.
    select(w, "SK-20260101-本地-003");
    QTest::mouseClick(w->B_Del, Qt::LeftButton);
    EXPECT_EQ(count("收付草稿", "SK-20260101-本地-003"), 0);
    EXPECT_EQ(count("收付草稿明细", "SK-20260101-本地-003"), 0);
    // Deleting the uploaded one removes only the local copy; then nothing is left.
    QTest::mouseClick(w->B_Del, Qt::LeftButton);
    EXPECT_EQ(w->L_Rec->text(), "第 0/0 条记录");
    // With no rows, none of the four buttons can act.
    for (QPushButton* b : {w->B_Look, w->B_Edit, w->B_Del, w->B_Print})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(w->L_Sum->text(), "合计数量:0    合计金额:0.00");
}

TEST_F(BillLocalTest, OfflineSaleIsListedEditedInTheEditorAndTheListFollows)
{
    // A sale saved offline in the editor.
    TF_Business* e = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SO", "销售单");
    e->E_Serial->setFocus();
    QTest::keyClicks(e->E_Serial, "6900000000012");
    QTest::keyClick(e->E_Serial, Qt::Key_Return);
    QTest::keyClick(e, Qt::Key_F8);
    const std::string number = e->E_Code->text().toStdString();
    ASSERT_NE(number.find("本地"), std::string::npos) << number;
    // Closes the editor's sub window, so the draft is reached only through the list.
    e->parentWidget()->close();

    TF_BillLocal* w = open();
    select(w, number);
    EXPECT_TRUE(w->B_Edit->isEnabled());
    EXPECT_FALSE(red(w, number));
    const int row = w->dataset().recNo();
    f_.messages->clear();
    // The editor opens modally on the draft; a new summary is saved, then the editor closes.
    bool seen = false;
    // B_Edit opens the editor modally, so the checks run from a zero-delay timer that fires inside
    // the modal loop. seen proves the timer ran before the click returned.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<TF_Business*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        seen = true;
        EXPECT_EQ(editor->E_Code->text().toStdString(), number);
        EXPECT_FALSE(editor->B_Create->isEnabled());
        EXPECT_TRUE(editor->B_Del->isEnabled());
        // The registry holds "YW" while the editor is open, and the check after the click expects
        // it to be gone.
        EXPECT_TRUE(f_.tdm->registry().contains("YW"));
        editor->E_Brief->setText("改过的摘要");
        QTest::keyClick(editor, Qt::Key_F8);
        editor->close();
    });
    QTest::mouseClick(w->B_Edit, Qt::LeftButton);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(f_.tdm->registry().contains("YW"));
    EXPECT_EQ(f_.tdm->session.currentDocumentKind, "SO");
    // After the editor closes, the list reads again and stays on the row that was edited.
    EXPECT_EQ(w->dataset().recNo(), row) << "refreshed at the same row";
    EXPECT_EQ(w->dataset().current().asString("摘要"), "改过的摘要");

    // Viewing shows header and lines; viewing again gives the same window.
    QTest::keyClick(w->SDBG, Qt::Key_Return);
    // Counts the sub windows whose widget is a TF_Bill viewer.
    auto bills = [&] {
        int n = 0;
        for (QMdiSubWindow* s : f_.area.subWindowList())
            n += qobject_cast<TF_Bill*>(s->widget()) != nullptr;
        return n;
    };
    ASSERT_EQ(bills(), 1);
    auto* bill = qobject_cast<TF_Bill*>(f_.area.activeSubWindow()->widget());
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(bill->windowTitle().toStdString(), number);
    EXPECT_EQ(bill->SL_Bill->text(), "销售单");
    EXPECT_EQ(bill->L_Cus->text(), "购买客户");
    EXPECT_EQ(bill->E_Brief->text(), "改过的摘要");
    EXPECT_EQ(bill->SSG->rowCount(), 2);
    // Row 0 of the viewer grid holds the column titles, and the draft's single line is row 1.
    EXPECT_EQ(bill->SSG->item(0, 0)->text(), "行号");
    EXPECT_EQ(bill->SSG->item(0, 3)->text(), "商品名称");
    EXPECT_EQ(bill->SSG->item(1, 3)->text(), "耳机");
    EXPECT_TRUE(bill->S_Audit->isHidden());
    // The list is made active again so that B_Look acts from it; a second view must bring the
    // existing window forward rather than open another.
    f_.area.setActiveSubWindow(w->parentWidget() ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr);
    QTest::mouseClick(w->B_Look, Qt::LeftButton);
    EXPECT_EQ(bills(), 1);
    EXPECT_EQ(f_.area.activeSubWindow()->widget(), bill) << "brought forward";
    bill->parentWidget()->close();
    QApplication::processEvents();
    // Closing the viewer removes the document's number from the registry.
    EXPECT_FALSE(f_.tdm->registry().contains(number));
    EXPECT_TRUE(f_.messages->messages().size() <= 1) << f_.messages->last().toStdString();
}

TEST_F(BillLocalTest, DraftDeletedFromTheListIsNotSavedAgainByAnOpenEditor)
{
    // The editor is opened on the purchase draft and shown on its own, before the list deletes
    // that draft.
    TF_Business* e = TF_Business::openDraft(*f_.tdm, *f_.ew, "IO-20260101-本地-002", "进货单", nullptr);
    e->show();
    TF_BillLocal* w = open();
    select(w, "IO-20260101-本地-002");
    f_.messages->setDefaultAnswer(true);
    QTest::mouseClick(w->B_Del, Qt::LeftButton);
    ASSERT_EQ(count("进销草稿", "IO-20260101-本地-002"), 0);
    f_.messages->clear();
    e->E_Brief->setText("还在编辑");
    // Saving after the delete must end in an Error message, and neither the header nor any line
    // may come back.
    QTest::keyClick(e, Qt::Key_F8);
    ASSERT_FALSE(f_.messages->messages().empty());
    EXPECT_EQ(f_.messages->messages().back().kind, test::ScriptedMessages::Kind::Error) << f_.messages->last().toStdString();
    EXPECT_EQ(count("进销草稿", "IO-20260101-本地-002"), 0);
    EXPECT_EQ(count("进销草稿明细", "IO-20260101-本地-002"), 0) << "no orphan lines";
    e->close();
    delete e;
}

TEST_F(BillLocalTest, MoneyDraftEditGoesToTheMoneyEditorHook)
{
    TF_BillLocal* w = open();
    select(w, "SK-20260101-本地-003");
    // With moneyDraft not yet set, this first click only proves that nothing breaks.
    QTest::mouseClick(w->B_Edit, Qt::LeftButton); // no money editor: nothing happens
    QString opened;
    // The hook records its arguments, then changes the receipt's amount to 90 as a save would, and
    // returns true.
    f_.tdm->openers.moneyDraft = [&](TDM&, const QString& number, const QString& typeName) {
        opened = number + "|" + typeName;
        f_.exec("Update 收付草稿 Set 收款金额=90 Where 单据编号='SK-20260101-本地-003'");
        return true;
    };
    QTest::mouseClick(w->B_Edit, Qt::LeftButton);
    EXPECT_EQ(opened, "SK-20260101-本地-003|收款单");
    // The receipt's 80 becomes 90: 50 + 60 + 90 = 200.00, with the quantity still 3.
    EXPECT_EQ(w->L_Sum->text(), "合计数量:3    合计金额:200.00") << "the saved money draft is shown again";
    EXPECT_EQ(w->dataset().current().asString("单据编号"), "SK-20260101-本地-003");
    // The receipt in the viewer: customer caption, goods-only rows hidden, account lines.
    QTest::mouseClick(w->B_Look, Qt::LeftButton);
    auto* bill = qobject_cast<TF_Bill*>(f_.area.activeSubWindow()->widget());
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(bill->L_Cus->text(), "付款客户");
    EXPECT_TRUE(bill->E_Store->isHidden());
    EXPECT_TRUE(bill->E_Account->isHidden());
    EXPECT_TRUE(bill->LMoney->isHidden());
    EXPECT_EQ(bill->L_SumMoney->text(), "合计金额: 90.00");
    EXPECT_EQ(bill->E_Manage->text(), "李库管");
    ASSERT_EQ(bill->SSG->rowCount(), 2);
    // The bank line still holds 80, since only the header amount was changed.
    EXPECT_EQ(bill->SSG->item(1, 1)->text(), "6222");
    EXPECT_EQ(bill->SSG->item(1, 2)->text(), "工商银行");
    EXPECT_EQ(bill->SSG->item(1, 3)->text(), "80");
}

TEST_F(BillLocalTest, PrintPreviewsTheDraftFromItsTemplate)
{
    // Both print templates are copied into the fixture folder, so printing finds a template for
    // goods and for money drafts.
    for (const char* t : {"业务单.frf", "财务单.frf"})
        std::filesystem::copy_file(std::filesystem::path(VANTA_SOURCE_DIR) / "data" / t,
                                   std::filesystem::path(f_.folder.file(t)));
    TF_BillLocal* w = open();
    for (const char* number : {"IO-20260101-本地-002", "SK-20260101-本地-003"}) {
        select(w, number);
        bool previewed = false;
        // The preview is modal; a 200 ms timer inside its loop records that one was shown and
        // closes it, so the click can return.
        QTimer::singleShot(200, [&] {
            QWidget* preview = QApplication::activeModalWidget();
            previewed = preview != nullptr;
            if (preview)
                preview->close();
        });
        QTest::mouseClick(w->B_Print, Qt::LeftButton);
        EXPECT_TRUE(previewed) << number;
        EXPECT_TRUE(f_.messages->messages().empty()) << f_.messages->last().toStdString();
        // The same from the viewer.
        QTest::mouseClick(w->B_Look, Qt::LeftButton);
        auto* bill = qobject_cast<TF_Bill*>(f_.area.activeSubWindow()->widget());
        ASSERT_NE(bill, nullptr);
        previewed = false;
        QTimer::singleShot(200, [&] {
            QWidget* preview = QApplication::activeModalWidget();
            previewed = preview != nullptr;
            if (preview)
                preview->close();
        });
        QTest::mouseClick(bill->B_Print, Qt::LeftButton);
        EXPECT_TRUE(previewed) << number;
        EXPECT_TRUE(f_.messages->messages().empty()) << f_.messages->last().toStdString();
        // The list is made active again, so the next number is selected and viewed from it.
        f_.area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    }
}

TEST_F(BillLocalTest, CustomerFieldTakesThePickersChoiceOnEnter)
{
    TF_BillLocal* w = open();
    // The area is made the active window, so the picker opened by Enter becomes the active modal
    // widget that the timer finds.
    QApplication::setActiveWindow(&f_.area);
    w->E_Cus->setFocus();
    // The timer chooses with B_Select, and rejects the picker if it is still visible, so the test
    // cannot hang on an open dialog.
    QTimer::singleShot(100, [] {
        auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle(), "选择客户");
        picker->findChild<QPushButton*>("B_Select")->click();
        if (picker->isVisible())
            picker->reject();
    });
    QTest::keyClick(w->E_Cus, Qt::Key_Return);
    EXPECT_FALSE(w->E_Cus->text().isEmpty());
    const std::string chosen = w->E_Cus->text().toStdString();
    // The name taken from the picker must match exactly one customer.
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 客户信息 Where 名称=?", {chosen})), 1) << chosen;
    // Leaving the picker without a choice empties the field.
    QTimer::singleShot(100, [] {
        if (auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            picker->reject();
    });
    // B_Cus opens the picker too; rejecting it leaves the field empty.
    QTest::mouseClick(w->B_Cus, Qt::LeftButton);
    EXPECT_TRUE(w->E_Cus->text().isEmpty());
}

// POS sales say whether they are held or collected; a collected one is neither edited nor
// deleted from the list, a held one is.
TEST_F(BillLocalTest, PosSalesShowWhetherHeldOrCollectedAndACollectedOneStays)
{
    // POS状态 1 and 2 on two extra sales; the list must show 1 as 挂单 and 2 as 已收款.
    f_.exec("Insert Into 进销草稿 (单据编号,单据日期,单据类型,客户名称,合计数量,合计金额,POS状态) Values "
            "('SO-20260101-本地-004','" + today() + "','销售单','张三',1,7,1),"
            "('SO-20260101-本地-005','" + today() + "','销售单','张三',1,9,2);");
    TF_BillLocal* w = open();
    // Finds the 收款状态 column by its header, or -1 when there is none.
    const int state = [&] {
        for (int c = 0; c < w->SDBG->model()->columnCount(); ++c)
            if (w->SDBG->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("收款状态"))
                return c;
        return -1;
    }();
    ASSERT_GE(state, 0) << "a 收款状态 column";
    auto shown = [&](const std::string& number) {
        return w->SDBG->model()->index(rowOf(w, number) - 1, state).data().toString();
    };
    EXPECT_EQ(shown("SO-20260101-本地-004"), QStringLiteral("挂单"));
    EXPECT_EQ(shown("SO-20260101-本地-005"), QStringLiteral("已收款"));
    // A draft without a POS state shows an empty cell.
    EXPECT_EQ(shown("IO-20260101-本地-002"), QString());

    select(w, "SO-20260101-本地-005");
    EXPECT_FALSE(w->B_Edit->isEnabled());
    f_.messages->setDefaultAnswer(true);
    // Deleting the collected sale keeps its row in both the table and the list, and gives a
    // message starting with 此销售单已收款.
    QTest::mouseClick(w->B_Del, Qt::LeftButton);
    EXPECT_EQ(count("进销草稿", "SO-20260101-本地-005"), 1);
    EXPECT_TRUE(f_.messages->last().startsWith(QStringLiteral("此销售单已收款"))) << f_.messages->last().toStdString();
    EXPECT_GT(rowOf(w, "SO-20260101-本地-005"), 0);

    select(w, "SO-20260101-本地-004");
    EXPECT_TRUE(w->B_Edit->isEnabled());
    // The held sale is deleted as usual.
    QTest::mouseClick(w->B_Del, Qt::LeftButton);
    EXPECT_EQ(count("进销草稿", "SO-20260101-本地-004"), 0);
}

// A draft opened through 修改 comes up as large as the editor of its kind opened from the menu,
// where the editors stand: over the document area, with as many lines in view.
TEST_F(BillLocalTest, DraftThroughEditOpensAtTheEditorsNormalSize)
{
    // A fixed, shown area gives the editors a real size to compare.
    f_.area.resize(1280, 720);
    f_.area.show();
    // The hook opens the money editor on the draft and runs it modally, like the goods editor
    // reached through B_Edit.
    f_.tdm->openers.moneyDraft = [this](TDM& t, const QString& number, const QString& typeName) {
        return TF_Finance::openDraft(t, *f_.ew, number, typeName)->exec();
    };
    // Full rows that fit in the grid's viewport: for example, 400 pixels over 25-pixel rows gives
    // 16.
    auto rowsInView = [](const QTableView* grid) {
        return grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    };
    struct Case {
        const char* number;
        std::function<DocumentEditorWindow*()> fromMenu;
    };
    const Case cases[] = {
        {"IO-20260101-本地-002", [this] { return TF_Business::open(*f_.tdm, *f_.ew, f_.area, "IO", "进货单"); }},
        {"SK-20260101-本地-003", [this] { return TF_Finance::open(*f_.tdm, *f_.ew, f_.area, "SK", "收款单"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        QApplication::setActiveWindow(&f_.area);
        // Each editor is first opened from the menu to record its size and visible rows as the
        // reference, then closed.
        DocumentEditorWindow* fromMenu = c.fromMenu();
        QTest::qWait(20);
        const QSize menuSize = fromMenu->size();
        const int menuRows = rowsInView(fromMenu->SDBG);
        fromMenu->parentWidget()->close();
        QTest::qWait(20);

        TF_BillLocal* w = open();
        QApplication::setActiveWindow(&f_.area);
        select(w, c.number);
        QSize size;
        QRect frame;
        int rows = 0;
        // The editor opened through B_Edit is modal, so a 50 ms timer inside its loop measures it
        // and closes it.
        QTimer::singleShot(50, [&] {
            auto* editor = qobject_cast<DocumentEditorWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            size = editor->size();
            frame = editor->geometry();
            rows = rowsInView(editor->SDBG);
            editor->close();
        });
        QTest::mouseClick(w->B_Edit, Qt::LeftButton);
        EXPECT_EQ(size, menuSize);
        // The modal editor is a top-level window, so its geometry is in screen coordinates; the
        // area viewport is mapped to the screen before the two are compared.
        const QRect area(f_.area.viewport()->mapToGlobal(QPoint(0, 0)), f_.area.viewport()->size());
        EXPECT_TRUE(area.contains(frame)) << "over the document area";
        // The draft's editor must show at least as many lines as the one opened from the menu.
        EXPECT_GE(rows, menuRows);
        w->parentWidget()->close();
        QTest::qWait(20);
    }
}
