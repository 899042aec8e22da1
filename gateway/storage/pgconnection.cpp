/*
 * Connects to PostgreSQL through libpq. Statements turn ?N into $N and prepare each SQL text once
 * per connection. They run synchronously, or in bulk mode are queued in pipeline mode and flushed
 * every 500 sends or before any other command. Watched runs send asynchronously and poll,
 * cancelling on the server when the gateway stops, the deadline passes or the client leaves, and
 * report errors as PgFailure with an SQLSTATE. preparedStatement prepares only SQL seen twice and
 * keeps at most 256. broken_ marks a connection that must not go back to the pool.
 */
#include "pgconnection.h"

#include "base/error.h"

#include <poll.h>

#include <optional>
#include <thread>
#include <vector>

namespace vanta::gateway {
namespace {

// Null becomes empty. Trailing newlines and spaces, which libpq messages end with, are removed.
std::string trimmed(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Uses the result's SQLSTATE and primary message when they exist. Otherwise the state is empty and
// the connection's last error message is used.
PgFailure failureOf(const PGresult* res, PGconn* conn)
{
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return PgFailure(state ? state : "", primary ? std::string(primary) : trimmed(PQerrorMessage(conn)));
}

bool succeeded(const PGresult* res)
{
    auto s = PQresultStatus(res);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_SINGLE_TUPLE;
}

// ?N placeholders (outside string literals) as $N.
std::string dollarPlaceholders(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size());
    bool literal = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        // A quote toggles literal mode, so '' toggles twice and stays inside the literal. "a=?1
        // AND b='?2'" becomes "a=$1 AND b='?2'". A "?" not followed by a digit is kept as it is.
        if (c == '\'')
            literal = !literal;
        if (!literal && c == '?' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))
            c = '$';
        out += c;
    }
    return out;
}

class PgStatement : public Statement {
public:
    // The SQL is prepared, or found already prepared, when the statement is built, so a syntax
    // error throws here.
    PgStatement(PgConnection& db, std::string_view sql) : db_(db), name_(db.preparedName(dollarPlaceholders(sql))) {}
    ~PgStatement() override { PQclear(res_); }
    Statement& bind(int i, long long v) override { return set(i, std::to_string(v)); }
    Statement& bind(int i, double v) override
    {
        char buf[40];
        // %.17g gives enough digits for the text to read back as the same double.
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return set(i, buf);
    }
    Statement& bind(int i, const std::string& v) override { return set(i, v); }
    Statement& bindNull(int i) override
    {
        // A nullopt slot is sent as a null pointer, which libpq passes as SQL NULL.
        slot(i) = std::nullopt;
        return *this;
    }
    bool step() override
    {
        // The statement runs on the first step(). row_ starts at -1, so the first ++row_ reads row
        // 0.
        if (!res_)
            execute();
        return ++row_ < PQntuples(res_);
    }
    void run() override
    {
        // In bulk mode the execution is only queued, so its errors surface at the next flushBulk.
        // The parameters are cleared for the next round of binds.
        if (db_.bulk() && !res_) {
            std::vector<const char*> values;
            for (const auto& p : params_)
                values.push_back(p ? p->c_str() : nullptr);
            db_.sendPrepared(name_, values);
            params_.clear();
            return;
        }
        if (!res_)
            execute();
        reset();
    }
    void reset() override
    {
        PQclear(res_);
        res_ = nullptr;
        row_ = -1;
        params_.clear();
    }
    bool isNull(int col) override { return PQgetisnull(res_, row_, col) != 0; }
    long long integer(int col) override
    {
        const char* v = PQgetvalue(res_, row_, col);
        // PostgreSQL returns booleans as the text "t" or "f". "t" gives 1, and "f" gives 0 through
        // strtoll.
        if (*v == 't')
            return 1;
        return std::strtoll(v, nullptr, 10);
    }
    double real(int col) override { return std::strtod(PQgetvalue(res_, row_, col), nullptr); }
    std::string text(int col) override
    {
        return std::string(PQgetvalue(res_, row_, col), static_cast<std::size_t>(PQgetlength(res_, row_, col)));
    }

private:
    std::optional<std::string>& slot(int i)
    {
        // Parameters are numbered from 1. Growing to i leaves any skipped numbers as nullopt,
        // which are sent as NULL.
        if (params_.size() < static_cast<std::size_t>(i))
            params_.resize(static_cast<std::size_t>(i));
        return params_[static_cast<std::size_t>(i - 1)];
    }
    Statement& set(int i, std::string v)
    {
        slot(i) = std::move(v);
        return *this;
    }
    void execute()
    {
        // A synchronous call cannot run while queued bulk sends are still in pipeline mode, so
        // they are flushed first and their errors are raised here.
        db_.flushBulk();
        std::vector<const char*> values;
        for (const auto& p : params_)
            values.push_back(p ? p->c_str() : nullptr);
        res_ = PQexecPrepared(db_.raw(), name_.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
        if (!succeeded(res_)) {
            PgFailure f = failureOf(res_, db_.raw());
            // The statement is reset before throwing so it can be bound and run again.
            reset();
            throw f;
        }
        row_ = -1;
    }

    PgConnection& db_;
    std::string name_;
    std::vector<std::optional<std::string>> params_;
    PGresult* res_ = nullptr;
    int row_ = -1;
};

} // namespace

