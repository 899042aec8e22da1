// The three pickers on the offscreen platform: filters, stock condition, choosing into the
// caller's lines, a failed price request, the default customer written to Set.ini, accounts.
#include "base/gbk.h"
#include "documents/pickers/tf_selectaccount.h"
#include "documents/pickers/tf_selectcus.h"
#include "documents/saving/documentsave.h"
#include "documents/pickers/tf_selectgoods.h"
#include "support/ui/editorfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

// Starts the editor fixture; the helpers reach the pickers and the datasets that the editor window
// owns.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override { f_.start(); }
    TF_SelectGoods& goods() { return *f_.ew->goodsPicker; }
    TF_SelectCus& cus() { return *f_.ew->customerPicker; }
    // Q_KCSP is the dataset that the goods picker filters; the tests count its rows.
    db::Dataset& kcsp() { return f_.ew->data.Q_KCSP; }
    db::Dataset& so() { return f_.ew->data.lines.lines("SO"); }

    test::EditorFixture f_;
};

} // namespace

TEST_F(PickerTest, GoodsPickerWarehouseSearchAndStockCondition)
{
    TF_SelectGoods& p = goods();
    EXPECT_EQ(p.windowTitle(), "选择库存商品");
    EXPECT_EQ(p.chosenWarehouseId(), 1) << "the configured goods warehouse";
    // By default only goods with stock in the configured warehouse are listed; C_IsZero brings in
    // the goods with none.
    EXPECT_EQ(kcsp().recordCount(), 2) << "stock only: 手机 and 耳机 in 主仓";
    p.C_IsZero->click();
    EXPECT_EQ(kcsp().recordCount(), 3) << "every goods of 主仓";
    p.DBLCB_Storage->setCurrentIndex(p.DBLCB_Storage->findData(QVariant::fromValue<qlonglong>(0)));
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand. Item data 0 stands for all of the store's warehouses.
    emit p.DBLCB_Storage->activated(p.DBLCB_Storage->currentIndex());
    EXPECT_EQ(kcsp().recordCount(), 6) << "every goods of both warehouses of the store";
    p.CB_Find->setCurrentIndex(3);
    // The search runs as text is typed, so keyClicks narrows the list key by key.
    QTest::keyClicks(p.E_Find, "X1");
    EXPECT_EQ(kcsp().recordCount(), 2);
    p.E_Find->setText("%");
    // "%" is matched as a plain character, so nothing is found; with no rows B_Select is disabled
    // and the label reads 0/0.
    EXPECT_EQ(kcsp().recordCount(), 0) << "taken literally";
    EXPECT_FALSE(p.B_Select->isEnabled());
    EXPECT_EQ(p.L_Rec->text(), "第 0/0 条记录");
    p.E_Find->clear();
    EXPECT_TRUE(p.B_Select->isEnabled());
}

TEST_F(PickerTest, ChoosingWritesAPricedLineAndTwiceRaisesIt)
{
    TF_SelectGoods& p = goods();
    p.setCaller("SO", "12");
    p.CB_Find->setCurrentIndex(1);
    p.E_Find->setText("耳机");
    p.show();
    // F8 in the search field chooses the current row: the picker hides, sets chosen and writes
    // goods 2 at 45 into SO row 1.
    QTest::keyClick(p.E_Find, Qt::Key_F8);
    EXPECT_TRUE(p.chosen);
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(so().row(1).asInt("SPID"), 2);
    EXPECT_EQ(so().row(1).asDouble("DJ"), 45) << "offline: the last sale price";
    p.setCaller("SO", "12");
    p.show();
    // Choosing the same goods again raises row 1's quantity to 2 instead of filling a new row.
    QTest::keyClick(p.E_Find, Qt::Key_Return);
    EXPECT_EQ(so().row(1).asDouble("SL"), 2);
    p.setCaller("IO", "12");
    p.show();
    QTest::keyClick(p.E_Find, Qt::Key_F8);
    // With the IO caller the price is the last purchase price, 20.
    EXPECT_EQ(f_.ew->data.lines.lines("IO").row(1).asDouble("DJ"), 20) << "purchase: the last purchase price";
}

// A gateway that cannot be reached for the customer price sends the session offline with the
// usual notice, and the line is added at the offline price instead of the scan failing, once the
// cashier agreed to a price that is not the customer's; the line says which price it took.
TEST_F(PickerTest, GatewayGoneForACustomerPriceSwitchesOfflineAndAddsTheLine)
{
    // A local port that does not answer, with 500 ms and 1000 ms time-outs, so the price request
    // fails quickly.
    f_.tdm->session.setGatewayAddress("http://127.0.0.1:9/webservice/api.aspx?");
    f_.tdm->session.setSessionParameters("&sid=1");
    server::GatewayOptions o;
    o.connectTimeoutMs = 500;
    o.requestTimeoutMs = 1000;
    f_.tdm->setGatewayOptions(o);
    TF_SelectGoods& p = goods();
    p.setCaller("SO", "12");
    p.show();
    // Yes to the next question. Exactly two messages must follow: the offline notice, then the
    // question about a price that is not the customer's.
    f_.messages->answer(true);
    p.B_SelectClick();
    ASSERT_EQ(f_.messages->messages().size(), 2u);
    EXPECT_EQ(f_.messages->messages()[0].kind, test::ScriptedMessages::Kind::Warning);
    EXPECT_EQ(f_.messages->messages()[0].text, QString::fromUtf8(documents::kOfflineNotice));
    EXPECT_EQ(f_.messages->messages()[1].kind, test::ScriptedMessages::Kind::Question);
    EXPECT_TRUE(f_.messages->messages()[1].text.contains(QStringLiteral("不是该客户的价格")));
    EXPECT_FALSE(f_.tdm->session.online());
    EXPECT_TRUE(p.chosen);
    EXPECT_FALSE(so().row(1).isNull("SPID"));
    EXPECT_NE(so().row(1).asString("BZ").find("脱机按"), std::string::npos);
    // Other goods, declined: nothing more is added and the picker stays open.
    p.show();
    p.C_IsZero->setChecked(true);
    p.CB_Find->setCurrentIndex(1);
    p.E_Find->setText(QStringLiteral("充电器"));
    // No to the question; chosen is reset by hand, so it shows that declining leaves it false, the
    // picker open and row 2 empty.
    f_.messages->answer(false);
    p.chosen = false;
    p.B_SelectClick();
    EXPECT_EQ(f_.messages->messages().size(), 3u);
    EXPECT_FALSE(p.chosen);
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(so().row(2).isNull("SPID"));
    p.hide();
}

