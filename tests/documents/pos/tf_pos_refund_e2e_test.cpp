// A refund at the POS window against a real vanta-gateway: a sale collected online is taken back
// in part by its receipt number; the drawer opens, a slip prints, the server holds one sales
// return with the sale's number in 原始单号 and the goods back in their warehouse; a second
// refund of more than is left is refused and changes nothing.
#include "documents/pos/tf_collect.h"
#include "documents/pos/tf_pos.h"
#include "printing/ui_report.h"
#include "support/ui/editorfixture.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"
#include "documents/pos/refundfixture.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vanta;

namespace {

const std::string kPulse("\x1B\x70\x00\x3C\xFF", 5);

class RefundOnline : public ::testing::Test {
protected:
    void SetUp() override
    {
        f_ = std::make_unique<test::EditorFixture>(test::defaultSetIni() +
                                                   "POS收款账号=1\r\n钱箱指令=0\r\n收款自动打印=否\r\n");
        gw_.init(true);
        gw_.start();
        const std::string sid = test::tillOnline(*f_, gw_);
        ASSERT_NE(sid.rfind("error", 0), 0u) << sid;
        f_->start();
        pw_.editors = f_->ew;
        pw_.collect = new TF_Collect(*f_->tdm, &f_->area);
        pw_.printReceipt = [this](const printing::ReportData& data, const std::string&) {
            printed_.push_back(data);
            printing::renderReportToPdf(data, std::string(VANTA_SOURCE_DIR) + "/data/", f_->folder.file("slip.pdf"));
        };
        w_ = new TF_POS(*f_->tdm, pw_);
        w_->setUp();
        f_->area.addSubWindow(w_)->show();
        w_->activateWindow();
    }
    std::string drawer() const
    {
        std::ifstream in(f_->folder.file("COM1"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Three 耳机 at 50, collected with 200 handed over.
    std::string sellThree()
    {
        for (int i = 0; i < 3; ++i) {
            w_->E_Serial->setFocus();
            w_->E_Serial->setText(QStringLiteral("6900000000012"));
            QTest::keyClick(w_->E_Serial, Qt::Key_Return);
        }
        db::Dataset& so = f_->ew->data.lines.lines("SO");
        so.edit();
        so.field("DJ").setDouble(50);
        so.post();
        test::collectF9(w_, pw_.collect, QStringLiteral("200"));
        return w_->E_Code->text().toStdString();
    }
    db::Value server(const std::string& sql, const std::string& value) const
    {
        return test::ServerDb(gw_).scalar(sql, {db::Value(value)});
    }

    test::GatewayProcess gw_;
    std::unique_ptr<test::EditorFixture> f_;
    PosWindows pw_;
    TF_POS* w_ = nullptr;
    std::vector<printing::ReportData> printed_;
};

} // namespace

TEST_F(RefundOnline, PartOfACollectedSaleIsRefundedByItsReceiptNumberAndNoMore)
{
    const std::string sale = sellThree();
    ASSERT_EQ(sale.find("本地"), std::string::npos) << sale;
    ASSERT_FALSE(w_->L_Server->isHidden());
    // The drawer port is a file, written afresh at every opening: removed, it shows the next one.
    std::filesystem::remove(f_->folder.file("COM1"));
    const std::size_t printedAfterSale = printed_.size();

    const test::RefundSeen first = test::refundAtTill(w_, QString::fromStdString(sale), {{0, "2", {}}});
    ASSERT_TRUE(first.shown);
    EXPECT_EQ(first.left, QStringList{QStringLiteral("3副")});
    EXPECT_TRUE(first.sale.contains(QStringLiteral("张三"))) << first.sale.toStdString();
    EXPECT_EQ(first.refund, QStringLiteral("应退金额：￥100.00"));
    EXPECT_EQ(first.give, QStringLiteral("退给顾客现金￥100.00"));
    EXPECT_FALSE(first.refundEnabled);
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();

    // The drawer opened and a slip printed for the return.
    EXPECT_EQ(drawer(), kPulse);
    ASSERT_EQ(printed_.size(), printedAfterSale + 1);
    EXPECT_EQ(printed_.back().variables.at("标题"), "一号店 退货单");
    EXPECT_EQ(printed_.back().master.at("单据编号"), first.number);

    // One sales return on the server: the sale's customer, warehouse and price, goods back in.
    const std::string ret = first.number;
    ASSERT_EQ(ret.rfind("SB", 0), 0u) << ret;
    EXPECT_EQ(ret.find("本地"), std::string::npos) << ret;
    EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 进销单据 Where 原始单号=?", sale)), 1);
    EXPECT_EQ(db::valueAsString(server("Select 单据类型 From 进销单据 Where 单据编号=?", ret), db::FieldType::Text), "销售退货单");
    EXPECT_EQ(db::valueAsString(server("Select 原始单号 From 进销单据 Where 单据编号=?", ret), db::FieldType::Text), sale);
    EXPECT_EQ(db::valueAsString(server("Select 客户名称 From 进销单据 Where 单据编号=?", ret), db::FieldType::Text), "张三");
    EXPECT_DOUBLE_EQ(db::valueAsDouble(server("Select 现金 From 进销单据 Where 单据编号=?", ret)), 100);
    EXPECT_DOUBLE_EQ(db::valueAsDouble(server("Select 数量 From 进销单据明细 Where 单据编号=?", ret)), 2);
    EXPECT_DOUBLE_EQ(db::valueAsDouble(server("Select 单价 From 进销单据明细 Where 单据编号=?", ret)), 50);
    EXPECT_EQ(db::valueAsInt(server("Select 仓库ID From 进销单据明细 Where 单据编号=?", ret)), 1);
    EXPECT_EQ(db::valueAsInt(f_->scalar("Select 服务器 From 进销草稿 Where 单据编号=?", {db::Value(ret)})), 0);
    // The sale on screen is untouched.
    EXPECT_EQ(w_->E_Code->text().toStdString(), sale);

    // A second refund of more than is left: refused, nothing stored, no drawer, no slip.
    std::filesystem::remove(f_->folder.file("COM1"));
    const test::RefundSeen second = test::refundAtTill(w_, QString::fromStdString(sale), {{0, "2", {}}});
    EXPECT_EQ(second.left, QStringList{QStringLiteral("1副")});
    EXPECT_EQ(f_->messages->texts(), std::vector<QString>{QStringLiteral("【耳机】最多还能退 1副，本次要退 2副。")});
    EXPECT_TRUE(second.give.isEmpty());
    EXPECT_TRUE(second.number.empty());
    EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 进销单据 Where 原始单号=?", sale)), 1);
    EXPECT_FALSE(std::filesystem::exists(f_->folder.file("COM1")));
    EXPECT_EQ(printed_.size(), printedAfterSale + 1);
}

TEST_F(RefundOnline, AReturnIsNotTakenBackAgain)
{
    const std::string sale = sellThree();
    const test::RefundSeen first = test::refundAtTill(w_, QString::fromStdString(sale), {{0, "1", {}}});
    ASSERT_FALSE(first.number.empty());
    f_->messages->clear();
    const test::RefundSeen again = test::refundAtTill(w_, QString::fromStdString(first.number), {{0, "1", {}}});
    EXPECT_EQ(f_->messages->texts(),
              std::vector<QString>{QString::fromStdString("单据 " + first.number + " 是销售退货单，退货单不能再退货。")});
    EXPECT_TRUE(again.left.isEmpty());
    EXPECT_EQ(db::valueAsInt(server("Select Count(*) From 进销单据 Where 原始单号=?", first.number)), 0);
}