PGconn* pgOpen(const std::string& url, const std::string& user, const std::string& password)
{
    // The URL is passed as dbname with expand_dbname set to 1, so libpq reads it as a connection
    // string. The connection attempt waits at most 10 seconds.
    std::vector<const char*> keys = {"dbname", "connect_timeout", "application_name"};
    std::vector<const char*> values = {url.c_str(), "10", "vanta-gateway"};
    // User and password are added only when a user name is given; otherwise libpq's own defaults
    // apply.
    if (!user.empty()) {
        keys.push_back("user");
        values.push_back(user.c_str());
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        std::string msg = conn ? trimmed(PQerrorMessage(conn)) : "out of memory";
        PQfinish(conn);
        throw Error("无法连接服务器数据库：" + msg);
    }
    return conn;
}

// The cache is keyed by the converted SQL text. Names are numbered by cache size, and entries are
// never removed, so names stay unique.
std::string PgConnection::preparedName(const std::string& sql)
{
    auto it = prepared_.find(sql);
    if (it != prepared_.end())
        return it->second;
    flushBulk();
    std::string name = "vanta_" + std::to_string(prepared_.size() + 1);
    PGresult* res = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
    if (!succeeded(res)) {
        PgFailure f = failureOf(res, conn_);
        PQclear(res);
        throw f;
    }
    PQclear(res);
    prepared_.emplace(sql, name);
    return name;
}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

void PgConnection::setBulk(bool on)
{
    // Flushing before switching keeps queued sends from outliving bulk mode.
    flushBulk();
    bulk_ = on;
}

void PgConnection::sendPrepared(const std::string& name, const std::vector<const char*>& values)
{
    if (!inPipeline_) {
        if (!PQenterPipelineMode(conn_))
            throw PgFailure("", trimmed(PQerrorMessage(conn_)));
        inPipeline_ = true;
    }
    if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0))
        throw PgFailure("", trimmed(PQerrorMessage(conn_)));
    if (++pending_ >= 500)
        flushBulk();
}

void PgConnection::flushBulk()
{
    if (!inPipeline_)
        return;
    // The state is cleared before anything can throw, so a failed flush never leaves the
    // connection marked as in a pipeline.
    inPipeline_ = false;
    pending_ = 0;
    std::optional<PgFailure> failure;
    if (!PQpipelineSync(conn_))
        failure = PgFailure("", trimmed(PQerrorMessage(conn_)));
    // Results are drained until the sync marker. Only the first fatal error is kept, and later
    // statements' results are dropped. A null result separates statements, and the loop stops
    // early only if the connection is lost.
    for (;;) {
        PGresult* res = PQgetResult(conn_);
        if (!res) {
            if (PQstatus(conn_) != CONNECTION_OK)
                break;
            continue;
        }
        auto status = PQresultStatus(res);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(res);
            break;
        }
        if (status == PGRES_FATAL_ERROR && !failure)
            failure = failureOf(res, conn_);
        PQclear(res);
    }
    PQexitPipelineMode(conn_);
    if (failure)
        throw *failure;
}

