// The POS window as a cashier drives it with keys and the mouse: the highlighted line is the one
// F5, F6 and F12 act on; Enter moves on; a collected sale is paid once, whatever happens after;
// nothing below 0 is collected; amounts in whole cents; numbers only where numbers belong.
#include "base/number.h"
#include "documents/saving/pendingsend.h"
#include "documents/pos/posfixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <filesystem>

class PosTillTest : public PosTest {
protected:
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w_->SDBG, k, m); }
    // Two lines: 耳机 at 45 (row 1) then 充电器 at 30 (row 2, where the scan leaves the highlight).
    void twoLines()
    {
        scan(QStringLiteral("6900000000012"));
        scan(QStringLiteral("6900000000029"));
        ASSERT_EQ(so().row(1).asString("SPMC"), "耳机");
        ASSERT_EQ(so().row(2).asString("SPMC"), "充电器");
    }
    void clickCell(int row, int column)
    {
        QWidget* vp = w_->SDBG->viewport();
        QTest::mouseClick(vp, Qt::LeftButton, {}, w_->SDBG->visualRect(w_->SDBG->model()->index(row, column)).center());
        QApplication::processEvents();
    }
    int highlighted() const { return w_->SDBG->currentIndex().row() + 1; }
    db::Value stored(const std::string& column, const std::string& number)
    {
        return f_->scalar("Select " + column + " From 进销草稿 Where 单据编号=?", {db::Value(number)});
    }
    void settle() { QTest::qWait(20); } // queued warnings
};

// Whatever moved the highlight, the line dataset stands on the same line, so the keys act there.
TEST_F(PosTillTest, F5F6AndF12ActOnTheHighlightedLine)
{
    open(false);
    twoLines();
    w_->SDBG->setFocus();
    key(Qt::Key_Up); // arrow to 耳机
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(so().recNo(), 1);
    key(Qt::Key_F6);
    EXPECT_EQ(w_->SDBG->currentIndex(), w_->SDBG->model()->index(0, 6));
    typeKeys(QStringLiteral("45"));
    pressEnter();
    EXPECT_EQ(so().row(1).asDouble("DJ"), 45);
    EXPECT_EQ(so().row(2).asDouble("DJ"), 30) << "the other line keeps its price";

    clickCell(1, 3); // the mouse on 充电器's barcode
    EXPECT_EQ(so().recNo(), 2);
    key(Qt::Key_F5);
    typeKeys(QStringLiteral("3"));
    pressEnter();
    EXPECT_EQ(so().row(2).asDouble("SL"), 3);
    EXPECT_EQ(so().row(1).asDouble("SL"), 1);
    // Enter moved on from the quantity to the price of the same line.
    EXPECT_EQ(w_->SDBG->currentIndex().row(), 1);
    EXPECT_EQ(w_->SDBG->currentIndex().column(), 6);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // the price stays as it is
    EXPECT_EQ(w_->L_SumMoney->text(), QStringLiteral("135"));

    // F1 and the arrows to 耳机, F12: the question names it, and it is the line that goes.
    w_->E_Serial->setFocus();
    QTest::keyClick(w_->E_Serial, Qt::Key_F1);
    key(Qt::Key_Up);
    f_->messages->answer(true);
    key(Qt::Key_F12);
    EXPECT_TRUE(f_->messages->last().contains(QStringLiteral("耳机"))) << f_->messages->last().toStdString();
    EXPECT_EQ(so().row(1).asString("SPMC"), "充电器");
    EXPECT_EQ(w_->L_SumMoney->text(), QStringLiteral("90"));
    EXPECT_EQ(highlighted(), so().recNo());

    key(Qt::Key_F8);
    EXPECT_EQ(f_->scalar("Select 商品名称 || ' ' || 数量 || ' ' || 应收金额 From 进销草稿明细"),
              db::Value(std::string("充电器 3.0 90.0")));
}

