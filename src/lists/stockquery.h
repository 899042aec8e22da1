#pragma once
// Q_KC, the stock query's list: every goods article per warehouse with its stock, the active
// locks and the quantity that can still be sold; its in-memory filter and the cost permission.
#include "localdb/dataset.h"

#include <string>

namespace vanta::lists {

// Every goods article once per stock row (once with empty stock columns when it has none).
// 锁定数量 is the sum of the active locks (解锁标记 not 1) of that warehouse and goods, so
// several locks never repeat a stock row; 可销数量 is 库存数量 minus it.
std::string stockQueryStatement();
// Opens Q_KC detached (read in parts at once on big catalogues, as the goods picker's list).
void openStockQuery(db::Dataset& ds, db::Connection& conn);

// The stock chooser CB_Type, by index.
enum class StockChoice { All = 0, InStock = 1, ZeroOnly = 2 };
inline constexpr const char* kStockChoices[3] = {"全部显示", "不显示零库存", "只显示零库存"};

struct StockFilter {
    std::string store;    // 分店名称
    std::string warehouse; // 仓库名称
    std::string category; // 分类名称
    std::string goods;    // 商品名称
    std::string mnemonic; // 助记码
    std::string barcode;  // 条形码
    StockChoice choice = StockChoice::InStock;
};

// Sets the filter (each text taken literally anywhere in its column), or clears it when nothing
// narrows the rows.
void applyStockFilter(db::Dataset& ds, const StockFilter& filter);

// Whether the permissions (Q_QX: 名称, 显示) let the user see costs: a "查看成本" row whose 显示 is set.
bool costVisible(const db::Dataset& permissions);

} // namespace vanta::lists