void PgConnection::exec(const std::string& sql)
{
    flushBulk();
    PGresult* res = PQexec(conn_, sql.c_str());
    if (!succeeded(res)) {
        PgFailure f = failureOf(res, conn_);
        PQclear(res);
        throw f;
    }
    PQclear(res);
}

std::unique_ptr<Statement> PgConnection::prepare(std::string_view sql)
{
    return std::make_unique<PgStatement>(*this, sql);
}

long long PgConnection::lastInsertId()
{
    // lastval() returns the value most recently produced by nextval in this session.
    return std::stoll(scalar("SELECT lastval()"));
}

void PgConnection::cancel()
{
    // Sends a separate cancel request and ignores its outcome. Its effect appears as a 57014 error
    // on the running statement.
    if (PGcancel* c = PQgetCancel(conn_)) {
        char err[256];
        PQcancel(c, err, sizeof err);
        PQfreeCancel(c);
    }
}

// Waits a moment for more of the server's answer. Unless a reason is already known (or
// cancelling is not wanted), the statement is cancelled when the server stops, its time is up
// or its client has gone, and the reason is kept for the caller's error.
void PgConnection::awaitInput(const RequestLimits& limits, unsigned& ticks, std::optional<std::string>& reason, bool mayCancel)
{
    // A reason is set only once, so the cancel request is sent once. clientGone is checked only on
    // every eighth wait.
    if (!reason && mayCancel) {
        if (Storage::stopping())
            reason = "服务器正在停止，请稍后重试。";
        else if (std::chrono::steady_clock::now() > limits.deadline)
            reason = "语句执行超过时限，已被中止。";
        else if (limits.clientGone && (++ticks & 7) == 0 && limits.clientGone())
            reason = "客户端已断开，语句已被中止。";
        if (reason)
            cancel();
    }
    pollfd p{PQsocket(conn_), POLLIN, 0};
    ::poll(&p, 1, 20);
    // If input cannot be read, the connection is marked broken and the error is reported as 08006,
    // a connection failure.
    if (!PQconsumeInput(conn_)) {
        broken_ = true;
        throw PgFailure("08006", trimmed(PQerrorMessage(conn_)));
    }
}

void PgConnection::runWatched(const std::string& sql, const RequestLimits& limits, bool singleRow,
                              const std::function<void(const PGresult*)>& onResult)
{
    if (Storage::stopping())
        throw PgFailure("57014", "服务器正在停止，请稍后重试。");
    if (!PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
        broken_ = true;
        throw PgFailure("08006", trimmed(PQerrorMessage(conn_)));
    }
    // libpq accepts single-row mode only right after sending and before any result has been read.
    if (singleRow)
        PQsetSingleRowMode(conn_);
    awaitResults(limits, onResult);
}

void PgConnection::runPrepared(const std::string& name, const std::vector<std::string>& values, const RequestLimits& limits,
                               const std::function<void(const PGresult*)>& onResult)
{
    if (Storage::stopping())
        throw PgFailure("57014", "服务器正在停止，请稍后重试。");
    std::vector<const char*> v;
    for (const auto& s : values)
        v.push_back(s.c_str());
    if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(v.size()), v.data(), nullptr, nullptr, 0)) {
        broken_ = true;
        throw PgFailure("08006", trimmed(PQerrorMessage(conn_)));
    }
    awaitResults(limits, onResult);
}

