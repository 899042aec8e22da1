/*
 * Builds and opens the goods picker's list, which is every goods article crossed with every
 * warehouse of one branch store. The list is then filtered in memory by warehouse, by stock above
 * 0 and by a literal text search in one of six fields.
 */
#include "lists/goodsstock.h"

#include "base/error.h"

namespace vanta::lists {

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
           "Where B.分店ID=?";
}

void openGoodsStock(db::Dataset& ds, db::Connection& conn, std::int64_t storeId)
{
    ds.open(conn, goodsStockStatement(), {storeId});
}

void applyGoodsFilter(db::Dataset& ds, const GoodsFilter& filter)
{
    // The index is checked before kGoodsSearchFields is read, so a bad chooser value throws
    // instead of reading past the array.
    if (filter.searchField < 0 || filter.searchField >= 6)
        throw Error("查找范围不正确");
    const bool byWarehouse = filter.warehouseId != 0;
    const bool bySearch = !filter.searchText.empty();
    // With no condition at all the filter is cleared rather than set to one that passes every row.
    if (!byWarehouse && !bySearch && !filter.stockOnly) {
        ds.clearFilter();
        return;
    }
    db::Dataset::Predicate search;
    if (bySearch)
        search = ds.containsText(kGoodsSearchFields[filter.searchField], filter.searchText);
    const int warehouse = ds.requireField("仓库ID");
    const int stock = ds.requireField("库存数量");
    // Copied into locals so the lambda captures plain values and not the filter, which the caller
    // may discard before the rows are tested.
    const std::int64_t warehouseId = filter.warehouseId;
    const bool stockOnly = filter.stockOnly;
    ds.setFilter([=](const db::RowView& row) {
        if (byWarehouse && db::valueAsInt(row.value(warehouse)) != warehouseId)
            return false;
        // A row fails unless its stock reads as a number above 0.
        if (stockOnly && !(db::valueAsDouble(row.value(stock)) > 0))
            return false;
        return !search || search(row);
    });
}

} // namespace vanta::lists
