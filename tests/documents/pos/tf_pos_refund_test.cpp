// A refund at the POS window while offline: a sale collected at this till (a local draft) is taken
// back in part by its receipt number, scanned from the receipt's bar code ("本地" printed as "L")
// or typed; the drawer opens, a slip prints with the return's number as a bar code, and a local
// sales return with the sale's number in 原始单号 waits for the upload; a second refund of more
// than is left, counting that local return, is refused and changes nothing.
#include "documents/pos/posfixture.h"
#include "documents/pos/refundfixture.h"
#include "printing/barcode.h"
#include "support/ui/printedpage.h"
#include "support/setupneeds.h"

#include <QRegularExpression>

#include <cstdlib>
#include <filesystem>

namespace {

const std::string kPulse("\x1B\x70\x00\x3C\xFF", 5);

class PosRefundOffline : public PosTest {
protected:
    void SetUp() override
    {
        open(false);
        f_->exec("Insert Into 权限 (ID,名称,打开,角色ID,显示) Values (1,'销售单',1,2,1),(2,'销售退货单',1,2,1)");
        f_->tdm->session.roleString = "|2|";
        db::Connection conn = f_->tdm->openLocal();
        f_->tdm->openPermissions(conn);
    }
    // Three 耳机 at 50, collected with 200 handed over: the local sale's number.
    std::string sellThree()
    {
        scan(QStringLiteral("6900000000012"));
        so().edit();
        so().field("SL").setDouble(3);
        so().field("DJ").setDouble(50);
        so().post();
        const std::string number = code();
        test::collectF9(w_, pw_.collect, QStringLiteral("200"));
        return number;
    }
    db::Value local(const std::string& sql, const std::string& value) { return f_->scalar(sql, {db::Value(value)}); }
};

} // namespace