void PgConnection::awaitResults(const RequestLimits& limits, const std::function<void(const PGresult*)>& onResult)
{
    std::optional<std::string> reason;         // why we cancelled
    std::optional<PgFailure> failure;          // what PostgreSQL answered
    std::exception_ptr handlerError;           // what the row handler threw
    unsigned ticks = 0;
    for (;;) {
        // Every ready result is read, and a null result ends the query. After a handler error or a
        // cancel, rows are still drained but not handled, so the connection is left ready for the
        // next command.
        while (!PQisBusy(conn_)) {
            PGresult* res = PQgetResult(conn_);
            if (!res)
                goto done;
            auto status = PQresultStatus(res);
            if ((status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) && onResult && !handlerError && !reason) {
                try {
                    onResult(res);
                } catch (...) {
                    handlerError = std::current_exception();
                    cancel();
                }
            } else if (!succeeded(res) && !failure) {
                failure = failureOf(res, conn_);
            }
            PQclear(res);
        }
        // After a handler error the statement is already cancelled, so no further reason is looked
        // for.
        awaitInput(limits, ticks, reason, !handlerError);
    }
done:
    // A handler error takes precedence: the transaction is rolled back and the handler's own
    // exception is rethrown.
    if (handlerError) {
        rollbackQuietly();
        std::rethrow_exception(handlerError);
    }
    // The gateway's own reason takes precedence over the server's error, which then is usually the
    // cancel's 57014.
    if (reason)
        throw PgFailure("57014", *reason);
    if (failure) {
        // A 57014 with no reason known here is reported with the time-limit message.
        if (failure->state == "57014")
            throw PgFailure("57014", "语句执行超过时限，已被中止。");
        throw *failure;
    }
}

// Maps each letter to a PostgreSQL type OID: i to int4 (23), l to int8 (20), n to numeric (1700).
// For example, "il?" gives {23, 20, 0}.
static std::vector<Oid> parameterTypes(const std::string& kinds)
{
    std::vector<Oid> types;
    for (char k : kinds)
        types.push_back(k == 'i' ? 23 : k == 'l' ? 20 : k == 'n' ? 1700 : 0); // 0: as the text's context says
    return types;
}

std::string PgConnection::preparedStatement(const Parameterized& statement, const RequestLimits& limits)
{
    constexpr std::size_t kMaxPrepared = 256, kMaxSeen = 1024;
    // The text and kinds are joined with a NUL byte, so different splits of the same characters
    // cannot produce the same key.
    std::string key = statement.text;
    key += '\0';
    key += statement.kinds;
    ++uses_;
    auto it = shapes_.find(key);
    if (it == shapes_.end()) {
        // When 1024 unprepared shapes have piled up, all of them are dropped at once. Prepared
        // shapes are kept.
        if (shapes_.size() - preparedShapes_ >= kMaxSeen) // forms seen once, forgotten now and then
            for (auto s = shapes_.begin(); s != shapes_.end();)
                s = s->second.name.empty() ? shapes_.erase(s) : std::next(s);
        shapes_.emplace(std::move(key), Shape{{}, uses_});
        // The first sighting returns an empty name, and the caller then runs the SQL unprepared.
        // Only a second sighting prepares it.
        return {};
    }
    it->second.lastUse = uses_;
    if (!it->second.name.empty())
        return it->second.name;
    if (Storage::stopping())
        throw PgFailure("57014", "服务器正在停止，请稍后重试。");
    flushBulk();
    // At 256 prepared statements, the least recently used one is deallocated to make room.
    if (preparedShapes_ >= kMaxPrepared) {
        auto oldest = shapes_.end();
        for (auto s = shapes_.begin(); s != shapes_.end(); ++s)
            if (!s->second.name.empty() && (oldest == shapes_.end() || s->second.lastUse < oldest->second.lastUse))
                oldest = s;
        exec("DEALLOCATE " + oldest->second.name);
        shapes_.erase(oldest);
        --preparedShapes_;
    }
    std::vector<Oid> types = parameterTypes(statement.kinds);
    std::string name = "vanta_b" + std::to_string(++shapeNames_);
    if (!PQsendPrepare(conn_, name.c_str(), statement.text.c_str(), static_cast<int>(types.size()), types.data())) {
        broken_ = true;
        throw PgFailure("08006", trimmed(PQerrorMessage(conn_)));
    }
    // Waiting with no handler only collects the prepare's outcome. A failure throws before the
    // name is recorded.
    awaitResults(limits, {});
    shapes_[key].name = name; // found again: the map may have changed meanwhile
    ++preparedShapes_;
    return name;
}

