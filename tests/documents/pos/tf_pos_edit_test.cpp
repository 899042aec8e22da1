// The POS window while a sale is being rung up and changed: totals and the cash plan after every
// kind of line edit, held sales recalled as stored, the customer name always the customer's, goods
// names never free text, the pickers never overwriting a line, the header defaults at opening,
// one collection per sale.
#include "base/number.h"
#include "documents/pos/posfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <filesystem>

class PosEditTest : public PosTest {
protected:
    QString shown(double v) { return QString::fromStdString(number::general(v)); }
    // The window shows the sum of its lines everywhere: totals, amount to collect, cash part.
    void expectTotalsOfLines(const char* step)
    {
        double quantity = 0;
        double amount = 0;
        for (int r = 1; r <= so().recordCount(); ++r) {
            const db::RowView row = so().row(r);
            if (row.isNull("SPID"))
                continue;
            quantity += row.asDouble("SL");
            amount += row.asDouble("JE");
        }
        EXPECT_EQ(w_->L_SumNumber->text(), shown(quantity)) << step;
        EXPECT_EQ(w_->L_SumMoney->text(), shown(amount)) << step;
        EXPECT_EQ(w_->NE_Money->text(), shown(amount)) << step;
        EXPECT_EQ(w_->NEMoney->text(), shown(amount)) << step;
    }
    void focusCell(int row, int column)
    {
        w_->SDBG->setFocus();
        w_->SDBG->setCurrentIndex(w_->SDBG->model()->index(row, column));
    }
    // Types into a cell's editor and presses Enter there, as a keyboard or a scanner does.
    void typeIntoCell(int row, int column, const QString& text)
    {
        focusCell(row, column);
        w_->SDBG->edit(w_->SDBG->currentIndex());
        // The cell's own editor (one left by an earlier cell may wait to go).
        auto* editor = qobject_cast<QLineEdit*>(w_->SDBG->indexWidget(w_->SDBG->currentIndex()));
        ASSERT_NE(editor, nullptr) << "the cell takes typing";
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(50); // the grid's queued commit and what follows it
    }
    void key(Qt::Key k) { QTest::keyClick(w_->SDBG, k); }
    db::Value stored(const std::string& column, const std::string& number)
    {
        return f_->scalar("Select " + column + " From 进销草稿 Where 单据编号=?", {db::Value(number)});
    }
};

TEST_F(PosEditTest, EveryLineEditKeepsTheTotalsAndTheCollectionAsksForThem)
{
    open(false);
    scan(QStringLiteral("6900000000012"));
    scan(QStringLiteral("6900000000029"));
    expectTotalsOfLines("two scans");
    key(Qt::Key_F5);
    typeKeys(QStringLiteral("5"));
    pressEnter();
    EXPECT_EQ(so().row(2).asDouble("SL"), 5);
    expectTotalsOfLines("quantity by F5");
    key(Qt::Key_F6);
    typeKeys(QStringLiteral("12.5"));
    pressEnter();
    EXPECT_EQ(so().row(2).asDouble("JE"), 62.5);
    expectTotalsOfLines("price by F6");
    f_->messages->answer(true);
    key(Qt::Key_F12);
    expectTotalsOfLines("line deleted");
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("1"));

    collectWith({Qt::Key_F10, Qt::Key_F8});
    key(Qt::Key_F9);
    ASSERT_EQ(dues_.size(), 1u);
    EXPECT_EQ(shown(dues_[0]), w_->L_SumMoney->text());
}

