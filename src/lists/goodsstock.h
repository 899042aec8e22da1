#pragma once
// Q_KCSP, the goods picker's list: every goods article once per warehouse of the branch store,
// with the stock there and the store's last prices, and the picker's in-memory filter over it.
#include "localdb/dataset.h"

#include <cstdint>
#include <string>

namespace vanta::lists {

// The statement of Q_KCSP; its one parameter is the branch store id (FID).
std::string goodsStockStatement();
// Opens Q_KCSP detached for the branch store.
void openGoodsStock(db::Dataset& ds, db::Connection& conn, std::int64_t storeId);

// The six search fields of the picker's chooser CB_Find, by index.
inline constexpr const char* kGoodsSearchFields[6] = {"拼音首码", "名称", "条形码", "规格型号", "产地", "助记码"};

struct GoodsFilter {
    std::int64_t warehouseId = 0; // 0: every warehouse of the store
    int searchField = 0;          // index into kGoodsSearchFields
    std::string searchText;       // matched literally anywhere in the field
    bool stockOnly = true;        // only rows with 库存数量 above 0
};

// Sets the filter on Q_KCSP (or clears it when nothing narrows the rows).
void applyGoodsFilter(db::Dataset& ds, const GoodsFilter& filter);

} // namespace vanta::lists
