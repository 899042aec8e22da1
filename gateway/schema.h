#pragma once
// The server tables: every table and column the client downloads, writes or reads, the
// server-only columns its filters name, and the gateway's own two tables.
#include <string>

namespace vanta::gateway {

class ServerDb;

// Creates every table (the database must be empty), records the account set name and adds the
// triggers that keep dates as ISO text and yes/no values as 0/1 whatever form a statement used.
void createSchema(ServerDb& db, const std::string& accountSet);
// Adds the normalizing triggers; done after bulk seeding so the seed runs at full speed.
void createTriggers(ServerDb& db);

} // namespace vanta::gateway
