#pragma once
// Ledo.db, the encrypted local database of a program folder: opening it, writing a blank one from
// the schema, compacting it through a verified copy, and saying what is wrong with a bad file.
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

// The compaction copy, named after Ledo.db so that it is never taken for a user's file.
inline constexpr const char* kCompactCopyName = "Ledo.db.compact.tmp";

// The names of the temporary files this program makes in a program folder (without their
// "-journal" companions). A file of one of these names that is there while the folder's lock is
// held is a leftover of a killed run.
const std::vector<std::string>& ownTemporaryFiles();

// Rebuilds Ledo.db into kCompactCopyName with the same key and moves the copy over Ledo.db by one
// rename once the copy opens with the key, holds every table, passes the integrity check and is on
// disk; a crash at any moment leaves a usable Ledo.db (the old or the new one). A Ledo.db that
// fails its own integrity check is not compacted: the copy could lose what the damage hides.
// A leftover copy of a killed run is replaced; a user's temp.db is never touched. Throws
// vanta::Error, leaving Ledo.db unchanged, when anything fails.
void compactLocalDatabase(const std::string& programFolder, const std::string& key);

// What is wrong with the file at path when it cannot serve as Ledo.db with key: missing, empty,
// cut short, not encrypted, another key or damaged, or tables missing. Empty when it opens and
// holds every table. fullCheck adds SQLite's integrity check (reads the whole file).
std::string describeDatabaseProblem(const std::string& path, const std::string& key, bool fullCheck = false);

} // namespace vanta::db