// A collected sale, reached again by 上一单 or after the window was closed and opened again, can
// be viewed and reprinted, never collected, held, changed or deleted again.
TEST_F(PosTillTest, ACollectedSaleIsPaidOnceAfterNavigationAndRestart)
{
    open(false);
    ringUpHundred();
    collectWith({Qt::Key_F10, Qt::Key_F8});
    key(Qt::Key_F9);
    ASSERT_EQ(dues_.size(), 1u);
    const std::string sale = code();
    EXPECT_EQ(stored("POS状态", sale), db::Value(std::int64_t(2)));
    key(Qt::Key_F7);

    auto expectViewOnly = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(code(), sale);
        EXPECT_FALSE(w_->B_Audit->isEnabled());
        EXPECT_FALSE(w_->B_Save->isEnabled());
        EXPECT_FALSE(w_->B_Del->isEnabled());
        EXPECT_FALSE(w_->NE_Del->isEnabled());
        std::filesystem::remove(f_->folder.file("COM1"));
        f_->messages->clear();
        f_->messages->answer(true);
        collectWith({Qt::Key_F10, Qt::Key_F8});
        for (Qt::Key k : {Qt::Key_F9, Qt::Key_F8, Qt::Key_F4, Qt::Key_F12})
            key(k);
        QApplication::processEvents();
        EXPECT_EQ(dues_.size(), 1u) << "no second collection dialog";
        EXPECT_FALSE(std::filesystem::exists(f_->folder.file("COM1"))) << "no second drawer opening";
        for (const auto& m : f_->messages->messages())
            EXPECT_EQ(m.text, QString::fromUtf8(documents::kSaleCollectedView)) << "nothing asked";
        EXPECT_EQ(f_->scalar("Select Count(*) From 进销草稿明细"), db::Value(std::int64_t(1)));
        EXPECT_EQ(stored("现金", sale), db::Value(100.0));
        // Typing into the quantity changes nothing; a scan adds nothing.
        EXPECT_FALSE(w_->SDBG->model()->flags(w_->SDBG->model()->index(0, 5)) & Qt::ItemIsEditable);
        scan(QStringLiteral("6900000000029"));
        EXPECT_EQ(so().row(2).isNull("SPID"), true);
        // The receipt prints again.
        const std::size_t before = printed_.size();
        w_->N_PrintClick();
        EXPECT_EQ(printed_.size(), before + 1);
    };
    w_->B_PriorClick();
    expectViewOnly("after 上一单");

    // The window closed and opened again, as after a restart: still paid.
    w_->close();
    QApplication::processEvents();
    w_ = new TF_POS(*f_->tdm, pw_);
    w_->setUp();
    f_->area.addSubWindow(w_)->show();
    w_->B_PriorClick();
    expectViewOnly("after reopening");
}

// A held sale is stored as held and collected later for the amount then due.
TEST_F(PosTillTest, AHeldSaleIsMarkedHeldUntilItIsCollected)
{
    open(false);
    ringUpHundred();
    key(Qt::Key_F8);
    const std::string sale = code();
    EXPECT_EQ(stored("POS状态", sale), db::Value(std::int64_t(1)));
    EXPECT_TRUE(w_->B_Del->isEnabled());
    key(Qt::Key_F7);
    w_->B_PriorClick();
    EXPECT_TRUE(w_->B_Audit->isEnabled());
    collectWith({Qt::Key_F10, Qt::Key_F8});
    key(Qt::Key_F9);
    EXPECT_EQ(stored("POS状态", sale), db::Value(std::int64_t(2)));
    EXPECT_EQ(f_->scalar("Select Count(*) From 进销草稿"), db::Value(std::int64_t(1)));
}

// Holding a sale online stores it locally without asking the gateway, and the session stays as it
// is all along: the keep-alive reads its parameters meanwhile, so they never look offline.
TEST_F(PosTillTest, HoldingOnlineLeavesTheSessionAsItIs)
{
    open(false);
    ringUpHundred();
    f_->tdm->session.setSessionParameters("sid=held-sale"); // online (no gateway answers here)
    std::vector<std::string> seen; // the parameters while the hold refreshes the local list
    f_->tdm->registry().add("BillLocal");
    f_->tdm->openers.refreshLocalList = [&seen](TDM& t) { seen.push_back(t.session.sessionParameters()); };
    key(Qt::Key_F8);
    settle();
    const std::string sale = code();
    EXPECT_EQ(stored("POS状态", sale), db::Value(std::int64_t(1)));
    EXPECT_TRUE(db::isNull(stored("服务器", sale))) << "held sales stay local";
    EXPECT_EQ(seen, std::vector<std::string>{"sid=held-sale"});
    EXPECT_EQ(f_->tdm->session.sessionParameters(), "sid=held-sale");
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
}

