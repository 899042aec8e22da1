#pragma once
// The server database behind the gateway, whichever system holds it: an SQLite file (the demo and
// the tests) or a PostgreSQL database (a chain). The request forms talk to a Storage; seeding and
// the gateway's own statements talk to a Database connection with a Statement per statement.
#include "base/error.h"
#include "dialect.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanta::gateway {

// What a connection may do.
enum class Access {
    Admin, // init, seeding, logins, numbers: everything
    Read,  // table queries: SELECT only, the staff password column reads as Null
    Write, // transaction batches: INSERT, UPDATE, DELETE of the business tables
};

// One statement with ?N placeholders, bound and run as often as needed.
class Statement {
public:
    virtual ~Statement() = default;
    virtual Statement& bind(int i, long long v) = 0;
    virtual Statement& bind(int i, double v) = 0;
    virtual Statement& bind(int i, const std::string& v) = 0;
    virtual Statement& bindNull(int i) = 0;
    virtual bool step() = 0; // true while a row is available
    virtual void run() = 0;  // step to the end and reset for the next binding
    virtual void reset() = 0;
    virtual bool isNull(int col) = 0;
    virtual long long integer(int col) = 0;
    virtual double real(int col) = 0;
    virtual std::string text(int col) = 0;
};

// One open connection to the server database.
class Database {
public:
    virtual ~Database() = default;
    // Runs statements without results; throws vanta::Error with the database's message.
    virtual void exec(const std::string& sql) = 0;
    virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
    // The ID given to the last row inserted on this connection.
    virtual long long lastInsertId() = 0;
    // Opens a write transaction (SQLite: BEGIN IMMEDIATE).
    virtual void beginWrite() = 0;
    // The first column of the first row as text, empty when there is no row or it is Null.
    std::string scalar(const std::string& sql);
};

// What one request may cost and when it must stop.
struct RequestLimits {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::function<bool()> clientGone;
    long long maxRows = 1000000;
    std::size_t maxAnswerBytes = 128u * 1024 * 1024;
    // The largest row (or stored value): a share of the memory answers may take together.
    std::size_t maxRowBytes = 128u * 1024 * 1024;
    // Called with the bytes an answer is about to need in all before it grows; throws when the
    // gateway has no room for it (by the deadline).
    std::function<void(std::size_t)> reserve;
};

struct StaffLogin {
    long long id = 0;
    std::string hash;
    bool disabled = false;
};

// The staff member of a request's session as at its login, for a storage that checks it in the
// same round trip as the batch (checksStaffInBatch).
struct SessionStaff {
    long long id = 0;
    std::string hash;
};

// The session's staff member was disabled, removed or given a new password since the login.
struct SessionEnded : Error {
    explicit SessionEnded(bool disabled)
        : Error(disabled ? "此用户已停用。" : "未登录或登录已过期，请重新连接服务器。"), disabled(disabled)
    {
    }
    bool disabled;
};

class Storage {
public:
    virtual ~Storage() = default;

    // The storage a database argument names: postgresql://… or postgres://… is PostgreSQL,
    // anything else an SQLite file.
    static bool isPostgres(std::string_view target);
    static std::unique_ptr<Storage> open(const std::string& target);
    // init: creates the server tables (and the demo shop), refusing an existing database unless
    // force; storesApart keeps the stores' rows apart (PostgreSQL only). Prints what it did on
    // standard output.
    static void initialize(const std::string& target, const std::string& accountSet, bool force, bool demo, int scale,
                           bool storesApart = false);
    // Interrupts what runs on every connection and refuses new statements: the server stops.
    static void stopAll();
    static bool stopping();

    virtual Target dialect() const = 0;
    // A line for the log when the server stops (what the storage counted), or empty.
    virtual std::string statistics() const { return {}; }
    // A connection of the given access; given back (or closed) when the pointer goes.
    virtual std::shared_ptr<Database> connect(Access access) = 0;

    std::string accountSet();
    // The staff member of a login name (ASCII case ignored, the exact spelling first).
    virtual std::optional<StaffLogin> findLogin(const std::string& login) = 0;
    std::optional<StaffLogin> staff(long long id);

    // One SELECT in the server dialect; the answer's CSV in UTF-8 (header line first).
    virtual std::string tableQuery(const std::string& serverSql, const RequestLimits& limits) = 0;
    // The statements of a batch in the server dialect, all or nothing; throws vanta::Error. With
    // staff (only where checksStaffInBatch), the session's staff member is checked first in the
    // same transaction: SessionEnded, and nothing runs, when the session may not go on.
    virtual void runBatch(const std::vector<std::string>& statements, const RequestLimits& limits,
                          const SessionStaff* staff = nullptr) = 0;
    // Whether runBatch can check the session's staff member itself, saving the request a round trip.
    virtual bool checksStaffInBatch() const { return false; }
    // A new document number of the kind for the day (yyyymmdd), committed at once.
    virtual std::string newNumber(const std::string& kind, const std::string& day, const RequestLimits& limits) = 0;
};

// A new document number for the kind on the given day (yyyymmdd): kind, day and a counter,
// e.g. SO-20261215-0001. Call inside a write transaction; never gives a number already stored.
std::string nextDocumentNumber(Database& db, const std::string& kind, const std::string& day);

// Tables of the gateway itself that no client statement may touch.
inline constexpr const char* kMetaTable = "帐套信息";
inline constexpr const char* kCounterTable = "单据号计数";

} // namespace vanta::gateway