TEST_F(PosRefundOffline, PartOfALocalSaleIsRefundedByItsScannedNumberAndNoMore)
{
    const std::string sale = sellThree();
    ASSERT_NE(sale.find("-本地-"), std::string::npos) << sale;
    ASSERT_EQ(db::valueAsInt(local("Select POS状态 From 进销草稿 Where 单据编号=?", sale)), 2) << "collected";
    ASSERT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
    std::filesystem::remove(f_->folder.file("COM1"));
    const std::size_t printedAfterSale = printed_.size();

    // Scanned from the receipt: SO-yymmdd-L-001.
    const test::RefundSeen first = test::refundAtTill(w_, QString::fromStdString(sale), {{0, "2", {}}});
    ASSERT_TRUE(first.shown);
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
    EXPECT_EQ(first.left, QStringList{QStringLiteral("3副")});
    EXPECT_TRUE(first.sale.contains(QStringLiteral("张三"))) << first.sale.toStdString();
    EXPECT_TRUE(first.sale.contains(QStringLiteral("（本地单据）"))) << first.sale.toStdString();
    EXPECT_EQ(first.refund, QStringLiteral("应退金额：￥100.00"));
    EXPECT_EQ(first.give, QStringLiteral("退给顾客现金￥100.00"));
    EXPECT_FALSE(first.refundEnabled);
    EXPECT_TRUE(first.amountsWhole) << "no amount cut off";
    const char* shots = std::getenv("VANTA_SCREENSHOTS");
    if (shots)
        first.shot.save(QString::fromUtf8(shots) + "/refund-dialog.png");

    // The drawer opened; the slip printed with the return's number, readable by a scanner.
    EXPECT_EQ(drawer(), kPulse);
    ASSERT_EQ(printed_.size(), printedAfterSale + 1);
    const std::string ret = first.number;
    EXPECT_EQ(printed_.back().variables.at("标题"), "一号店 退货单");
    EXPECT_EQ(printed_.back().master.at("单据编号"), ret);
    if (test::barcodeReaderThere())
        EXPECT_EQ(test::readBarcodes(f_->folder.file("receipt.pdf"), f_->folder.file("slip")).toStdString(),
                  printing::barcodeText(ret));
    else if (test::runningInCi())
        ADD_FAILURE() << "zbarimg or pdftoppm is missing although scripts/setup.sh provides it";
    // The slip says what goes back, not what is due.
    const QString slip = test::pdfText(f_->folder.file("receipt.pdf"));
    EXPECT_TRUE(slip.contains(QRegularExpression(QStringLiteral("应退：100\\.00")))) << slip.toStdString();
    // pdftotext gives some characters as their Kangxi radical forms (金 as ⾦): any one is taken.
    EXPECT_TRUE(slip.contains(QRegularExpression(QStringLiteral("退现.：100\\.00")))) << slip.toStdString();
    EXPECT_FALSE(slip.contains(QStringLiteral("应收"))) << slip.toStdString();
    if (shots && std::filesystem::exists(f_->folder.file("slip.png")))
        std::filesystem::copy_file(f_->folder.file("slip.png"), std::string(shots) + "/refund-slip.png",
                                   std::filesystem::copy_options::overwrite_existing);

    // One local sales return, not uploaded yet: the sale's customer, warehouse and price.
    ASSERT_EQ(ret.rfind("SB-", 0), 0u) << ret;
    EXPECT_NE(ret.find("-本地-"), std::string::npos) << ret;
    EXPECT_EQ(db::valueAsInt(local("Select Count(*) From 进销草稿 Where 原始单号=?", sale)), 1);
    EXPECT_EQ(db::valueAsString(local("Select 单据类型 From 进销草稿 Where 单据编号=?", ret), db::FieldType::Text),
              "销售退货单");
    EXPECT_EQ(db::valueAsString(local("Select 原始单号 From 进销草稿 Where 单据编号=?", ret), db::FieldType::Text),
              sale);
    EXPECT_EQ(db::valueAsString(local("Select 客户名称 From 进销草稿 Where 单据编号=?", ret), db::FieldType::Text),
              "张三");
    EXPECT_TRUE(db::isNull(local("Select 服务器 From 进销草稿 Where 单据编号=?", ret))) << "waits for the upload";
    EXPECT_DOUBLE_EQ(db::valueAsDouble(local("Select 现金 From 进销草稿 Where 单据编号=?", ret)), 100);
    EXPECT_DOUBLE_EQ(db::valueAsDouble(local("Select 实收金额 From 进销草稿 Where 单据编号=?", ret)), 100);
    EXPECT_DOUBLE_EQ(db::valueAsDouble(local("Select 数量 From 进销草稿明细 Where 单据编号=?", ret)), 2);
    EXPECT_DOUBLE_EQ(db::valueAsDouble(local("Select 单价 From 进销草稿明细 Where 单据编号=?", ret)), 50);
    EXPECT_EQ(db::valueAsInt(local("Select 仓库ID From 进销草稿明细 Where 单据编号=?", ret)), 1);

    // Typed as it reads this time: two more are one too many, the local return counts.
    std::filesystem::remove(f_->folder.file("COM1"));
    const test::RefundSeen second = test::refundAtTill(w_, QString::fromStdString(sale), {{0, "2", {}}}, false);
    EXPECT_EQ(second.left, QStringList{QStringLiteral("1副")});
    EXPECT_EQ(f_->messages->texts(), std::vector<QString>{QStringLiteral("【耳机】最多还能退 1副，本次要退 2副。")});
    EXPECT_TRUE(second.give.isEmpty());
    EXPECT_TRUE(second.number.empty());
    EXPECT_EQ(db::valueAsInt(local("Select Count(*) From 进销草稿 Where 原始单号=?", sale)), 1);
    EXPECT_FALSE(std::filesystem::exists(f_->folder.file("COM1")));
    EXPECT_EQ(printed_.size(), printedAfterSale + 1);

    // The last one still goes back, for what is left of the sale.
    f_->messages->clear();
    const test::RefundSeen last = test::refundAtTill(w_, QString::fromStdString(sale), {{0, "1", {}}}, false);
    EXPECT_TRUE(f_->messages->messages().empty()) << f_->messages->last().toStdString();
    EXPECT_EQ(last.give, QStringLiteral("退给顾客现金￥50.00"));
    EXPECT_EQ(db::valueAsInt(local("Select Count(*) From 进销草稿 Where 原始单号=?", sale)), 2);
}
