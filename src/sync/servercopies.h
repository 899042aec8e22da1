#pragma once
// The column lists of the server copy tables, shared by the first login and the maintenance
// downloads so that both fill Ledo.db the same way.

namespace vanta::servercopies {

// Column lists of the server copy tables whose downloads name their columns.
namespace columns {
extern const char* const Customers;   // 客户信息, 17 columns
extern const char* const Stores;      // 门店信息, 13 columns (management password and licence Null)
extern const char* const Goods;       // 商品信息, 19 columns
extern const char* const Staff;       // 职员信息, 28 columns (password as the placeholder)
extern const char* const Permissions; // 权限, 5 columns
extern const char* const PermissionCondition; // the nine permission names
extern const char* const Switches;    // 系统信息, the three switches
extern const char* const GoodsStock;  // 商品库存, 6 columns
extern const char* const StoreStock;  // 综合库存, 8 columns
extern const char* const Serials;     // 业务序列号, 4 columns
} // namespace columns

} // namespace vanta::servercopies
