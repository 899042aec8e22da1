#pragma once
// The server tables: every table and column the client downloads, writes or reads, the
// server-only columns its filters name, and the gateway's own two tables.
#include <span>
#include <string>

namespace vanta::gateway {

class ServerDb;

struct TableDef {
    const char* name;
    const char* columns; // after the ID column; types TEXT, INTEGER, REAL, DATETIME, BOOLEAN
};

// Every server table the client reaches, and the indexes over them (one statement each, ";"-closed).
std::span<const TableDef> serverTables();
const char* serverIndexes();

// Creates every table (the database must be empty), records the account set name and adds the
// triggers that keep dates as ISO text and yes/no values as 0/1 whatever form a statement used.
void createSchema(ServerDb& db, const std::string& accountSet);
// Adds the normalizing triggers; done after bulk seeding so the seed runs at full speed.
void createTriggers(ServerDb& db);

} // namespace vanta::gateway