TEST_F(PosEditTest, AHeldSaleComesBackWithItsDiscountAndIsCollectedForIt)
{
    open(false);
    ringUpHundred();
    leave(w_->NE_Del, QStringLiteral("5"));
    EXPECT_EQ(w_->NE_Money->text(), QStringLiteral("95"));
    key(Qt::Key_F8);
    const std::string first = code();
    key(Qt::Key_F7);
    ringUpHundred();
    leave(w_->NE_Del, QStringLiteral("10"));
    key(Qt::Key_F8);
    const std::string second = code();
    key(Qt::Key_F7);

    w_->B_PriorClick();
    EXPECT_EQ(code(), second);
    EXPECT_EQ(w_->NE_Del->text(), QStringLiteral("10"));
    EXPECT_EQ(w_->NE_Money->text(), QStringLiteral("90"));
    w_->B_PriorClick();
    ASSERT_EQ(code(), first);
    EXPECT_EQ(w_->L_SumMoney->text(), QStringLiteral("100"));
    EXPECT_EQ(w_->NE_Del->text(), QStringLiteral("5"));
    EXPECT_EQ(w_->NE_Money->text(), QStringLiteral("95"));
    EXPECT_EQ(w_->NEMoney->text(), QStringLiteral("95"));
    EXPECT_EQ(stored("实收金额", first), db::Value(95.0));

    collectWith({Qt::Key_F10, Qt::Key_F8});
    key(Qt::Key_F9);
    ASSERT_EQ(dues_.size(), 1u);
    EXPECT_EQ(dues_[0], 95);
    EXPECT_EQ(stored("实收金额", first), db::Value(95.0));
    EXPECT_EQ(stored("优惠金额", first), db::Value(5.0));
    EXPECT_EQ(stored("现金", first), db::Value(95.0));
}

TEST_F(PosEditTest, ADiscountTypedAndCollectedWithoutLeavingItsFieldIsTheOneCollectedAndStored)
{
    struct Case {
        const char* name;
        Qt::Key key; // pressed while the discount field still has the focus
        int posState; // how the sale is stored
    };
    open(false);
    for (const Case& c : {Case{"collect", Qt::Key_F9, 2}, Case{"hold", Qt::Key_F8, 1}}) {
        SCOPED_TRACE(c.name);
        ringUpHundred();
        QTest::mouseClick(w_->NE_Del, Qt::LeftButton);
        QTest::keyClick(w_->NE_Del, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w_->NE_Del, QStringLiteral("0.33"));
        ASSERT_EQ(w_->focusWidget(), w_->NE_Del);
        dues_.clear();
        if (c.key == Qt::Key_F9)
            collectWith({Qt::Key_F10, Qt::Key_F8});
        QTest::keyClick(w_->NE_Del, c.key);
        if (c.key == Qt::Key_F9) {
            ASSERT_EQ(dues_.size(), 1u);
            EXPECT_EQ(dues_[0], 99.67); // the dialog asks for what is stored
        }
        const std::string where = " From 进销草稿 Where POS状态=" + std::to_string(c.posState);
        EXPECT_EQ(f_->scalar("Select 优惠金额" + where), db::Value(0.33));
        EXPECT_EQ(f_->scalar("Select 实收金额" + where), db::Value(99.67));
        EXPECT_EQ(f_->scalar("Select 现金" + where), db::Value(99.67));
        key(Qt::Key_F7);
    }
}

