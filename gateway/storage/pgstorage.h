#pragma once
// The server database in PostgreSQL: pools of connections, table queries in read-only
// transactions of a role that can only read, batches in serializable transactions of a role that
// can only change business tables, retried when PostgreSQL finds them in conflict with others.
#include "storage.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vanta::gateway {

class PgConnection;

class PgStorage : public Storage {
public:
    explicit PgStorage(std::string url);
    ~PgStorage() override;
    static void initialize(const std::string& url, const std::string& accountSet, bool force, bool demo, int scale,
                           bool storesApart);

    Target dialect() const override { return Target::PostgreSQL; }
    std::shared_ptr<Database> connect(Access access) override;
    std::optional<StaffLogin> findLogin(const std::string& login) override;
    std::string tableQuery(const std::string& serverSql, const RequestLimits& limits) override;
    void runBatch(const std::vector<std::string>& statements, const RequestLimits& limits,
                  const SessionStaff* staff) override;
    std::string newNumber(const std::string& kind, const std::string& day, const RequestLimits& limits) override;
    bool checksStaffInBatch() const override { return staffCheck_; }

    std::string statistics() const override
    {
        return "transaction batches run again after a serialization failure: " + std::to_string(retries_.load()) +
               ", run again as written after a refusal: " + std::to_string(rerunAsWritten_.load());
    }

private:
    std::shared_ptr<PgConnection> connectPg(Access access);
    // Numbers of one kind taken from the counter at once and handed out from memory: the counter
    // row is written (and its commit waited for) once per block instead of once per number.
    struct NumberBlock {
        std::string day;
        long long next = 1, last = 0; // next to hand out, last reserved
        long long size = 1;           // of the next block: grows while blocks run out fast
        std::set<std::string> used;   // numbers of the block a document already holds
        std::chrono::steady_clock::time_point reserved;
    };
    void reserveNumbers(NumberBlock& block, const std::string& kind, const std::string& day, const RequestLimits& limits);
    // Gives what is left of each block back to its counter, unless the counter moved on meanwhile.
    void returnUnusedNumbers();

    std::string url_;
    bool staffCheck_ = false; // the database has vanta_staff_check (made by init since it exists)
    bool rowCap_ = false;     // the database has vanta_row_too_large (likewise)
    std::string storesSecret_; // set when stores are kept apart: each batch names its member by a token
    std::string roles_[2], passwords_[2]; // reader, writer
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<PgConnection>> idle_[3];
    std::unordered_map<long long, char> columnKinds_; // (table oid, column) -> 'b' yes/no, 'd' date
    std::atomic<long long> retries_{0};
    std::atomic<long long> rerunAsWritten_{0};
    std::mutex numbersMutex_;
    std::map<std::string, NumberBlock> numberBlocks_; // by kind
};

} // namespace vanta::gateway
