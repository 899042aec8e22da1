#pragma once
// One PostgreSQL connection (libpq) as a Database: statements with ?N placeholders become
// prepared statements with $N; a statement run for a request is watched, so the deadline, a
// client that left or a stopping server cancel it.
#include "storage.h"

#include <libpq-fe.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vanta::gateway {

// PostgreSQL refused a statement: its SQLSTATE and message.
struct PgFailure : std::runtime_error {
    PgFailure(std::string sqlState, const std::string& text) : std::runtime_error(text), state(std::move(sqlState)), message(text) {}
    std::string state;
    std::string message;
};

// One statement of a pipeline: its text (with values as parameters of the kinds Parameterized
// names, when there are values), or a prepared statement (name) with values.
struct PipelineStep {
    std::string sql;
    std::string name;
    std::vector<std::string> values;
    std::string kinds;
};

// Opens a connection to the database the URL names, as user (with password) when given.
PGconn* pgOpen(const std::string& url, const std::string& user, const std::string& password);

class PgConnection : public Database {
public:
    explicit PgConnection(PGconn* conn) : conn_(conn) {}
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PGconn* raw() const { return conn_; }
    void exec(const std::string& sql) override;
    std::unique_ptr<Statement> prepare(std::string_view sql) override;
    long long lastInsertId() override;
    void beginWrite() override { exec("BEGIN"); }

    // Runs one statement (the extended protocol refuses a second one), passing every result
    // with rows to onResult (row by row when singleRow). Throws PgFailure when PostgreSQL refuses
    // it; state 57014 with the reason's text when it was cancelled.
    void runWatched(const std::string& sql, const RequestLimits& limits, bool singleRow,
                    const std::function<void(const PGresult*)>& onResult);
    // Runs a prepared statement (preparedName) with the values, watched like runWatched.
    void runPrepared(const std::string& name, const std::vector<std::string>& values, const RequestLimits& limits,
                     const std::function<void(const PGresult*)>& onResult);
    // Runs the statements one after the other in one round trip (libpq's pipeline), watched like
    // runWatched; the first refusal is thrown once all have been answered or skipped.
    void runPipeline(const std::vector<PipelineStep>& steps, const RequestLimits& limits);
    // The name of the prepared statement of a parameterized statement, prepared (watched like
    // runWatched) when this connection meets its text and types the second time; empty before,
    // so a form seen once costs no round trip of its own. The statements of batches come in few
    // forms; the connection keeps the most recently used ones.
    std::string preparedStatement(const Parameterized& statement, const RequestLimits& limits);
    void awaitInput(const RequestLimits& limits, unsigned& ticks, std::optional<std::string>& reason, bool mayCancel);
    void rollbackQuietly();
    // What a request may have left on the session beyond its transaction: advisory locks, LISTEN.
    static constexpr const char* kReleaseSessionHolds = "SELECT pg_catalog.pg_advisory_unlock_all(); UNLISTEN *";
    // Releases them outside a transaction; a connection where that fails is not reused.
    void releaseSessionHolds();

    // Whether string literals keep backslashes as they are (standard_conforming_strings), so a
    // literal's text and the same text as a parameter mean the same.
    bool plainStrings() const
    {
        const char* v = PQparameterStatus(conn_, "standard_conforming_strings");
        return v && std::string_view(v) == "on";
    }
    // Idle, healthy and not given up: may go back to the pool.
    bool reusable() const;
    // Gives up ownership of the connection (to the pool).
    PGconn* release();
    // The name of the prepared statement for the text, preparing it on first use. Kept for the
    // connection's life: the gateway's own statements are few and run again and again.
    std::string preparedName(const std::string& sql);

    // Bulk mode (seeding): runs of statements are sent without waiting for their answers
    // (libpq's pipeline), checked every few hundred and before anything that reads.
    void setBulk(bool on);
    bool bulk() const { return bulk_; }
    void sendPrepared(const std::string& name, const std::vector<const char*>& values);
    void flushBulk();

private:
    void cancel();
    // Reads the answer of what was just sent, watched like runWatched.
    void awaitResults(const RequestLimits& limits, const std::function<void(const PGresult*)>& onResult);

    bool bulk_ = false;
    bool inPipeline_ = false;
    int pending_ = 0;

    PGconn* conn_;
    bool broken_ = false;
    std::unordered_map<std::string, std::string> prepared_;
    struct Shape {
        std::string name; // empty until prepared
        unsigned long long lastUse = 0;
    };
    std::unordered_map<std::string, Shape> shapes_; // by text and parameter types
    std::size_t preparedShapes_ = 0;
    unsigned long long uses_ = 0;
    unsigned long long shapeNames_ = 0;
};

} // namespace vanta::gateway
