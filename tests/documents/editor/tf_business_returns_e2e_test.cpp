// Purchase returns (IB) and sales returns (SB) in the goods editor against a real vanta-gateway:
// saved online under a server number, saved offline and uploaded exactly once, and booked on the
// server so that stock and the customer's account move the way the kind says.
#include "documents/saving/documentupload.h"
#include "documents/editor/tf_business.h"
#include "documents/saving/savesources.h"
#include "printing/reportprepare.h"
#include "printing/ui_report.h"
#include "support/ui/editorfixture.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vanta;

namespace {

// How the server books a goods document by its type: stock in (+1) or out (-1), and which of the
// customer's balances the increase amount raises. The server holds the pair (increase, decrease)
// as 应收,应付 for the sale side and as 应付,应收 for the purchase side.
struct Booking {
    const char* kind;
    const char* typeName;
    int stock;
    const char* increaseColumn;
    const char* decreaseColumn;
    const char* customerCaption;
};
constexpr Booking kReturns[] = {
    {"SB", "销售退货单", +1, "应收", "应付", "退货客户"},
    {"IB", "进货退货单", -1, "应付", "应收", "收货客户"},
};

class ReturnsOnline : public ::testing::Test {
protected:
    void SetUp() override
    {
        gw_.init(true);
        gw_.start();
        sid_ = gw_.login("demo", "demo123");
        ASSERT_NE(sid_.rfind("error", 0), 0u) << sid_;
        f_.tdm->session.setGatewayAddress(gw_.gatewayUrl());
        f_.tdm->session.setSessionParameters(sid_);
        f_.start();
    }
    void scan(TF_Business* w, const QString& code)
    {
        w->E_Serial->setFocus();
        w->E_Serial->setText(code);
        QTest::keyClick(w->E_Serial, Qt::Key_Return);
    }
    db::Value server(const std::string& sql, const std::vector<db::Value>& params)
    {
        return test::ServerDb(gw_).scalar(sql, params);
    }
    // What the server's documents move for goods 2 in warehouse 1, booked by their types.
    double bookedStock(const std::string& number, int sign)
    {
        return sign * db::valueAsDouble(server("Select Sum(数量) From 进销单据明细 Where 单据编号=? And 商品ID=2 And 仓库ID=1",
                                               {number}));
    }

    test::GatewayProcess gw_;
    test::EditorFixture f_;
    std::string sid_;
};

} // namespace

TEST_F(ReturnsOnline, ReturnsSavedOnlineAreBookedByTheirKind)
{
    for (const Booking& b : kReturns) {
        SCOPED_TRACE(b.kind);
        TF_Business* w = TF_Business::open(*f_.tdm, *f_.ew, f_.area, b.kind, QString::fromUtf8(b.typeName));
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(b.typeName));
        EXPECT_EQ(w->L_Cus->text(), QString::fromUtf8(b.customerCaption));
        scan(w, "6900000000012");
        scan(w, "6900000000012");
        const double amount = w->NE_Money->text().toDouble();
        EXPECT_GT(amount, 0);
        QTest::keyClick(w, Qt::Key_F8);

        const std::string number = w->E_Code->text().toStdString();
        EXPECT_EQ(number.rfind(b.kind, 0), 0u) << number;
        EXPECT_EQ(number.find("本地"), std::string::npos) << number;
        EXPECT_FALSE(w->L_Server->isHidden());
        EXPECT_TRUE(f_.messages->messages().empty()) << f_.messages->last().toStdString();

        EXPECT_EQ(db::valueAsString(server("Select 单据类型 From 进销单据 Where 单据编号=?", {number}), db::FieldType::Text), b.typeName);
        // Returned goods are stored with the quantity taken back; the type gives the direction.
        EXPECT_EQ(db::valueAsDouble(server("Select 数量 From 进销单据明细 Where 单据编号=?", {number})), 2);
        EXPECT_EQ(bookedStock(number, b.stock), 2 * b.stock);
        const std::string inc = std::string("Select ") + b.increaseColumn + " From 进销单据 Where 单据编号=?";
        const std::string dec = std::string("Select ") + b.decreaseColumn + " From 进销单据 Where 单据编号=?";
        EXPECT_DOUBLE_EQ(db::valueAsDouble(server(inc, {number})), amount);
        EXPECT_DOUBLE_EQ(db::valueAsDouble(server(dec, {number})), 0);
        // The local draft holds the pair as 应收,应付 whatever the kind.
        EXPECT_DOUBLE_EQ(db::valueAsDouble(f_.scalar("Select 应收 From 进销草稿 Where 单据编号=?", {number})), amount);
        EXPECT_EQ(db::valueAsInt(f_.scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {number})), 0);

        // Printed with its own title from the draft tables.
        db::Connection conn = f_.tdm->openLocal();
        const auto data = printing::PrepareGoodsReport(conn, "一号店", w->EP->text().trimmed().toStdString(), "草稿", number);
        EXPECT_EQ(data.variables.at("标题"), std::string("一号店 ") + b.typeName);
        ASSERT_EQ(data.detail.size(), 1u);
        w->close();
    }
}

TEST_F(ReturnsOnline, ReturnSavedOfflineIsUploadedOnce)
{
    f_.tdm->session.setSessionParameters("");
    TF_Business* w = TF_Business::open(*f_.tdm, *f_.ew, f_.area, "SB", QStringLiteral("销售退货单"));
    scan(w, "6900000000012");
    QTest::keyClick(w, Qt::Key_F8);
    const std::string local = w->E_Code->text().toStdString();
    EXPECT_NE(local.find("SB-"), std::string::npos);
    EXPECT_NE(local.find("本地"), std::string::npos) << local;
    EXPECT_EQ(f_.messages->last(), "当前单据已保存在本地。");
    EXPECT_TRUE(db::isNull(f_.scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {local})));

    f_.tdm->session.setSessionParameters(sid_);
    documents::DocumentUpload upload([this] { return f_.tdm->openLocal(); },
                                     documents::gatewayLink(f_.tdm->IHTTP(), f_.tdm->link()));
    EXPECT_EQ(upload.run().goods, 1);
    EXPECT_EQ(upload.run().goods, 0);
    const std::string number = db::valueAsString(f_.scalar("Select 单据编号 From 进销草稿 Where 单据类型='销售退货单'"), db::FieldType::Text);
    EXPECT_EQ(number.rfind("SB", 0), 0u) << number;
    EXPECT_EQ(number.find("本地"), std::string::npos) << number;
    EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 进销单据 Where 单据类型='销售退货单' And 单据编号=?", {number})), 1);
    EXPECT_EQ(bookedStock(number, +1), 1);
    EXPECT_EQ(db::valueAsInt(f_.scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {number})), 0);
}