TEST_F(PosEditTest, TheStoredCustomerNameIsAlwaysTheStoredCustomers)
{
    open(false);
    ringUpHundred();
    // Overtyped and left: the picker opens with the text; closed, the customer's name returns.
    QLineEdit* cus = w_->E_Cus;
    cus->setFocus();
    cus->setText(QStringLiteral("王"));
    answerCustomerPicker(false);
    w_->E_Brief->setFocus();
    QTRY_COMPARE(searches_.size(), 1);
    EXPECT_EQ(searches_, QStringList{QStringLiteral("王")});
    EXPECT_EQ(cus->text(), QStringLiteral("张三"));
    EXPECT_EQ(w_->customerKey(), "12");

    // Overtyped and held at once: the picker opens first; the customer chosen there is stored.
    cus->setFocus();
    cus->setText(QStringLiteral("l"));
    answerCustomerPicker(true);
    QTest::keyClick(cus, Qt::Key_F8);
    EXPECT_EQ(searches_.size(), 2);
    EXPECT_EQ(stored("客户ID", code()), db::Value(std::int64_t(13)));
    EXPECT_EQ(stored("客户名称", code()), db::Value(std::string("李四")));

    // Typed past the name (the type-ahead opens the picker) and the picker left with Esc: the
    // name comes back, and holding keeps the customer.
    cus->setFocus();
    answerCustomerPicker(false);
    cus->setText(QStringLiteral("随便写"));
    QTRY_COMPARE(searches_.size(), 3);
    EXPECT_EQ(searches_.last(), QStringLiteral("随便写"));
    QTest::keyClick(cus, Qt::Key_F8);
    EXPECT_EQ(cus->text(), QStringLiteral("李四"));
    EXPECT_EQ(stored("客户ID", code()), db::Value(std::int64_t(13)));
    EXPECT_EQ(stored("客户名称", code()), db::Value(std::string("李四")));
}

TEST_F(PosEditTest, GoodsPickedOnALineWithGoodsGoIntoANewLine)
{
    open(false);
    scan(QStringLiteral("6900000000012"));
    ASSERT_EQ(so().recNo(), 1);
    answerGoodsPicker(QStringLiteral("充电器"));
    key(Qt::Key_F11);
    EXPECT_EQ(so().row(1).asString("SPMC"), "耳机");
    EXPECT_EQ(so().row(2).asString("SPMC"), "充电器");
    expectTotalsOfLines("picked");
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("2"));
}

TEST_F(PosEditTest, GoodsNamesAreNeverFreeTextAndScansInTheGridAreScanned)
{
    open(false);
    scan(QStringLiteral("6900000000012"));
    // A scanner on the first line's name: the code goes to the scan field and is scanned.
    focusCell(0, 2);
    typeKeys(QStringLiteral("6900000000029"));
    EXPECT_EQ(QApplication::focusWidget(), w_->E_Serial);
    pressEnter();
    EXPECT_EQ(so().row(1).asString("SPMC"), "耳机");
    EXPECT_EQ(so().row(2).asString("SPMC"), "充电器");
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("2"));

    // A blank line's name cell: text that is no code opens the goods picker with it and is not
    // kept in the line.
    answerGoodsPicker(QString());
    typeIntoCell(2, 2, QStringLiteral("abc"));
    EXPECT_EQ(searches_, QStringList{QStringLiteral("abc")});
    EXPECT_TRUE(so().row(3).isNull("SPID"));
    EXPECT_EQ(so().row(3).asString("SPMC"), "");

    // A barcode typed into a blank line's name cell is scanned (the window active again after
    // the picker).
    QTest::qWait(100);
    w_->activateWindow();
    QApplication::setActiveWindow(w_->window());
    typeIntoCell(2, 2, QStringLiteral("6900000000012"));
    EXPECT_EQ(so().row(1).asDouble("SL"), 2);
    EXPECT_EQ(so().row(3).asString("SPMC"), "");
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("3"));
    expectTotalsOfLines("after the scans");
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
}

TEST_F(PosEditTest, KeptDocumentSettingsStillOpenWithTheDefaults)
{
    open(false, "保存单据设置=是\r\n");
    EXPECT_EQ(w_->E_Cus->text(), QStringLiteral("张三"));
    EXPECT_EQ(w_->DBLCB_Manage->currentData().toLongLong(), 1);
    EXPECT_EQ(w_->DBLCB_Store->currentData().toLongLong(), 2);
    EXPECT_EQ(w_->DBLCB_Account->currentData().toLongLong(), 1);
    // Between sales the setting keeps what the last one chose.
    w_->E_Card->setFocus();
    w_->E_Card->setText(QStringLiteral("C200"));
    QTest::keyClick(w_->E_Card, Qt::Key_Return);
    ringUpHundred();
    key(Qt::Key_F8);
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
    key(Qt::Key_F7);
    EXPECT_EQ(w_->E_Cus->text(), QStringLiteral("李四"));
    EXPECT_EQ(w_->customerKey(), "13");
}

