#pragma once
// The server database in one SQLite file: pooled connections, one writer at a time.
#include "storage.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vanta::gateway {

class ServerDb;

class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(std::string path);
    static void initialize(const std::string& path, const std::string& accountSet, bool force, bool demo, int scale);

    Target dialect() const override { return Target::SQLite; }
    std::shared_ptr<Database> connect(Access access) override;
    std::optional<StaffLogin> findLogin(const std::string& login) override;
    std::string tableQuery(const std::string& serverSql, const RequestLimits& limits) override;
    void runBatch(const std::vector<std::string>& statements, const RequestLimits& limits,
                  const SessionStaff* staff) override;
    std::string newNumber(const std::string& kind, const std::string& day, const RequestLimits& limits) override;

private:
    struct Pool;
    // A connection of the given access from the pool (or a new one); back to the pool when the
    // pointer goes, if it is idle and the pool has room.
    std::shared_ptr<ServerDb> take(Access access);
    std::unique_lock<std::timed_mutex> writeLock(const RequestLimits& limits);

    std::string path_;
    // Held open for the storage's life: SQLite checkpoints the WAL (with a sync) whenever its last
    // connection closes, which with a connection per request would be after every request.
    std::unique_ptr<Database> keeper_;
    std::timed_mutex writeMutex_; // one writer at a time: batches and new numbers
    // Opening a connection costs SQLite's open, the functions and reading the schema again at its
    // first statement: connections are kept for the next requests. Shared with the connections
    // out, which may outlive the storage.
    std::shared_ptr<Pool> pool_;
};

} // namespace vanta::gateway
