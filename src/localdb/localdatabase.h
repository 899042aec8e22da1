#pragma once
// Ledo.db, the encrypted local database of a program folder: opening it, writing a blank one from
// the schema, and compacting it through temp.db.
#include "localdb/connection.h"

#include <string>
#include <vector>

namespace vanta::db {

// Every table a usable Ledo.db holds, in the order the table list gives them.
const std::vector<std::string>& localTableNames();

// programFolder ends with a path separator, as the session keeps it.
std::string localDatabasePath(const std::string& programFolder);

// Opens programFolder + "Ledo.db" with the key. Throws vanta::Error when the file is missing,
// damaged, keyed differently, or lacks one of the tables of localTableNames().
Connection openLocalDatabase(const std::string& programFolder, const std::string& key);

// Writes a blank database at path from the schema statements, keyed with key. The file is built
// beside the target and moved into place only when complete (an existing file is replaced).
void createLocalDatabase(const std::string& path, const std::string& key, const std::string& schemaSql);

// Rebuilds Ledo.db into programFolder + "temp.db" with the same key and moves the copy over
// Ledo.db once it is complete and on disk; a crash at any moment leaves a usable Ledo.db. Throws
// vanta::Error, leaving Ledo.db unchanged, when temp.db is already there or the copy fails.
void compactLocalDatabase(const std::string& programFolder, const std::string& key);

} // namespace vanta::db
