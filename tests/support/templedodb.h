#pragma once
// A fresh copy of the shipped blank Ledo.db in a temporary folder, removed again at the end.
#include "localdb/connection.h"

#include <filesystem>
#include <string>

namespace vanta::test {

class TempLedoDb {
public:
    TempLedoDb();
    ~TempLedoDb();
    TempLedoDb(const TempLedoDb&) = delete;
    TempLedoDb& operator=(const TempLedoDb&) = delete;

    const std::string& path() const { return path_; }
    const std::string& key() const { return key_; }
    db::Connection open() const { return db::Connection(path_, key_); }

private:
    std::filesystem::path dir_;
    std::string path_;
    std::string key_ = VANTA_LOCAL_DB_PASSWORD;
};

} // namespace vanta::test
