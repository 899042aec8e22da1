/*
 * Adapts the running client's data to the save code. It copies dataset rows into GoodsLine,
 * MoneyLine and SerialRow values, with Null fields read through the opt helpers as empty
 * optionals. It also binds a ServerLink's callbacks to the gateway client and session, and makes a
 * LocalOpener for the program folder's database.
 */
#include "documents/saving/savesources.h"

#include "localdb/localdatabase.h"

namespace vanta::documents {

namespace {

// A Null field gives nullopt; any other value is converted by the row's asInt, asDouble or
// asString.
std::optional<std::int64_t> optInt(const db::RowView& r, std::string_view name)
{
    if (r.isNull(name))
        return std::nullopt;
    return r.asInt(name);
}

std::optional<double> optDouble(const db::RowView& r, std::string_view name)
{
    if (r.isNull(name))
        return std::nullopt;
    return r.asDouble(name);
}

std::optional<std::string> optText(const db::RowView& r, std::string_view name)
{
    if (r.isNull(name))
        return std::nullopt;
    return r.asString(name);
}

} // namespace

std::vector<GoodsLine> goodsLinesOf(const db::Dataset& lines)
{
    std::vector<GoodsLine> out;
    // Dataset rows are numbered from 1 to recordCount, and blank slots are copied too.
    for (int n = 1; n <= lines.recordCount(); ++n) {
        const auto r = lines.row(n);
        GoodsLine l;
        // ID and the text fields are read without a Null check; only the ids and numeric fields
        // may be absent.
        l.id = r.asInt("ID");
        l.warehouseId = optInt(r, "CKID");
        l.warehouseName = r.asString("CKMC");
        l.goodsId = optInt(r, "SPID");
        l.goodsName = r.asString("SPMC");
        l.quantity = optDouble(r, "SL");
        l.unit = r.asString("DW");
        l.price = optDouble(r, "DJ");
        l.cost = optDouble(r, "CB");
        l.amount = optDouble(r, "JE");
        l.remark = r.asString("BZ");
        l.warranty = r.asString("BX");
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<MoneyLine> moneyLinesOf(const db::Dataset& lines)
{
    std::vector<MoneyLine> out;
    for (int n = 1; n <= lines.recordCount(); ++n) {
        const auto r = lines.row(n);
        MoneyLine l;
        l.id = r.asInt("ID");
        l.accountId = optInt(r, "ZHID");
        l.accountName = r.asString("ZHMC");
        l.amount = optDouble(r, "JE");
        l.remark = r.asString("BZ");
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<SerialRow> serialRowsOf(db::Dataset& serials)
{
    // Removing the filter first makes the copy hold the serials of every line, not only the
    // current line's; this changes the dataset, so it is taken non-const.
    serials.clearFilter();
    std::vector<SerialRow> out;
    for (int n = 1; n <= serials.recordCount(); ++n) {
        const auto r = serials.row(n);
        SerialRow s;
        s.serial = r.asString("序列号");
        s.branchId = optInt(r, "分店ID");
        s.warehouseId = optInt(r, "仓库ID");
        s.warehouseName = optText(r, "仓库名称");
        s.goodsId = optInt(r, "商品ID");
        s.goodsName = optText(r, "商品名称");
        s.cost = optDouble(r, "成本");
        s.targetWarehouseId = optInt(r, "目的仓库ID");
        s.price = optDouble(r, "单价");
        out.push_back(std::move(s));
    }
    return out;
}

ServerLink gatewayLink(server::GatewayClient& client, server::SessionLink& session)
{
    ServerLink link;
    // Every callback captures client and session by reference, so the link must not outlive them.
    // The gateway target is fetched on each call, so a target changed during the session takes
    // effect at once.
    link.online = [&session] { return session.gatewayTarget().online(); };
    link.newNumber = [&client, &session](const std::string& kind) {
        return client.newNumber(session.gatewayTarget(), kind);
    };
    link.transaction = [&client, &session](const std::string& statements) {
        return client.transaction(session.gatewayTarget(), statements);
    };
    link.tableQuery = [&client, &session](const std::string& select) {
        return client.lookup(session.gatewayTarget(), select);
    };
    link.goOffline = [&session] { session.goOffline(); };
    return link;
}

LocalOpener ledoOpener(std::string programFolder, std::string key)
{
    // Folder and key are moved into the closure; each call opens a fresh connection.
    return [folder = std::move(programFolder), key = std::move(key)] {
        return db::openLocalDatabase(folder, key);
    };
}

} // namespace vanta::documents
