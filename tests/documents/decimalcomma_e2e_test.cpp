// Saving online and uploading drafts under a decimal-comma locale store the same amounts on a
// real vanta-gateway as under C.
#include "documents/saving/documentsave.h"
#include "documents/saving/documentupload.h"
#include "documents/saving/savefixture.h"
#include "documents/saving/savesources.h"
#include "server/gatewayclient.h"
#include "support/decimalcommalocale.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::documents;
using vanta::testing::TempLedoDb;

namespace {

GoodsDocument sale(const std::string& number)
{
    GoodsDocument d;
    d.kind = "SO";
    d.number = number;
    d.branchId = 1;
    auto& h = d.header;
    h.date = "2026-12-15";
    h.settleDate = "2026-12-15";
    h.typeName = "销售单";
    h.salesmanId = 1;
    h.salesmanName = "演示";
    h.customerId = 1;
    h.customerName = "零售客户";
    h.keeperId = 1;
    h.keeperName = "演示";
    h.makerId = 1;
    h.makerName = "演示";
    // The trailing empty GoodsLine is a blank editor row. The expected values hold only two detail
    // rows per sale, so the test requires that it leaves no row on the server.
    d.lines = {vanta::testing::goodsLine(1, "键盘", 12.5, 3.25, 2.75), vanta::testing::goodsLine(2, "鼠标", 0.5, 19.9, 7.1),
               GoodsLine{}};
    h.totalQuantity = 13;
    h.totalAmount = 50.575;
    h.discount = 0.75;
    h.extraCharge = 1.5;
    h.cash = 51.325;
    h.received = 51.325;
    h.increase = 51.325;
    SerialRow s;
    // The serial takes the number's last three bytes, e.g. "C01" for tag "C0" and sale 1, so each
    // saved sale gets its own serial. The number must have at least three bytes or substr throws.
    s.serial = "SN-DE-" + number.substr(number.size() - 3);
    s.branchId = 1;
    s.warehouseId = 1;
    s.warehouseName = "主仓库";
    s.goodsId = 1;
    s.goodsName = "键盘";
    s.cost = 2.75;
    s.price = 3.25;
    d.serials = {s};
    return d;
}

// A receipt of 1234.56 with a blank money line after its one real line. The expected list takes a
// single 金额 value, so the blank line must store nothing.
MoneyDocument receipt(const std::string& number)
{
    MoneyDocument d;
    d.kind = "SK";
    d.number = number;
    d.branchId = 1;
    d.date = "2026-12-15";
    d.typeName = "收款单";
    d.handlerId = 1;
    d.handlerName = "演示";
    d.customerId = 1;
    d.customerName = "零售客户";
    d.totalAmount = 1234.56;
    d.makerId = 1;
    d.makerName = "演示";
    MoneyLine l;
    l.accountId = 1;
    l.accountName = "现金";
    l.amount = 1234.56;
    d.lines = {l, MoneyLine{}};
    return d;
}

class DecimalCommaAgainstGateway : public ::testing::Test {
protected:
    void SetUp() override
    {
        gw.init(true);
        gw.start();
    }

    // Runs the query with the document number as its only parameter and flattens every column of
    // every row, in row order, into doubles.
    std::vector<double> serverNumbers(const std::string& sql, const std::string& number)
    {
        std::vector<double> out;
        for (const auto& row : test::ServerDb(gw).rows(sql, {number}))
            for (const auto& v : row)
                out.push_back(db::valueAsDouble(v));
        return out;
    }

    // Every amount the server holds for a goods document.
    std::vector<double> goodsAmounts(const std::string& number)
    {
        // Eight header columns. The last, 应付, is 0 for a sale.
        auto v = serverNumbers("Select 合计数量,合计金额,优惠金额,附加费用,现金,实收金额,应收,应付 From 进销单据 "
                               "Where 单据编号=?",
                               number);
        // The detail rows are ordered by goods ID, so the two lines always come back in the order
        // the expected list assumes.
        for (const char* sql : {"Select 数量,单价,成本,应收金额 From 进销单据明细 Where 单据编号=? Order By 商品ID",
                                "Select 成本,单价 From 序列号 Where 单据编号=?"})
            for (double x : serverNumbers(sql, number))
                v.push_back(x);
        return v;
    }

