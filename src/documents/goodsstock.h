#pragma once
// Q_KCSP, the goods picker's list: every goods article once per warehouse of the branch store,
// with the stock there and the store's last prices, and the picker's in-memory filter over it.
#include "localdb/dataset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanta::lists {

// The statement of Q_KCSP; its parameters are the branch store id (FID) and the first and last
// row of 商品信息 to list (a part of the list).
std::string goodsStockStatement();
// The parameters of the parts Q_KCSP is read in at once: big catalogues are split by goods rows,
// into at most mostParts parts (0: one per processor, up to four) of at least goodsPerPart goods
// (below that, one connection reads the list sooner than several would start up).
std::vector<std::vector<db::Value>> goodsStockParts(db::Connection& conn, std::int64_t storeId, int mostParts = 0,
                                                    std::int64_t goodsPerPart = 25000);
// Opens Q_KCSP detached for the branch store (reopen reads the same parts).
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
