#pragma once
// The session's datasets the document windows and the pickers share: the line and serial
// datasets of every kind, the customers Q_KH and the goods with stock Q_KCSP, all detached, and
// the default customer's name.
#include "documents/linedatasets.h"
#include "localdb/dataset.h"

#include <cstdint>
#include <string>

namespace vanta::documents {

inline constexpr const char* kCustomerListSql = "Select ID,客户分类ID,拼音首码,名称,助记码,会员卡号 From 客户信息";

struct EditorData {
    LineDatasets lines;
    db::Dataset Q_KH;   // customers: ID, 客户分类ID, 拼音首码, 名称, 助记码, 会员卡号
    db::Dataset Q_KCSP; // goods per warehouse of the store, with stock and last prices
    std::string defaultCustomerName;

    // Opens everything detached (Q_KCSP for the branch store, with exact-lookup indexes on
    // 条形码 and ID for scans) and looks up the default customer's name.
    void open(db::Connection& conn, std::int64_t storeId, const std::string& defaultCustomerId);
    // The 名称 of a customer id in Q_KH, or empty text.
    std::string customerName(const std::string& customerId) const;
    void close();
};

} // namespace vanta::documents