TEST_F(PosEditTest, ACollectedSaleIsCollectedOnce)
{
    open(false);
    ringUpHundred();
    collectWith({Qt::Key_F10, Qt::Key_F8});
    key(Qt::Key_F9);
    ASSERT_EQ(dues_.size(), 1u);
    EXPECT_EQ(drawer().size(), 5u);
    std::filesystem::remove(f_->folder.file("COM1"));
    EXPECT_FALSE(w_->B_Audit->isEnabled());
    EXPECT_FALSE(w_->B_Save->isEnabled());

    collectWith({Qt::Key_F10, Qt::Key_F8});
    key(Qt::Key_F9);
    key(Qt::Key_F8);
    QApplication::processEvents();
    EXPECT_EQ(dues_.size(), 1u) << "no second collection dialog";
    EXPECT_FALSE(std::filesystem::exists(f_->folder.file("COM1"))) << "no second drawer opening";
    EXPECT_EQ(f_->scalar("Select Count(*) From 进销草稿"), db::Value(std::int64_t(1)));
    // A new sale collects again.
    key(Qt::Key_F7);
    EXPECT_TRUE(w_->B_Audit->isEnabled());
}

TEST_F(PosEditTest, ExitClosesTheWholeTabUnlessTheSaleIsKept)
{
    open(false);
    ringUpHundred();
    f_->messages->answer(false);
    QTest::mouseClick(w_->B_Exit, Qt::LeftButton);
    EXPECT_EQ(f_->messages->last(), QStringLiteral("当前单据处于编辑状态。是否要废弃退出？"));
    ASSERT_EQ(f_->area.subWindowList().size(), 1);
    EXPECT_FALSE(f_->area.subWindowList().front()->isHidden());
    EXPECT_EQ(so().row(1).asInt("SPID"), 2);

    f_->messages->answer(true);
    QTest::mouseClick(w_->B_Exit, Qt::LeftButton);
    QTRY_VERIFY(f_->area.subWindowList().isEmpty());
}

TEST_F(PosEditTest, AnUnknownCodeStaysSelectedSoTheNextScanReplacesIt)
{
    open(false);
    scan(QStringLiteral("123"));
    EXPECT_EQ(f_->messages->last(), QStringLiteral("输入的条形码/序列号不存在！"));
    EXPECT_EQ(w_->E_Serial->selectedText(), QStringLiteral("123"));
    QTest::keyClicks(w_->E_Serial, QStringLiteral("6900000000012"));
    QTest::keyClick(w_->E_Serial, Qt::Key_Return);
    EXPECT_EQ(so().row(1).asString("SPMC"), "耳机");
    EXPECT_EQ(w_->L_SumNumber->text(), QStringLiteral("1"));
}

// 序列号F10 only while the highlighted line holds serial-numbered goods; not once the sale is
// empty again.
TEST_F(PosEditTest, SerialButtonOnlyOnALineOfSerialGoods)
{
    // Lines holding goods (the grid's blank lines hold none).
    auto goodsLines = [this] {
        int n = 0;
        for (int r = 1; r <= so().recordCount(); ++r)
            n += so().row(r).isNull("SPID") ? 0 : 1;
        return n;
    };
    open(false);
    EXPECT_FALSE(w_->B_Serial->isEnabled()) << "an empty sale";
    scan(QStringLiteral("SN-0002"));
    ASSERT_EQ(goodsLines(), 1);
    EXPECT_TRUE(w_->B_Serial->isEnabled());
    f_->messages->answer(true);
    key(Qt::Key_F12);
    EXPECT_EQ(goodsLines(), 0);
    EXPECT_FALSE(w_->B_Serial->isEnabled()) << "the sale emptied by deleting";
}