// Nothing below 0 is ever collected: a discount above the goods is refused where it is typed, and
// a sale whose lines shrank below its discount is refused at F9.
TEST_F(PosTillTest, TheAmountToCollectNeverGoesBelowZero)
{
    open(false);
    twoLines(); // 45 + 30
    leave(w_->NE_Del, QStringLiteral("87"));
    settle();
    EXPECT_EQ(f_->messages->last(), QString::fromUtf8(documents::kDueBelowZero));
    EXPECT_EQ(w_->NE_Del->text(), QStringLiteral("0"));
    EXPECT_EQ(w_->NE_Money->text(), QStringLiteral("75"));
    leave(w_->NE_Del, QStringLiteral("60"));
    EXPECT_EQ(w_->NE_Money->text(), QStringLiteral("15"));
    leave(w_->NEMoney, QStringLiteral("-5"));
    settle();
    EXPECT_EQ(f_->messages->last(), QString::fromUtf8(documents::kCashBelowZero));
    EXPECT_EQ(w_->NEMoney->text(), QStringLiteral("15"));

    // 耳机 goes: 30 of goods under a discount of 60.
    w_->SDBG->setFocus();
    key(Qt::Key_Up);
    f_->messages->answer(true);
    key(Qt::Key_F12);
    f_->messages->clear();
    collectWith({Qt::Key_F8});
    key(Qt::Key_F9);
    settle(); // the dialog's answer runs now, finding no dialog
    EXPECT_TRUE(dues_.empty()) << "no collection dialog for a sale below 0";
    EXPECT_EQ(f_->messages->last(), QString::fromUtf8(documents::kDueBelowZero));
    EXPECT_EQ(f_->scalar("Select Count(*) From 进销草稿"), db::Value(std::int64_t(0)));
    EXPECT_EQ(drawer(), "");
}

// Quantity and price cells and the money fields take numbers only; a POS quantity is above 0 and
// below the limit. A refused entry leaves the value as it was and says why.
TEST_F(PosTillTest, NumberFieldsRefuseWhatIsNotAValidNumber)
{
    open(false);
    scan(QStringLiteral("6900000000012"));
    const struct {
        const char* typed;
        double quantity; // after the entry
        bool refused;
    } cases[] = {{"0", 1, true}, {"-2", 1, true}, {"1e20", 1, true}, {"abc", 1, true},
                 {"100000", 1, true}, {"2.5", 2.5, false}, {"1.23456", 1.235, false}};
    for (const auto& c : cases) {
        f_->messages->clear();
        w_->SDBG->setFocus();
        key(Qt::Key_F5);
        typeKeys(QString::fromLatin1(c.typed));
        pressEnter();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(so().row(1).asDouble("SL"), c.quantity) << c.typed;
        EXPECT_EQ(f_->messages->messages().size(), c.refused ? 1u : 0u) << c.typed;
    }
    f_->messages->clear();
    w_->SDBG->setFocus();
    key(Qt::Key_F6);
    typeKeys(QStringLiteral("x9"));
    pressEnter();
    settle();
    EXPECT_EQ(so().row(1).asDouble("DJ"), 45);
    EXPECT_EQ(f_->messages->last(), QStringLiteral("单价必须输入数字：“x9”不是数字。"));

    for (QLineEdit* e : {w_->NE_Del, w_->NE_Add, w_->NEMoney, w_->NEAdd, w_->NEDel}) {
        f_->messages->clear();
        const QString before = e->text();
        leave(e, QStringLiteral("12abc"));
        settle();
        EXPECT_EQ(e->text(), before) << e->objectName().toStdString();
        ASSERT_EQ(f_->messages->messages().size(), 1u) << e->objectName().toStdString();
        EXPECT_TRUE(f_->messages->last().endsWith(QStringLiteral("必须输入数字：“12abc”不是数字。")));
    }
    EXPECT_EQ(w_->NE_Money->text(), QStringLiteral("55.58")); // 1.235 × 45 = 55.575
}

