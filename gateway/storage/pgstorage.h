#pragma once
// The server database in PostgreSQL: pools of connections, table queries in read-only
// transactions of a role that can only read, batches in serializable transactions of a role that
// can only change business tables, retried when PostgreSQL finds them in conflict with others.
#include "storage.h"

#include <libpq-fe.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vanta::gateway {

class PgConnection;

class PgStorage : public Storage {
public:
    explicit PgStorage(std::string url);
    ~PgStorage() override;
    static void initialize(const std::string& url, const std::string& accountSet, bool force, bool demo, int scale);

    Target dialect() const override { return Target::PostgreSQL; }
    std::shared_ptr<Database> connect(Access access) override;
    std::optional<StaffLogin> findLogin(const std::string& login) override;
    std::string tableQuery(const std::string& serverSql, const RequestLimits& limits) override;
    void runBatch(const std::vector<std::string>& statements, const RequestLimits& limits) override;
    std::string newNumber(const std::string& kind, const std::string& day, const RequestLimits& limits) override;

    std::string statistics() const override
    {
        return "transaction batches run again after a serialization failure: " + std::to_string(retries_.load()) +
               ", run again as written after a refusal: " + std::to_string(rerunAsWritten_.load());
    }

private:
    std::shared_ptr<PgConnection> connectPg(Access access);

    std::string url_;
    std::string roles_[2], passwords_[2]; // reader, writer
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<PgConnection>> idle_[3];
    std::unordered_map<long long, char> columnKinds_; // (table oid, column) -> 'b' yes/no, 'd' date
    std::atomic<long long> retries_{0};
    std::atomic<long long> rerunAsWritten_{0};
};

} // namespace vanta::gateway
