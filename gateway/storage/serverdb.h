#pragma once
// The server database: one SQLite file. Each request opens its own connection (read-only for
// table queries), with the server functions registered and the internal tables guarded.
#include "storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace vanta::gateway {

// What a connection may do is checked by SQLite's authorizer on every statement it prepares.
class ServerDb : public Database {
public:
    ServerDb(const std::string& path, Access access, bool create = false);
    ~ServerDb();
    ServerDb(const ServerDb&) = delete;
    ServerDb& operator=(const ServerDb&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs statements without results; throws vanta::Error with SQLite's message.
    void exec(const std::string& sql) override;
    std::unique_ptr<Statement> prepare(std::string_view sql) override;
    long long lastInsertId() override { return sqlite3_last_insert_rowid(db_); }
    void beginWrite() override { exec("BEGIN IMMEDIATE"); }
    std::string lastError() const;

    // Statements running after the deadline are interrupted (SQLITE_INTERRUPT).
    void setDeadline(std::chrono::steady_clock::time_point deadline);
    // Statements are also interrupted once gone() says the client has left (checked now and then).
    void setCancel(std::function<bool()> gone);
    // No text or blob longer than bytes is made or stored on this connection (SQLite refuses it).
    void setMaxLength(std::size_t bytes)
    {
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<std::size_t>(bytes + 1024, 1000000000)));
    }
    // Lets the next statements run without a deadline or stop check (a rollback must finish).
    void clearLimits();
    // The text to answer for an interrupted statement: the time limit or the server stopping.
    std::string interruptMessage() const;

    // Whether the connection may serve another request: no transaction open, no statement alive.
    bool idle() const { return sqlite3_get_autocommit(db_) && !sqlite3_next_stmt(db_, nullptr); }
    // Back to a fresh connection's limits, hooks and flags for the next request.
    void resetForReuse();

    // Interrupts every statement running on any connection and refuses new ones: the server stops.
    static void stopAll();
    static bool stopping();
    // The function the authorizer refused in the last failed prepare on this thread (empty when
    // the refusal was of something else); cleared by reading.
    static std::string takeDeniedFunction();

private:
    static int onProgress(void* self);
    static int onBusy(void* self, int count);

    sqlite3* db_ = nullptr;
    Access access_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    std::function<bool()> gone_;
    unsigned ticks_ = 0;
    bool cancelled_ = false;
    int maxLength_ = 0; // SQLite's own length limit, restored for the next request
};

// A prepared statement that is finalized on scope exit.
class Stmt {
public:
    Stmt(sqlite3* db, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return st_; }
    Stmt& bind(int i, long long v);
    Stmt& bind(int i, double v);
    Stmt& bind(int i, const std::string& v);
    Stmt& bindNull(int i);
    bool step();   // true while a row is available
    void run();    // step to the end and reset for the next binding
    void reset();

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Dates are kept as ISO text; the client writes yyyy/mm/dd. Normalizes either form
// (and single-digit month or day) to yyyy-mm-dd[ hh:mm:ss]; other text is returned unchanged.
std::string normalizeDate(std::string_view text);

} // namespace vanta::gateway