TEST_F(PickerTest, CustomerQuickSearchAndChoosing)
{
    TF_SelectCus& p = cus();
    // The label shows the default customer from Set.ini.
    EXPECT_EQ(p.L_Custom->text(), "单据默认客户：张三");
    QTest::keyClicks(p.E_Find, "zs");
    EXPECT_EQ(f_.ew->data.Q_KH.recordCount(), 1);
    // A search with no match disables choosing and setting the default, and F8 then chooses
    // nothing.
    p.E_Find->setText("nobody");
    EXPECT_FALSE(p.B_Select->isEnabled());
    EXPECT_FALSE(p.B_Default->isEnabled());
    p.show();
    QTest::keyClick(p.E_Find, Qt::Key_F8);
    EXPECT_FALSE(p.chosen);
    p.E_Find->clear();
    EXPECT_EQ(f_.ew->data.Q_KH.recordCount(), 3);
    // Down moves from the first row to the second, and Return chooses it.
    QTest::keyClick(p.E_Find, Qt::Key_Down);
    QTest::keyClick(p.E_Find, Qt::Key_Return);
    EXPECT_TRUE(p.chosen);
    EXPECT_EQ(p.currentName(), "李四");
}

TEST_F(PickerTest, DefaultCustomerGoesToSetIniAloneAndIntoTheLabel)
{
    // The file before the change: afterwards only the 默认客户 line may differ, from 12 to 14, and
    // every other byte must match.
    const std::string before = gbk::toUtf8(f_.folder.readFile("Set.ini"));
    TF_SelectCus& p = cus();
    p.E_Find->setText("王五");
    QTest::mouseClick(p.B_Default, Qt::LeftButton);
    EXPECT_EQ(p.L_Custom->text(), "单据默认客户：王五's店");
    std::string expected = before;
    expected.replace(expected.find("默认客户=12"), std::string("默认客户=12").size(), "默认客户=14");
    EXPECT_EQ(gbk::toUtf8(f_.folder.readFile("Set.ini")), expected);
    EXPECT_EQ(f_.tdm->settings().defaultCustomer, "14");

    // Set.ini gone: the message, nothing changes.
    std::remove(f_.folder.file("Set.ini").c_str());
    p.E_Find->setText("李四");
    QTest::mouseClick(p.B_Default, Qt::LeftButton);
    EXPECT_EQ(f_.messages->last(), "配置文件 Set.ini 丢失。");
    EXPECT_EQ(f_.tdm->settings().defaultCustomer, "14");
    EXPECT_EQ(p.L_Custom->text(), "单据默认客户：王五's店");
}

TEST_F(PickerTest, AccountPickerFillsConsecutiveLinesOfTheCallersKind)
{
    TF_SelectAccount& p = *f_.ew->accountPicker;
    p.kind = "SK";
    p.chosen = false;
    // Typing "0" leaves the single account 001.
    QTest::keyClicks(p.E_Find, "0");
    EXPECT_EQ(f_.tdm->Q_ZH.recordCount(), 1) << "account number 001";
    p.E_Find->clear();
    p.show();
    // F8, Down, F8 writes two accounts into SK rows 1 and 2; the picker stays open until Escape,
    // and chosen stays true.
    QTest::keyClick(p.E_Find, Qt::Key_F8);
    QTest::keyClick(p.E_Find, Qt::Key_Down);
    QTest::keyClick(p.E_Find, Qt::Key_F8);
    EXPECT_TRUE(p.isVisible());
    QTest::keyClick(p.E_Find, Qt::Key_Escape);
    EXPECT_TRUE(p.chosen);
    db::Dataset& sk = f_.ew->data.lines.lines("SK");
    EXPECT_EQ(sk.row(1).asString("ZHMC"), "现金");
    EXPECT_EQ(sk.row(2).asString("ZHMC"), "工商银行");
    EXPECT_EQ(sk.row(2).asString("ZHBH"), "6222");
    EXPECT_FALSE(p.B_Requery->isEnabled()) << "offline";
}

TEST_F(PickerTest, RowNumberTitlesAreNotCutOff)
{
    // For each picker, the row-number column of grid SDBG must be at least 8 px wider than its
    // caption's text advance.
    for (QDialog* picker : {static_cast<QDialog*>(&goods()), static_cast<QDialog*>(&cus()),
                            static_cast<QDialog*>(f_.ew->accountPicker)}) {
        auto* grid = picker->findChild<QTableView*>(QStringLiteral("SDBG"));
        ASSERT_NE(grid, nullptr);
        const QString caption = grid->model()->headerData(0, Qt::Horizontal).toString();
        EXPECT_EQ(caption, QStringLiteral("行号(F1)"));
        EXPECT_GE(grid->columnWidth(0), grid->horizontalHeader()->fontMetrics().horizontalAdvance(caption) + 8)
            << picker->objectName().toStdString();
    }
}
