// Saving and uploading against a real vanta-gateway: what lands in the server database.
#include "documents/saving/documentsave.h"
#include "documents/saving/documentupload.h"
#include "documents/saving/savefixture.h"
#include "documents/saving/savesources.h"
#include "server/gatewayclient.h"
#include "support/gatewayprocess.h"
#include "support/serverdb.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::documents;
using vanta::testing::TempLedoDb;

namespace {

// Passes the price as both of goodsLine's last two arguments.
GoodsLine line(std::int64_t goodsId, const std::string& name, double qty, double price)
{
    return vanta::testing::goodsLine(goodsId, name, qty, price, price);
}

// A purchase of 2 × 50 + 1 × 20 = 120 over 3 pieces, followed by one blank slot, with two serials
// for goods 1. The supplier name carries a quote, an ampersand and a plus so the server row shows
// them arriving unchanged.
GoodsDocument purchase(const std::string& number)
{
    GoodsDocument d;
    d.kind = "IO";
    d.number = number;
    d.branchId = 1;
    auto& h = d.header;
    h.date = "2026-12-15";
    h.settleDate = "2026-12-22";
    h.typeName = "进货单";
    h.salesmanId = 1;
    h.salesmanName = "演示";
    h.customerId = 1;
    h.customerName = "供应商 O'Brien & Co+";
    h.keeperId = 1;
    h.keeperName = "演示";
    h.makerId = 1;
    h.makerName = "演示";
    d.lines = {line(1, "键盘", 2, 50), line(2, "鼠标", 1, 20), GoodsLine{}};
    h.totalQuantity = 3;
    h.totalAmount = 120;
    h.increase = 120; // 增应付
    h.decrease = 0;
    SerialRow a, b;
    a.serial = "KB-0001";
    b.serial = "KB-0002";
    for (auto* s : {&a, &b}) {
        s->branchId = 1;
        s->warehouseId = 1;
        s->warehouseName = "主仓库";
        s->goodsId = 1;
        s->goodsName = "键盘";
        s->cost = 50;
        s->price = 50;
    }
    d.serials = {a, b};
    return d;
}

// Each test starts its own gateway, logs in as the demo user and points the session at it. A login
// reply starting with "error" fails the setup.
class SaveAgainstGateway : public ::testing::Test {
protected:
    void SetUp() override
    {
        gw.init(true);
        gw.start();
        const std::string sid = gw.login("demo", "demo123");
        ASSERT_NE(sid.rfind("error", 0), 0u) << sid;
        session.setAddress(gw.gatewayUrl());
        session.setSessionParameters(sid);
    }
    // Reads one integer value from the gateway's server database.
    std::int64_t serverCount(const std::string& sql, const std::vector<db::Value>& params)
    {
        return std::get<std::int64_t>(vanta::test::ServerDb(gw).scalar(sql, params));
    }

    vanta::test::GatewayProcess gw;
    server::PlainSessionLink session;
    server::GatewayClient client;
    TempLedoDb local;
    std::vector<std::string> warnings;
};

} // namespace

// The purchase's increase of 120 lands in the server's 应付 with 0 in 应收. The blank slot sends no
// detail row, so two lines and two serials arrive under the server-issued number, which drops the
// local 本地 part.
TEST_F(SaveAgainstGateway, OnlinePurchaseLandsWithTheIncreaseInPayable)
{
    DocumentSave save(local.opener(), gatewayLink(client, session),
                      [this](const std::string& t) { warnings.push_back(t); });
    auto r = save.saveGoods(purchase("IO-261215-本地-001"));
    ASSERT_TRUE(r.uploaded) << r.serverReply << r.requestError;
    EXPECT_EQ(r.number.rfind("IO", 0), 0u);
    EXPECT_EQ(r.number.find("本地"), std::string::npos);

    const auto rows =
        vanta::test::ServerDb(gw).rows("Select 应付, 应收, 客户名称, 单据日期 From 进销单据 Where 单据编号=?", {r.number});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(db::valueAsDouble(rows[0][0]), 120);
    EXPECT_DOUBLE_EQ(db::valueAsDouble(rows[0][1]), 0);
    EXPECT_EQ(std::get<std::string>(rows[0][2]), "供应商 O'Brien & Co+");
    EXPECT_EQ(serverCount("Select Count(*) From 进销单据明细 Where 单据编号=?", {r.number}), 2);
    EXPECT_EQ(serverCount("Select Count(*) From 序列号 Where 单据编号=?", {r.number}), 2);

    // Locally: increase in 应收, marked uploaded, serials under the server number.
    EXPECT_DOUBLE_EQ(std::get<double>(local.scalar("Select 应收 From 进销草稿 Where 单据编号=?", {r.number})), 120);
    // count returns the selected value here, so this checks that the 服务器 mark is 0, the uploaded
    // mark.
    EXPECT_EQ(local.count("Select 服务器 From 进销草稿 Where 单据编号=?", {r.number}), 0);
    EXPECT_EQ(local.count("Select Count(*) From 序列号草稿 Where 单据编号=?", {r.number}), 2);
    EXPECT_TRUE(warnings.empty());
}

// An empty session id makes the first save local only. After a fresh login, DocumentUpload sends
// the one goods draft and leaves it marked 服务器=0 under its server number, with the 120 in 应付.
TEST_F(SaveAgainstGateway, OfflineDraftsUploadLaterAndAFailedGatewayMeansOfflineWork)
{
    session.setSessionParameters("");
    DocumentSave offline(local.opener(), gatewayLink(client, session), {});
    auto saved = offline.saveGoods(purchase("IO-261215-本地-002"));
    EXPECT_TRUE(saved.savedLocally);

    session.setSessionParameters(gw.login("demo", "demo123"));
    auto up = DocumentUpload(local.opener(), gatewayLink(client, session)).run();
    EXPECT_EQ(up.goods, 1);
    auto number = std::get<std::string>(local.scalar("Select 单据编号 From 进销草稿 Where 服务器=0"));
    EXPECT_EQ(serverCount("Select Count(*) From 进销单据 Where 单据编号=? And 应付=120 And 应收=0", {number}), 1);
    EXPECT_EQ(serverCount("Select Count(*) From 序列号 Where 单据编号=?", {number}), 2);
    EXPECT_EQ(serverCount("Select Count(*) From 进销单据明细 Where 单据编号=?", {number}), 2);

    // The gateway goes away: the next save falls back to offline work and keeps its local number.
    gw.stop();
    std::vector<std::string> seen;
    DocumentSave save(local.opener(), gatewayLink(client, session),
                      [&](const std::string& t) { seen.push_back(t); });
    auto r = save.saveGoods(purchase("IO-261215-本地-003"));
    EXPECT_TRUE(r.wentOffline);
    EXPECT_EQ(r.number, "IO-261215-本地-003");
    // The failed save also takes the session offline and reports the notice exactly once.
    EXPECT_FALSE(session.gatewayTarget().online());
    EXPECT_EQ(seen, std::vector<std::string>{kOfflineNotice});
}
