/*
 * Turns a scanned code into a document line. scanCode looks the code up as a barcode in the
 * store's goods list and, failing that, as a known serial whose goods are then looked up by ID. It
 * picks a row with chooseGoodsRow, raises an existing line or fills a blank slot, and on a serial
 * scan adds the serial under that goods. The local connection is used only for the lookups and is
 * closed before any dataset is edited. Helpers for member cards, blank slots, serial filtering and
 * line deletion work on the same line and serial datasets.
 */
#include "documents/scanning.h"

#include "documents/goodsstock.h"
#include "localdb/connection.h"

namespace vanta::documents {

// Takes the earliest row by rowid when several customers share a card; a Null ID becomes 0 and a
// Null name becomes empty text.
std::optional<CardCustomer> findMemberCard(db::Connection& conn, const std::string& card)
{
    db::Statement st(conn, "Select ID,名称 From 客户信息 Where 会员卡号=? Order By rowid Limit 1");
    st.bind(1, card);
    if (!st.step())
        return std::nullopt;
    CardCustomer c;
    c.id = st.isNull(0) ? 0 : st.integer(0);
    c.name = st.isNull(1) ? std::string() : st.text(1);
    return c;
}

// Runs up to three passes: stock above zero, then listed, then any row. Each pass tries the own
// warehouse before all candidates, and 0 means no candidate. Example: A (warehouse 3, stock 0) and
// B (warehouse 5, stock 2) with own warehouse 3 give B in the first pass. An own warehouse of 0
// skips the preference.
int chooseGoodsRow(const std::vector<GoodsCandidate>& candidates, std::int64_t ownWarehouseId)
{
    auto pick = [&](auto&& take) -> int {
        for (const auto& c : candidates)
            if (c.warehouseId == ownWarehouseId && ownWarehouseId != 0 && take(c))
                return c.row;
        for (const auto& c : candidates)
            if (take(c))
                return c.row;
        return 0;
    };
    // Dataset rows start at 1, so the if-initialiser treats a returned 0 as no match.
    if (int row = pick([](const GoodsCandidate& c) { return c.stock > 0; }))
        return row;
    if (int row = pick([](const GoodsCandidate& c) { return c.listed; }))
        return row;
    return pick([](const GoodsCandidate&) { return true; });
}

int findGoodsRow(db::Dataset& rows, db::Connection& conn, std::int64_t storeId, std::int64_t ownWarehouseId,
                 const std::string& field, const db::Value& value)
{
    lists::openGoodsRows(rows, conn, storeId, field, value);
    if (rows.isEmpty())
        return 0;
    // A barcode shared by several goods: the first article's warehouses, as the list shows them.
    const db::Value id = rows.row(1).value("ID");
    // Only rows with the first row's goods ID are candidates. A row counts as listed when its
    // stock quantity is not Null, and a Null warehouse counts as 0.
    std::vector<GoodsCandidate> candidates;
    for (int row = 1; row <= rows.recordCount(); ++row) {
        const db::RowView r = rows.row(row);
        if (r.value("ID") != id)
            continue;
        candidates.push_back({row, r.isNull("仓库ID") ? 0 : r.asInt("仓库ID"), !r.isNull("库存数量"),
                              r.isNull("库存数量") ? 0 : r.asDouble("库存数量")});
    }
    return chooseGoodsRow(candidates, ownWarehouseId);
}

std::optional<std::int64_t> serialGoodsId(db::Connection& conn, const std::string& serial)
{
    // No row or a Null goods ID gives nullopt.
    db::Value v = conn.scalar("Select 商品ID From 业务序列号 Where 序列号=?", {serial});
    if (db::isNull(v))
        return std::nullopt;
    return db::valueAsInt(v);
}

void moveToBlankSlot(db::Dataset& lines)
{
    lines.moveBy(0);
    const int spid = lines.requireField("SPID");
    const int count = lines.recordCount();
    auto blank = [&](int row) { return db::isNull(lines.row(row).value(spid)); };
    // Searches for a row with a Null SPID from the current row to the end, then from row 1, and
    // appends a row only when no blank slot remains.
    for (int row = lines.recNo() > 0 ? lines.recNo() : 1; row <= count; ++row)
        if (blank(row)) {
            lines.moveTo(row);
            return;
        }
    for (int row = 1; row <= count; ++row)
        if (blank(row)) {
            lines.moveTo(row);
            return;
        }
    lines.append();
}

void filterSerials(db::Dataset& serials, std::int64_t goodsId)
{
    serials.setFilter(serials.equals("商品ID", goodsId));
}

bool addSerialRow(db::Dataset& serials, const db::Dataset& lines, std::int64_t branchId,
                  const std::string& number, const std::string& serial)
{
    const db::RowView line = lines.current();
    const std::int64_t goodsId = line.asInt("SPID");
    // The filter limits the duplicate check to this goods' serials: the same serial already there
    // returns false and adds nothing.
    filterSerials(serials, goodsId);
    if (serials.findRow({{"序列号", serial}}) > 0)
        return false;
    serials.append();
    serials.field("序列号").setString(serial);
    serials.field("分店ID").setInt(branchId);
    serials.field("仓库ID").setValue(line.value("CKID"));
    serials.field("仓库名称").setValue(line.value("CKMC"));
    serials.field("商品ID").setInt(goodsId);
    serials.field("商品名称").setValue(line.value("SPMC"));
    serials.field("成本").setValue(line.value("CB"));
    // The line's CKID is stored as text, and a Null warehouse gives empty text.
    serials.field("目的仓库ID").setString(line.isNull("CKID") ? std::string() : std::to_string(line.asInt("CKID")));
    serials.field("单价").setValue(line.value("DJ"));
    serials.field("单据编号").setString(number);
    serials.post();
    return true;
}

void confirmSerials(db::Dataset& lines, const db::Dataset& serials)
{
    lines.edit();
    // The quantity becomes the serial dataset's record count, which under a goods filter is the
    // number of that goods' serials.
    lines.field("SL").setDouble(serials.recordCount());
    lines.post();
}

bool deleteLine(db::Dataset& lines, db::Dataset& serials, std::string& deletedLines)
{
    lines.moveBy(0);
    // A document with one line or none keeps it; false tells the caller that nothing was deleted.
    if (lines.recordCount() <= 1)
        return false;
    const db::RowView line = lines.current();
    // Rows appended past the template slots carry ID 0: they were never stored.
    if (!line.isNull("ID") && line.asInt("ID") > 0)
        deletedLines += "," + std::to_string(line.asInt("ID"));
    // Serials are removed only when the line's ZT is set and it holds goods, repeatedly taking the
    // first filtered row until none is left.
    if (line.asBool("ZT") && !line.isNull("SPID")) {
        filterSerials(serials, line.asInt("SPID"));
        while (!serials.isEmpty()) {
            serials.first();
            serials.remove();
        }
    }
    const int row = lines.recNo();
    lines.remove();
    // The cursor moves back to the row before the deleted one, unless the deleted row was the
    // first.
    if (row > 1)
        lines.moveTo(row - 1);
    return true;
}

namespace {

void addLine(ScanContext& ctx, const db::Dataset& goodsRows, int goodsRow)
{
    // A line that already holds the goods is raised in place; only a new line needs a slot.
    const db::RowView goods = goodsRows.row(goodsRow);
    // A goods row with warehouse 0 falls back to the line's default warehouse before the search
    // for a matching line.
    std::int64_t warehouse = goods.asInt("仓库ID");
    if (warehouse == 0)
        warehouse = ctx.line.defaultWarehouseId;
    ctx.lines.moveBy(0);
    if (ctx.lines.findRow({{"CKID", warehouse}, {"SPID", goods.asInt("ID")}}) == 0)
        moveToBlankSlot(ctx.lines);
    try {
        lists::AddGoodsLine(ctx.lines, goods, ctx.line);
    } catch (...) {
        ctx.lines.cancel();
        throw;
    }
    ctx.lines.post();
}

} // namespace

bool isKnownCode(db::Connection& conn, std::int64_t storeId, const std::string& code)
{
    db::Dataset rows;
    // Own warehouse 0 skips the warehouse preference, and the result rows go into a dataset that
    // is thrown away.
    return findGoodsRow(rows, conn, storeId, 0, "条形码", code) > 0 || serialGoodsId(conn, code).has_value();
}

ScanResult scanCode(ScanContext& ctx, const std::string& code)
{
    ScanResult result;
    // The window's own warehouse: the one chosen in the goods picker, else the configured one.
    const std::int64_t own = ctx.chosenWarehouseId != 0 ? ctx.chosenWarehouseId : ctx.line.defaultWarehouseId;
    db::Dataset goods;
    int row = 0;
    std::optional<std::int64_t> goodsId;
    {
        db::Connection conn = ctx.openLocal();
        row = findGoodsRow(goods, conn, ctx.branchId, own, "条形码", code);
        if (row == 0) {
            goodsId = serialGoodsId(conn, code);
            // The default result is returned unchanged for a code that is neither a barcode nor a
            // serial.
            if (!goodsId)
                return result; // Unknown
            row = findGoodsRow(goods, conn, ctx.branchId, own, "ID", *goodsId);
        }
    }
    // Here the code was a serial whose goods have no row in this store's list.
    if (row == 0) {
        result.outcome = ScanResult::Outcome::NotInStore;
        return result;
    }
    addLine(ctx, goods, row);
    // zeroPrice and openSerialDialog read the line that addLine just posted.
    result.zeroPrice = ctx.lines.current().asDouble("DJ") == 0;
    if (!goodsId) {
        result.outcome = ScanResult::Outcome::Barcode;
        result.openSerialDialog = ctx.lines.current().asBool("ZT");
        return result;
    }
    result.outcome = ScanResult::Outcome::Serial;
    // The serial is added under the scanned line's goods and warehouse; serialAdded is false when
    // it is already listed.
    result.serialAdded = addSerialRow(ctx.serials, ctx.lines, ctx.branchId, ctx.number, code);
    return result;
}

} // namespace vanta::documents
