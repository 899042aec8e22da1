/*
 * Adds one scanned goods row to a document's lines dataset. AddGoodsLine picks the warehouse,
 * either the goods' own or the context's default, and prices the goods through goodsLinePrice. It
 * then adds one to the quantity of a line with the same warehouse and goods, or fills a new line.
 * A new line priced offline first needs consent through confirmOtherPrice. goodsLinePrice asks the
 * gateway for the customer price while online; on a lost connection it switches the context
 * offline, sets gatewayLost and uses the last sale price, and that flag then decides whether later
 * scans ask for consent.
 */
#include "documents/addgoodsline.h"

#include "base/error.h"
#include "base/number.h"
#include "documents/documentkind.h"
#include "documents/scanning.h"
#include "server/gatewayclient.h"
#include "server/gatewayreply.h"

#include <charconv>

namespace vanta::lists {

std::string customerPriceStatement(std::int64_t storeId, const std::string& customerKey, std::int64_t goodsId)
{
    // The customer key goes into the statement as a number, never as raw text.
    std::int64_t customer = 0;
    const auto* end = customerKey.data() + customerKey.size();
    // from_chars takes a leading minus but no plus sign or spaces: "-1" passes, while "12a" stops
    // at the letter and fails the end check.
    const auto [ptr, ec] = std::from_chars(customerKey.data(), end, customer);
    // An empty key, any stray character, or a value beyond 64 bits is refused.
    if (customerKey.empty() || ec != std::errc() || ptr != end)
        throw Error("客户编号不正确：" + customerKey);
    // For store 3, key "57" and goods 812 this gives Select dbo.F_客户价格(3,57,812,0).
    return "Select dbo.F_客户价格(" + std::to_string(storeId) + "," + std::to_string(customer) + "," +
           std::to_string(goodsId) + ",0)";
}

double readScalarAnswer(const std::string& body)
{
    // The gateway's refusal is a message, not a value: shown whole.
    if (server::reply::isErrorText(body))
        throw Error("读取客户价格失败：" + server::reply::shownText(body));
    const std::string value = server::reply::scalarValue(body);
    double result = 0;
    // An empty or non-numeric value is refused rather than read as a zero price.
    if (value.empty() || !number::parse(value, result))
        throw Error("读取客户价格失败：" + value);
    return result;
}

double goodsLinePrice(const db::RowView& goods, GoodsLineContext& ctx)
{
    // A YW document is priced by the kind of the document currently open.
    const std::string& kind = ctx.kindCode == "YW" ? ctx.currentDocumentKind : ctx.kindCode;
    // Purchase-side documents take the last purchase price, with no gateway call and no fall-back
    // to the retail price.
    if (documents::isPurchaseSide(kind))
        return goods.asDouble("最后进价");
    double price = 0;
    // Starts from the context's state and turns true when the gateway call fails on the
    // connection.
    bool offline = !ctx.online;
    if (ctx.online) {
        // Online without a query callback is refused, not treated as offline.
        if (!ctx.tableQuery)
            throw Error("无法读取客户价格");
        try {
            price = readScalarAnswer(
                ctx.tableQuery(customerPriceStatement(ctx.storeId, ctx.customerKey, goods.asInt("ID"))));
            // A successful answer clears gatewayLost, so later new lines need no consent again.
            ctx.gatewayLost = false;
        } catch (const server::GatewayError& e) {
            // The network is gone: selling goes on offline rather than stopping every scan.
            if (!e.isConnectionFailure() || !ctx.goOffline)
                throw;
            ctx.goOffline();
            ctx.gatewayLost = true;
            offline = true;
        }
    }
    if (offline)
        price = goods.asDouble("最后售价");
    // A zero from either source becomes the retail price; for example, a customer price of 0 gives
    // 零售价.
    return price == 0 ? goods.asDouble("零售价") : price;
}

std::string otherPriceBasis(const db::RowView& goods, const GoodsLineContext& ctx)
{
    const std::string& kind = ctx.kindCode == "YW" ? ctx.currentDocumentKind : ctx.kindCode;
    // No basis, so no prompt, for purchase-side kinds, while the gateway answers, or for a key of
    // "-1" or an empty key.
    if (documents::isPurchaseSide(kind) || !ctx.gatewayLost || ctx.customerKey == "-1" || ctx.customerKey.empty())
        return {};
    // Names the field goodsLinePrice fell back to: 最后售价 unless that is 0.
    return goods.asDouble("最后售价") == 0 ? "零售价" : "最后售价";
}

namespace {

// A stored date as the user sees it: yyyy/mm/dd, with the time only when it is not midnight.
std::string shownDate(std::string text)
{
    // yyyy-mm-dd hh:mm:ss at midnight becomes yyyy/mm/dd; any other time is kept, and text not
    // shaped like a date comes back unchanged.
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        text[4] = '/';
        text[7] = '/';
    }
    if (text.size() == 19 && text.compare(10, 9, " 00:00:00") == 0)
        text.resize(10);
    return text;
}

} // namespace