// All steps are sent, followed by one sync. A step without a name is sent as SQL with its kinds'
// types; a named step runs a prepared statement. The first fatal error is kept, and results after
// it are drained but ignored.
void PgConnection::runPipeline(const std::vector<PipelineStep>& steps, const RequestLimits& limits)
{
    if (Storage::stopping())
        throw PgFailure("57014", "服务器正在停止，请稍后重试。");
    flushBulk();
    if (!PQenterPipelineMode(conn_)) {
        broken_ = true;
        throw PgFailure("08006", trimmed(PQerrorMessage(conn_)));
    }
    std::vector<const char*> values;
    for (const auto& step : steps) {
        int sent;
        if (step.name.empty()) {
            values.clear();
            for (const auto& v : step.values)
                values.push_back(v.c_str());
            const std::vector<Oid> types = parameterTypes(step.kinds);
            sent = PQsendQueryParams(conn_, step.sql.c_str(), static_cast<int>(values.size()), types.empty() ? nullptr : types.data(),
                                     values.empty() ? nullptr : values.data(), nullptr, nullptr, 0);
        } else {
            values.clear();
            for (const auto& v : step.values)
                values.push_back(v.c_str());
            sent = PQsendQueryPrepared(conn_, step.name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                       nullptr, 0);
        }
        if (!sent) {
            broken_ = true;
            throw PgFailure("08006", trimmed(PQerrorMessage(conn_)));
        }
    }
    if (!PQpipelineSync(conn_)) {
        broken_ = true;
        throw PgFailure("08006", trimmed(PQerrorMessage(conn_)));
    }
    std::optional<std::string> reason;
    std::optional<PgFailure> failure;
    unsigned ticks = 0;
    for (bool synced = false; !synced;) {
        while (!synced && !PQisBusy(conn_)) {
            PGresult* res = PQgetResult(conn_);
            if (!res)
                continue; // the end of one statement's results
            auto status = PQresultStatus(res);
            if (status == PGRES_PIPELINE_SYNC)
                synced = true;
            else if (status == PGRES_FATAL_ERROR && !failure)
                failure = failureOf(res, conn_);
            PQclear(res);
        }
        if (synced)
            break;
        awaitInput(limits, ticks, reason, true);
    }
    // If pipeline mode cannot be left, the connection is not reused.
    if (!PQexitPipelineMode(conn_))
        broken_ = true;
    if (reason)
        throw PgFailure("57014", *reason);
    if (failure) {
        if (failure->state == "57014")
            throw PgFailure("57014", "语句执行超过时限，已被中止。");
        throw *failure;
    }
}

void PgConnection::rollbackQuietly()
{
    // A statement still running cannot be rolled back, so the connection is marked broken instead.
    // An idle connection needs nothing. Any other state gets a ROLLBACK whose result is ignored.
    if (PQtransactionStatus(conn_) == PQTRANS_ACTIVE) {
        broken_ = true;
        return;
    }
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
        PQclear(PQexec(conn_, "ROLLBACK"));
}

void PgConnection::releaseSessionHolds()
{
    // Runs only on a healthy idle connection. In every other case, and when the statement fails,
    // the connection is marked so it is not reused.
    if (broken_ || PQtransactionStatus(conn_) != PQTRANS_IDLE) {
        broken_ = true;
        return;
    }
    PGresult* res = PQexec(conn_, kReleaseSessionHolds);
    if (!succeeded(res))
        broken_ = true;
    PQclear(res);
}

bool PgConnection::reusable() const
{
    // A pooled connection must be open, unbroken and outside any transaction.
    return conn_ && !broken_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

PGconn* PgConnection::release()
{
    // Ownership passes to the caller. conn_ becomes null, so the destructor will not close the
    // connection.
    PGconn* c = conn_;
    conn_ = nullptr;
    return c;
}

} // namespace vanta::gateway
