/*
 * Builds, opens and filters the goods picker's list. goodsStockStatement pairs every goods row
 * with every warehouse of the branch store and left-joins that warehouse's stock and the store's
 * last prices. goodsStockParts cuts the goods table into rowid ranges, each one parameter set of
 * that statement, and openGoodsStock passes both to the dataset to read. applyGoodsFilter then
 * narrows the opened rows by warehouse, stock and text in memory, with no new query.
 */
#include "documents/goodsstock.h"

#include "base/error.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace vanta::lists {

// Because of the cross join, an article with no stock row in a warehouse still appears, with a
// null 库存数量. D joins on C's columns, so its prices are null as well. 规格型号 is empty unless both 系列
// and 型号 are set.
std::string goodsStockStatement()
{
    // Goods outermost, so one article's warehouses stand together; stock and store figures
    // come by the (商品ID, 仓库ID) and (商品ID, 分店ID) indexes.
    return "Select A.ID,A.拼音首码,A.名称,A.助记码,A.条形码,A.零售价,"
           "Case When ifnull(A.系列,'')='' Or ifnull(A.型号,'')='' Then '' Else A.系列||A.型号 End As 规格型号,"
           "A.产地,A.单位,A.配置,A.序列号管理,A.生产日期,A.保质期,B.ID As 仓库ID,B.名称 As 仓库,"
           "C.库存数量,D.最后进价,D.最后售价 "
           "From 商品信息 A Cross Join 仓库 B "
           "Left Join 商品库存 C On C.商品ID=A.ID And C.仓库ID=B.ID "
           "Left Join 综合库存 D On D.商品ID=C.商品ID And D.分店ID=C.分店ID "
           "Where B.分店ID=? And A.rowid>=? And A.rowid<=?";
}

std::vector<std::vector<db::Value>> goodsStockParts(db::Connection& conn, std::int64_t storeId, int mostParts,
                                                    std::int64_t goodsPerPart)
{
    // The goods table is cut into row ranges of about the same size, one per processor; the
    // first and last ranges stay open, so a reopen after new goods arrive still lists them all.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    db::Statement range(conn, "Select min(rowid), max(rowid) From 商品信息");
    range.step();
    int parts = 1;
    std::int64_t first = 0, span = 0;
    // An empty goods table leaves one part covering every rowid.
    if (!range.isNull(0)) {
        first = range.integer(0);
        span = range.integer(1) - first + 1;
        if (mostParts <= 0)
            mostParts = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
        // Rowids 1 to 60000 with goodsPerPart 25000 and four processors: span 60000, 60000/25000 =
        // 2 parts. std::max guards against a goodsPerPart of 0.
        parts = static_cast<int>(std::clamp<std::int64_t>(span / std::max<std::int64_t>(goodsPerPart, 1), 1, mostParts));
    }
    std::vector<std::vector<db::Value>> out;
    std::int64_t from = lowest;
    for (int i = 0; i < parts; ++i) {
        // Continuing that example, part 0 ends at 1 + 60000*1/2 - 1 = 30000. Part 1 runs from
        // 30001 up to the highest int64.
        const std::int64_t to = i + 1 == parts ? highest : first + span * (i + 1) / parts - 1;
        out.push_back({storeId, from, to});
        from = to + 1;
    }
    return out;
}

void openGoodsStock(db::Dataset& ds, db::Connection& conn, std::int64_t storeId)
{
    ds.openParts(conn, goodsStockStatement(), goodsStockParts(conn, storeId));
}

void applyGoodsFilter(db::Dataset& ds, const GoodsFilter& filter)
{
    // searchField indexes the six-entry kGoodsSearchFields.
    if (filter.searchField < 0 || filter.searchField >= 6)
        throw Error("查找范围不正确");
    const bool byWarehouse = filter.warehouseId != 0;
    const bool bySearch = !filter.searchText.empty();
    if (!byWarehouse && !bySearch && !filter.stockOnly) {
        ds.clearFilter();
        return;
    }
    db::Dataset::Predicate search;
    // The text predicate is built once from the chosen field's name.
    if (bySearch)
        search = ds.containsText(kGoodsSearchFields[filter.searchField], filter.searchText);
    const int warehouse = ds.requireField("仓库ID");
    const int stock = ds.requireField("库存数量");
    const std::int64_t warehouseId = filter.warehouseId;
    const bool stockOnly = filter.stockOnly;
    // [=] copies the field indexes, the id, the flags and the predicate, so the filter does not
    // depend on `filter` after this call.
    ds.setFilter([=](const db::RowView& row) {
        if (byWarehouse && row.integer(warehouse) != warehouseId)
            return false;
        // A row is dropped unless its stock number compares above 0.
        if (stockOnly && !(row.number(stock) > 0))
            return false;
        return !search || search(row);
    });
}

} // namespace vanta::lists