    // One online sale, one offline sale and one offline receipt uploaded later; the amounts the
    // server then holds, in a fixed order.
    std::vector<double> saveAndUpload(const std::string& tag)
    {
        // A fresh local database for each call, so the two runs share only the gateway.
        TempLedoDb local;
        server::PlainSessionLink session;
        server::GatewayClient client;
        session.setAddress(gw.gatewayUrl());
        session.setSessionParameters(gw.login("demo", "demo123"));

        DocumentSave save(local.opener(), gatewayLink(client, session), {});
        auto online = save.saveGoods(sale("SO-261215-本地-" + tag + "1"));
        EXPECT_TRUE(online.uploaded) << online.serverReply << online.requestError;

        // Clearing the session parameters makes the next save and the receipt work offline. The
        // receipt's result is not checked here; the upload count below covers it.
        session.setSessionParameters("");
        DocumentSave offline(local.opener(), gatewayLink(client, session), {});
        EXPECT_TRUE(offline.saveGoods(sale("SO-261215-本地-" + tag + "2")).savedLocally);
        offline.saveMoney(receipt("SK-261215-本地-" + tag + "3"));

        session.setSessionParameters(gw.login("demo", "demo123"));
        auto up = DocumentUpload(local.opener(), gatewayLink(client, session)).run();
        // Exactly one goods and one money document should be uploaded. The online sale is already
        // on the server and is not sent again.
        EXPECT_EQ(up.goods, 1) << up.report;
        EXPECT_EQ(up.money, 1) << up.report;
        // Uploaded drafts carry 服务器=0 and their server number. The online sale has 服务器=0 too, so
        // it is excluded by its number. std::get throws if the scalar is not a string, for
        // instance when no row matches.
        const auto uploadedSale = std::get<std::string>(
            local.scalar("Select 单据编号 From 进销草稿 Where 服务器=0 and 单据编号<>?", {online.number}));
        const auto uploadedReceipt = std::get<std::string>(local.scalar("Select 单据编号 From 收付草稿 Where 服务器=0"));

        std::vector<double> all = goodsAmounts(online.number);
        for (double x : goodsAmounts(uploadedSale))
            all.push_back(x);
        for (double x : serverNumbers("Select 收款金额 From 收付款单 Where 单据编号=?", uploadedReceipt))
            all.push_back(x);
        for (double x : serverNumbers("Select 金额 From 收付款单明细 Where 单据编号=?", uploadedReceipt))
            all.push_back(x);
        return all;
    }

    vanta::test::GatewayProcess gw;
};

} // namespace

TEST_F(DecimalCommaAgainstGateway, OnlineSaveAndUploadStoreTheSameAmountsAsUnderC)
{
    // 18 values per sale: 8 header columns, 4 per detail line and 2 for the serial. Two sales and
    // the receipt's two amounts make 38.
    const std::vector<double> oneSale = {13, 50.575, 0.75, 1.5, 51.325, 51.325, 51.325, 0,
                                         12.5, 3.25, 2.75, 40.625, 0.5, 19.9, 7.1, 9.95, 2.75, 3.25};
    std::vector<double> expected = oneSale;
    expected.insert(expected.end(), oneSale.begin(), oneSale.end());
    expected.push_back(1234.56);
    expected.push_back(1234.56);

    // The C run is checked value by value against the worked amounts. The decimal-comma run is
    // then compared exactly against the C run's own results.
    const auto inC = saveAndUpload("C0");
    ASSERT_EQ(inC.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(inC[i], expected[i]) << "value " << i;

    vanta::test::DecimalCommaLocale comma;
    VANTA_REQUIRE_DECIMAL_COMMA(comma);
    // Tag "D0" gives this run other numbers and serials than the "C0" run on the same gateway.
    EXPECT_EQ(saveAndUpload("D0"), inC);
}
