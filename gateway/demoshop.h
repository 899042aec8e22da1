#pragma once
// Seeds a demo shop: a head office and two branch stores with warehouses, staff with roles and
// passwords, permissions, goods, customers, accounts, stock, serial numbers and recent documents.
namespace vanta::gateway {

class Database;

struct DemoCounts {
    long long goods = 0, customers = 0, stockRows = 0, documents = 0;
};

// Call inside a transaction. scale 1 is the small shop; scale N multiplies goods, customers, stock and documents.
DemoCounts seedDemoShop(Database& db, int scale);

} // namespace vanta::gateway
