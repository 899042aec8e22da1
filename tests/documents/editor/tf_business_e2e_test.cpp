// The goods editor against a real vanta-gateway: an online purchase lands on the server under
// the server number, a gateway that goes away during a save means offline work with nothing
// lost, and the goods picker asks the server for the customer price.
#include "documents/saving/numbering.h"
#include "documents/editor/tf_business.h"
#include "documents/addgoodsline.h"
#include "documents/pickers/tf_selectgoods.h"
#include "support/ui/editorfixture.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vanta;

namespace {

class BusinessOnline : public ::testing::Test {
protected:
    void SetUp() override
    {
        gw_.init(true);
        gw_.start();
        const std::string sid = gw_.login("demo", "demo123");
        // A login that failed answers with text starting with "error".
        ASSERT_NE(sid.rfind("error", 0), 0u) << sid;
        f_.tdm->session.setGatewayAddress(gw_.gatewayUrl());
        f_.tdm->session.setSessionParameters(sid);
        // The fixture starts only after the session holds the gateway address and the session id.
        f_.start();
    }
    // Focus, text, then Return, as a scanner would enter a code.
    void typeEnter(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // A scalar read from the gateway's own database, not from the local drafts.
    db::Value server(const std::string& sql, const std::vector<db::Value>& params)
    {
        return test::ServerDb(gw_).scalar(sql, params);
    }

    test::GatewayProcess gw_;
    test::EditorFixture f_;
};

} // namespace

TEST_F(BusinessOnline, NewPurchaseSavedOnlineLandsUnderTheServerNumber)
{
    TF_Business* w = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "IO", "进货单");
    typeEnter(w->E_Serial, "SN-0001");      // serial of goods 1: 800 purchase price
    typeEnter(w->E_Serial, "6900000000012"); // goods 2: 20
    // 800 for the serial's goods plus 20 for goods 2.
    EXPECT_EQ(w->NEAdd->text(), "820");
    QTest::keyClick(w, Qt::Key_F8);

    const std::string number = w->E_Code->text().toStdString();
    // The saved number starts with the kind and has no "本地". Local numbers carry that marker, so
    // its absence shows that the server's number replaced the local one.
    EXPECT_EQ(number.rfind("IO", 0), 0u);
    EXPECT_EQ(number.find("本地"), std::string::npos) << number;
    EXPECT_FALSE(w->B_Save->isEnabled());
    EXPECT_FALSE(w->L_Server->isHidden());
    // The stamp shows its whole text inside the red frame.
    QApplication::processEvents();
    EXPECT_TRUE(w->S_Server->rect().contains(w->L_Server->geometry())) << "stamp text cut off";
    EXPECT_GE(w->L_Server->width(), w->L_Server->sizeHint().width());
    EXPECT_TRUE(w->B_Del->isEnabled());
    EXPECT_TRUE(f_.messages->messages().empty()) << f_.messages->last().toStdString();

    EXPECT_EQ(db::valueAsDouble(server("Select 应付 From 进销单据 Where 单据编号=?", {number})), 820);
    // A purchase puts its 820 in 应付 and leaves 应收 at 0 on the server.
    EXPECT_EQ(db::valueAsDouble(server("Select 应收 From 进销单据 Where 单据编号=?", {number})), 0);
    EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 进销单据明细 Where 单据编号=?", {number})), 2);
    // The server's header is the sum of the server's lines.
    EXPECT_EQ(db::valueAsDouble(server("Select 合计金额 From 进销单据 Where 单据编号=?", {number})),
              db::valueAsDouble(server("Select Sum(应收金额) From 进销单据明细 Where 单据编号=?", {number})));
    // One unit each of two goods.
    EXPECT_EQ(db::valueAsDouble(server("Select 合计数量 From 进销单据 Where 单据编号=?", {number})), 2);
    EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 序列号 Where 单据编号=? And 序列号='SN-0001'", {number})), 1);

    // The local copy keeps the 820 in 应收. 服务器=0 marks it as uploaded.
    EXPECT_EQ(db::valueAsDouble(f_.scalar("Select 应收 From 进销草稿 Where 单据编号=?", {number})), 820);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {number})), 0);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 序列号草稿 Where 单据编号=?", {number})), 1);
    // Saving an uploaded document does nothing.
    QTest::keyClick(w, Qt::Key_F8);
    // With the document uploaded, a second F8 must produce no message at all.
    EXPECT_TRUE(f_.messages->messages().empty());
}

TEST_F(BusinessOnline, GatewayStoppedDuringTheSaveMeansOfflineWorkWithNothingLost)
{
    TF_Business* w = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SO", "销售单");
    // Offline price for the scan, so the gateway is first needed by the save itself.
    const std::string sid = f_.tdm->session.sessionParameters();
    // An empty session makes the scan price the goods from local data. Restoring the id right
    // after leaves the save as the first step that needs the gateway.
    f_.tdm->session.setSessionParameters("");
    typeEnter(w->E_Serial, "6900000000012");
    f_.tdm->session.setSessionParameters(sid);
    const std::string local = w->E_Code->text().toStdString();
    // The gateway stops between the scan and the save, so the save is the step that loses the
    // connection.
    gw_.stop();
    QTest::keyClick(w, Qt::Key_F8);

    // The offline notice comes first and the local-save notice last. The document keeps its local
    // number, and 服务器 stays NULL because it was never uploaded.
    EXPECT_EQ(f_.messages->texts().front(), "由于网络故障系统自动脱机工作。请重新连接服务器。");
    EXPECT_EQ(f_.messages->last(), "当前单据已保存在本地。");
    EXPECT_FALSE(f_.tdm->session.online());
    EXPECT_EQ(w->E_Code->text().toStdString(), local);
    EXPECT_TRUE(db::isNull(f_.scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {local})));
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select Count(*) From 进销草稿明细 Where 单据编号=?", {local})), 1);
    EXPECT_TRUE(w->B_Save->isEnabled());
    EXPECT_TRUE(w->B_Del->isEnabled());
}

TEST_F(BusinessOnline, GoodsPickerAsksTheServerForTheCustomerPrice)
{
    // The expected price is asked from the gateway directly, with the same customer key "12" the
    // picker is given below.
    const std::string answer = f_.tdm->IHTTP().tableQuery(f_.tdm->link().gatewayTarget(),
                                                          lists::customerPriceStatement(1, "12", 2));
    double expected = lists::readScalarAnswer(answer);
    if (expected == 0)
        expected = 50; // the retail price
    TF_SelectGoods& p = *f_.ew->goodsPicker;
    // The picker acts for a sale to customer "12". The search in mode 1 for "耳机" is then chosen,
    // and the chosen price must land in the first line's DJ.
    p.setCaller("SO", "12");
    p.CB_Find->setCurrentIndex(1);
    p.E_Find->setText("耳机");
    p.show();
    p.B_SelectClick();
    EXPECT_TRUE(p.chosen);
    EXPECT_EQ(f_.ew->data.lines.lines("SO").row(1).asDouble("DJ"), expected);
}
