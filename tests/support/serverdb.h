#pragma once
// The server database of a test gateway, opened directly to see what was stored there or to
// change it behind the gateway's back: the SQLite file, or the fixture's PostgreSQL database as
// its owner. Statements are written as for SQLite with ? or ?N placeholders; on PostgreSQL the
// placeholders become $N and unquoted names fold to the lower case the tables were made with.
#include "localdb/connection.h"

#include <memory>
#include <string>
#include <vector>

namespace vanta::test {

class GatewayProcess;

class ServerDb {
public:
    explicit ServerDb(const GatewayProcess& gw);
    ~ServerDb();
    ServerDb(const ServerDb&) = delete;
    ServerDb& operator=(const ServerDb&) = delete;

    // Runs statements separated by ; without results or placeholders.
    void exec(const std::string& sql);
    // Runs one statement with bound values; returns the number of rows changed.
    int execute(const std::string& sql, const std::vector<db::Value>& params = {});
    // The first column of the first row, or Null when there is no row.
    db::Value scalar(const std::string& sql, const std::vector<db::Value>& params = {});
    // Every row: integers as int64, decimals as double, anything else as text, Null as Null.
    std::vector<std::vector<db::Value>> rows(const std::string& sql, const std::vector<db::Value>& params = {});

    // Puts text into an integer column of one row, as a damaged or foreign server database may
    // hold it; returns the value it had. On PostgreSQL the column holds text until restoreValue.
    db::Value putText(const std::string& table, const std::string& column, std::int64_t id, const std::string& text);
    // Puts the value back (and the column's own type on PostgreSQL).
    void restoreValue(const std::string& table, const std::string& column, std::int64_t id, const db::Value& old);

private:
    class Backend;
    class Sqlite;
    class Postgres;
    std::unique_ptr<Backend> backend_;
};

} // namespace vanta::test