std::string goodsLineRemark(const db::RowView& goods)
{
    std::string remark;
    const std::string made = goods.asString("生产日期");
    if (!made.empty())
        remark = "生产日期" + shownDate(made);
    // Either part may be absent; each is added only when its field is not empty.
    const std::string shelfLife = goods.asString("保质期");
    if (!shelfLife.empty())
        remark += "  保质期" + shelfLife;
    return remark;
}

void AddGoodsLine(db::Dataset& target, const db::RowView& goods, GoodsLineContext& ctx)
{
    std::int64_t warehouseId = goods.asInt("仓库ID");
    std::string warehouseName = goods.asString("仓库");
    if (warehouseId == 0) {
        warehouseId = ctx.defaultWarehouseId;
        warehouseName = ctx.defaultWarehouseName;
    }
    const std::int64_t goodsId = goods.asInt("ID");
    const double price = goodsLinePrice(goods, ctx);
    // A positive row means a line with this warehouse and goods exists; the same goods in another
    // warehouse gets a new line.
    const int found = target.findRow({{"CKID", warehouseId}, {"SPID", goodsId}});
    // A new line at a price that is not the customer's: the cashier decides, the line says so.
    const std::string basis = found > 0 ? std::string() : otherPriceBasis(goods, ctx);
    // Without a confirm callback the line is added without asking; a refusal throws PriceDeclined
    // before target is edited, though ctx may already have gone offline.
    if (!basis.empty() && ctx.confirmOtherPrice &&
        !ctx.confirmOtherPrice("无法读取客户价格（服务器没有响应，当前是脱机状态）。\n“" + goods.asString("名称") +
                               "”将按" + basis + " " + number::fixed(price, 2) + " 计价，不是该客户的价格。是否添加？"))
        throw PriceDeclined();

    if (const int row = found; row > 0) {
        target.moveTo(row);
        target.edit();
        // A repeated scan adds one to SL and leaves the price already on the line.
        target.field("SL").setDouble(target.field("SL").asDouble() + 1);
    } else {
        // New goods never replace the goods of the line the cursor is on.
        if (!target.isEmpty() && !target.field("SPID").isNull())
            documents::moveToBlankSlot(target);
        target.edit();
        target.field("CKID").setInt(warehouseId);
        target.field("CKMC").setString(warehouseName);
        target.field("SPID").setInt(goodsId);
        target.field("SPBH").setString("");
        target.field("SPMC").setString(goods.asString("名称"));
        target.field("GG").setString(goods.asString("条形码"));
        target.field("XH").setString(goods.asString("规格型号"));
        target.field("DW").setString(goods.asString("单位"));
        target.field("SL").setDouble(1);
        target.field("DJ").setDouble(price);
        // CB takes the last purchase price whatever the document kind.
        target.field("CB").setDouble(goods.asDouble("最后进价"));
        std::string remark = goodsLineRemark(goods);
        if (!basis.empty())
            remark += (remark.empty() ? "" : "  ") + std::string("脱机按") + basis + "计价";
        target.field("BZ").setString(remark);
        target.field("ZT").setBool(goods.asBool("序列号管理"));
    }
    // chosen is set on both paths, and only once the line is written; any throw above leaves it
    // unchanged.
    ctx.chosen = true;
}

} // namespace vanta::lists
