#pragma once
// Brings an older Ledo.db up to the layout this program uses: columns and tables that came after
// the file was made are added when the client or ledo opens it. Existing rows are kept; a column
// added this way is Null in every older row.
#include "localdb/connection.h"

#include <string>
#include <vector>

namespace vanta::db {

// One addition to the layout. A column entry (column set) adds `column` with `definition` (its
// declared type and any default, as in ALTER TABLE … ADD COLUMN) to `table` when it lacks it. A
// table entry (column empty) runs `definition`, a CREATE TABLE (and its indexes, separated by
// semicolons), when `table` is missing. Entries run in list order.
struct SchemaAddition {
    const char* table;
    const char* column;     // nullptr or "" for a table entry
    const char* definition; // column type, or the statements creating the table
};

// Every addition since the first shipped layout; new ones go at the end. The same columns and
// tables are in data/ledo_schema.sql for new files.
const std::vector<SchemaAddition>& schemaAdditions();

// True when a table entry of schemaAdditions() creates the table (an older file may lack it
// until it is opened).
bool addedBySchemaUpgrade(const std::string& table);

// Adds what the file lacks of schemaAdditions(), all in one transaction; a file that has
// everything is not written. Returns the additions made, as "table.column" or "table". Throws
// vanta::Error (the file unchanged) when the additions cannot be written.
std::vector<std::string> upgradeSchema(Connection& c);

} // namespace vanta::db