// A price with cents times a quantity with decimals: the line, the totals, the collection and
// the stored sale all hold the same whole cents, and the grid shows every digit of them.
TEST_F(PosTillTest, AmountsAreWholeCentsEverywhereAndShownWhole)
{
    open(false);
    scan(QStringLiteral("6900000000012"));
    w_->SDBG->setFocus();
    key(Qt::Key_F6);
    typeKeys(QStringLiteral("9999999.99"));
    pressEnter();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    key(Qt::Key_F5);
    typeKeys(QStringLiteral("0.333"));
    pressEnter();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(so().row(1).asDouble("JE"), 3330000.00); // 3329999.99667
    EXPECT_EQ(w_->L_SumMoney->text(), QStringLiteral("3330000"));
    EXPECT_EQ(w_->NEMoney->text(), QStringLiteral("3330000"));
    // Cash typed with a fraction of a cent is taken as whole cents.
    QTimer::singleShot(0, [this] {
        if (!pw_.collect->isVisible())
            return;
        dues_.push_back(pw_.collect->state.due);
        pw_.collect->NE_Cash->setText(QStringLiteral("3330000.004"));
        for (QLabel* l : {pw_.collect->L_Collect, pw_.collect->L_Change})
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString() << " is shown whole";
        QTest::keyClick(pw_.collect->NE_Cash, Qt::Key_F8);
        if (pw_.collect->isVisible())
            pw_.collect->reject();
    });
    key(Qt::Key_F9);
    ASSERT_EQ(dues_.size(), 1u);
    EXPECT_EQ(dues_[0], 3330000.0);
    const std::string sale = code();
    EXPECT_EQ(stored("实收金额", sale), db::Value(3330000.0));
    EXPECT_EQ(stored("现金", sale), db::Value(3330000.0));
    EXPECT_EQ(stored("合计金额", sale), db::Value(3330000.0));
    EXPECT_EQ(f_->scalar("Select 应收金额 From 进销草稿明细"), db::Value(3330000.0));
    EXPECT_EQ(f_->tdm->session.changeGiven, 0.0);

    // The largest line a till takes (price 9999999.99, quantity 99999.999) shows every digit.
    w_->B_CreateClick();
    scan(QStringLiteral("6900000000012"));
    so().edit();
    so().field("DJ").setDouble(9999999.99);
    so().field("SL").setDouble(99999.999);
    so().post();
    const QFontMetrics fm(w_->SDBG->font());
    for (int column : {5, 6, 7}) {
        const QModelIndex cell = w_->SDBG->model()->index(0, column);
        const QString text = cell.data().toString();
        EXPECT_GE(w_->SDBG->columnWidth(column), fm.horizontalAdvance(text) + 8) << text.toStdString();
    }
    EXPECT_GE(w_->L_SumMoney->width(), w_->L_SumMoney->sizeHint().width()) << w_->L_SumMoney->text().toStdString();
}

// Alt with the access key of a button that is off (下一单 on the newest sale) types nothing.
TEST_F(PosTillTest, AltKeysOfDisabledButtonsTypeNothing)
{
    open(false);
    ASSERT_FALSE(w_->B_Next->isEnabled());
    w_->E_Serial->setFocus();
    QTest::keyClick(w_->E_Serial, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(w_->E_Serial->text(), QString());
    scan(QStringLiteral("6900000000012"));
    w_->E_Serial->setFocus();
    QTest::keyClick(w_->E_Serial, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(w_->E_Serial->text(), QString());
}

// The goods-name cell of a blank line has the picker's "…" button, as the editor's has.
TEST_F(PosTillTest, TheGoodsNameCellOpensThePickerFromItsButton)
{
    open(false);
    const QModelIndex name = w_->SDBG->model()->index(0, 2);
    w_->SDBG->setFocus();
    w_->SDBG->setCurrentIndex(name);
    w_->SDBG->edit(name);
    auto* editor = w_->SDBG->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QAction* more = editor->findChild<QAction*>(QStringLiteral("SPMC_Button"));
    ASSERT_NE(more, nullptr);
    answerGoodsPicker(QStringLiteral("耳机"));
    more->trigger();
    QTest::qWait(300);
    EXPECT_EQ(so().row(1).asString("SPMC"), "耳机");
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("1"));
}

// A scan takes the POS's own warehouse when it has the goods in stock, else the store's
// warehouse with stock; the line's cost comes from there.
TEST_F(PosTillTest, AScanTakesAWarehouseWithStock)
{
    open(false);
    f_->exec("Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID) Values (10,3,2,4,1),(11,2,2,7,1);"
             "Insert Into 综合库存 (ID,分店ID,商品ID,库存数量,最后进价,最后售价) Values (10,1,3,4,18,29);");
    {
        db::Connection conn = f_->tdm->openLocal();
        f_->ew->data.Q_KCSP.reopen(conn);
    }
    scan(QStringLiteral("6900000000029")); // 充电器: only 二仓 has it
    scan(QStringLiteral("6900000000012")); // 耳机: both have it, the POS's own 主仓 first
    EXPECT_EQ(so().row(1).asString("CKMC"), "二仓");
    EXPECT_EQ(so().row(1).asDouble("CB"), 18);
    EXPECT_EQ(so().row(2).asString("CKMC"), "主仓");
    key(Qt::Key_F8);
    EXPECT_EQ(f_->scalar("Select Group_Concat(仓库ID) From 进销草稿明细"), db::Value(std::string("2,1")));
}
