/*
 * Gives each test a fresh temporary folder holding a copy of the blank Ledo.db from the build
 * folder, opened with the local database password.
 */
#pragma once
// A program folder holding a copy of the blank Ledo.db, opened.
#include "localdb/connection.h"
#include "localdb/localdatabase.h"
#include "support/tempfolder.h"

#include <filesystem>

namespace vanta::test {

struct LocalFolder {
    TempFolder folder;
    // Declared after folder, so the folder exists before open() copies into it.
    db::Connection conn;
    LocalFolder() : conn(open(folder)) {}

    static db::Connection open(const TempFolder& f)
    {
        std::filesystem::copy_file(std::string(VANTA_BINARY_DIR) + "/Ledo.db", f.file("Ledo.db"));
        return db::openLocalDatabase(f.path(), VANTA_LOCAL_DB_PASSWORD);
    }
    std::int64_t count(const std::string& table)
    {
        return std::get<std::int64_t>(conn.scalar("SELECT count(*) FROM " + table));
    }
};

} // namespace vanta::test
