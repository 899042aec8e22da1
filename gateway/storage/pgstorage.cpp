#include "pgstorage.h"

#include "base/error.h"
#include "base/number.h"
#include "answercsv.h"
#include "functions.h"
#include "pgconnection.h"
#include "pgstores.h"
#include "schema.h"
#include "serverdb.h"
#include "text.h"

#include <cctype>
#include <poll.h>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace vanta::gateway {
namespace {

constexpr std::size_t kIdlePerAccess = 64;
// What vanta_staff_check raises: the staff member is gone (or has a new password), or disabled.
constexpr const char* kStaffGone = "VA001";
constexpr const char* kStaffDisabled = "VA002";
constexpr int kMaxAttempts = 30;
// What vanta_row_too_large raises: a row of a table query is larger than the answer may be.
constexpr const char* kRowTooLarge = "VA003";

bool isWordByte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// The names a statement spells, by their lower-case form, and those it gives with "As": PostgreSQL
// answers names in lower case, the answer's header keeps the statement's spelling.
struct Spellings {
    std::map<std::string, std::string> written;
    std::set<std::string> aliases;
};

Spellings spellingsOf(const std::string& sql)
{
    Spellings s;
    std::string previous;
    for (std::size_t i = 0; i < sql.size();) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'') {
            for (++i; i < sql.size() && sql[i] != '\''; ++i) {
            }
            ++i;
            previous.clear();
            continue;
        }
        if (c == '"') {
            std::size_t end = sql.find('"', i + 1);
            std::string name = sql.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            if (lowerAscii(previous) == "as")
                s.aliases.insert(name);
            previous = name;
            i = end == std::string::npos ? sql.size() : end + 1;
            continue;
        }
        if (!isWordByte(c) || std::isdigit(c)) {
            if (!std::isspace(c))
                previous.clear();
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < sql.size() && isWordByte(static_cast<unsigned char>(sql[j])))
            ++j;
        std::string word = sql.substr(i, j - i);
        std::string key = lowerAscii(word);
        s.written.emplace(key, word);
        if (lowerAscii(previous) == "as")
            s.aliases.insert(key);
        previous = word;
        i = j;
    }
    return s;
}

// Column names as the server tables declare them, by their lower-case form (for "Select *").
const std::map<std::string, std::string>& declaredNames()
{
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m{{"id", "ID"}};
        for (const TableDef& t : serverTables()) {
            std::string cols = t.columns;
            std::size_t start = 0;
            while (start < cols.size()) {
                std::size_t end = cols.find(',', start);
                std::string def = cols.substr(start, end == std::string::npos ? std::string::npos : end - start);
                std::size_t a = def.find_first_not_of(' ');
                std::size_t b = def.find(' ', a);
                if (a != std::string::npos)
                    m.emplace(lowerAscii(def.substr(a, b - a)), def.substr(a, b - a));
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
        }
        return m;
    }();
    return names;
}

// What is left of the request's time in milliseconds, for statement_timeout (0: no limit).
long long timeoutMs(const RequestLimits& limits)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - std::chrono::steady_clock::now());
    return limits.deadline == std::chrono::steady_clock::time_point::max() ? 0 : std::max<long long>(1, left.count());
}

std::string statementTimeout(const RequestLimits& limits)
{
    return "SET LOCAL statement_timeout = " + std::to_string(timeoutMs(limits));
}

// The batch's own statements around the client's, prepared once per connection like them.
const Parameterized kBegin{"BEGIN ISOLATION LEVEL SERIALIZABLE", {}, ""};
// Every setting back to the session's start: a committed batch may have changed its session's for
// good (set_config(..., false): the time zone GetDate() uses, the search path, ...), and the
// pooled connection serves other clients next.
const Parameterized kReset{"RESET ALL", {}, ""};
// The search path and the time left, for this transaction.
const Parameterized kSettings{"SELECT pg_catalog.set_config('search_path', 'public', true), "
                              "pg_catalog.set_config('statement_timeout', $1, true)",
                              {}, "t"};
const Parameterized kCommit{"COMMIT", {}, ""};
// Session locks an earlier batch on this connection may have left (a failed batch's rollback keeps
// them): released before this batch runs.
const Parameterized kUnlock{"SELECT pg_catalog.pg_advisory_unlock_all()", {}, ""};

bool isSerializationFailure(const std::string& state)
{
    return state == "40001" || state == "40P01";
}

} // namespace

PgStorage::PgStorage(std::string url) : url_(std::move(url))
{
    auto admin = connectPg(Access::Admin);
    if (admin->scalar("SELECT to_regclass('vanta." + std::string(kMetaTable) + "') IS NOT NULL") != "t")
        throw Error("服务器数据库没有帐套信息，请先运行 init。");
    const char* keys[2][2] = {{"读取角色", "读取密码"}, {"写入角色", "写入密码"}};
    for (int i = 0; i < 2; ++i) {
        auto st = admin->prepare(std::string("SELECT 值 FROM ") + kMetaTable + " WHERE 名称=?1");
        st->bind(1, std::string(keys[i][0]));
        roles_[i] = st->step() ? st->text(0) : "";
        st->reset();
        st->bind(1, std::string(keys[i][1]));
        passwords_[i] = st->step() ? st->text(0) : "";
    }
    if (roles_[0].empty() || roles_[1].empty())
        throw Error("服务器数据库没有读写角色，请重新运行 init。");
    staffCheck_ = admin->scalar("SELECT to_regprocedure('public.vanta_staff_check(bigint,text)') IS NOT NULL") == "t";
    rowCap_ = admin->scalar("SELECT to_regprocedure('public.vanta_row_too_large()') IS NOT NULL") == "t";
    if (admin->scalar(std::string("SELECT 值 FROM ") + kMetaTable + " WHERE 名称='" + kStoresApartKey + "'") == "1") {
        storesSecret_ = admin->scalar(std::string("SELECT 值 FROM ") + kMetaTable + " WHERE 名称='" + kStoresSecretKey + "'");
        if (storesSecret_.empty())
            throw Error("服务器数据库缺少分店隔离的密钥，请重新运行 init。");
    }
    // Which result columns are dates or yes/no values, by table and column number.
    auto st = admin->prepare("SELECT a.attrelid::bigint, a.attnum, t.typname FROM pg_attribute a "
                             "JOIN pg_type t ON t.oid=a.atttypid JOIN pg_class c ON c.oid=a.attrelid "
                             "JOIN pg_namespace n ON n.oid=c.relnamespace "
                             "WHERE n.nspname='public' AND t.typname IN ('vanta_datetime','vanta_yesno') AND NOT a.attisdropped");
    while (st->step())
        columnKinds_[(st->integer(0) << 16) | st->integer(1)] = st->text(2) == "vanta_yesno" ? 'b' : 'd';
}

PgStorage::~PgStorage()
{
    returnUnusedNumbers();
}

std::shared_ptr<PgConnection> PgStorage::connectPg(Access access)
{
    const int slot = static_cast<int>(access);
    std::unique_ptr<PgConnection> conn;
    {
        std::lock_guard lock(poolMutex_);
        while (!idle_[slot].empty() && !conn) {
            conn = std::move(idle_[slot].back());
            idle_[slot].pop_back();
            // An idle connection has nothing to read: input means the server ended it meanwhile
            // (a restart, a terminated session), so it is closed and the next one tried.
            pollfd p{PQsocket(conn->raw()), POLLIN, 0};
            if (PQstatus(conn->raw()) != CONNECTION_OK || ::poll(&p, 1, 0) != 0)
                conn.reset();
        }
    }
    if (!conn) {
        if (access == Access::Admin) {
            conn = std::make_unique<PgConnection>(pgOpen(url_, {}, {}));
            conn->exec("SET search_path = vanta, public");
        } else {
            const int role = access == Access::Read ? 0 : 1;
            conn = std::make_unique<PgConnection>(pgOpen(url_, roles_[role], passwords_[role]));
            conn->exec("SET search_path = public");
        }
    }
    // Given back to the pool when healthy and idle, else closed.
    return std::shared_ptr<PgConnection>(conn.release(), [this, slot](PgConnection* c) {
        std::unique_ptr<PgConnection> owned(c);
        if (!owned->reusable())
            return;
        std::lock_guard lock(poolMutex_);
        if (idle_[slot].size() < kIdlePerAccess)
            idle_[slot].push_back(std::move(owned));
    });
}

std::shared_ptr<Database> PgStorage::connect(Access access)
{
    return connectPg(access);
}

std::optional<StaffLogin> PgStorage::findLogin(const std::string& login)
{
    auto db = connectPg(Access::Admin);
    // 登陆名 ignores case (citext); the exact spelling first.
    auto st = db->prepare("SELECT ID,密码,停用 FROM 职员信息 WHERE 登陆名=?1 ORDER BY 登陆名::text=?1 DESC, ID LIMIT 1");
    st->bind(1, login);
    if (!st->step())
        return std::nullopt;
    return StaffLogin{st->integer(0), st->text(1), st->integer(2) != 0};
}

std::string PgStorage::tableQuery(const std::string& serverSql, const RequestLimits& limits)
{
    std::string sql = translate(serverSql, Target::PostgreSQL);
    if (!iequalsAscii(firstWord(sql), "Select"))
        throw Error("查询只能是一条 Select 语句。");
    if (auto refused = refusedInPostgres(sql, true))
        throw Error(*refused);
    const Spellings spelling = spellingsOf(sql);
    // A row larger than the answer may be is refused by the server before it is sent, so the
    // gateway never holds it.
    if (rowCap_) {
        while (!sql.empty() && (std::isspace(static_cast<unsigned char>(sql.back())) || sql.back() == ';'))
            sql.pop_back();
        sql = "SELECT q.* FROM (" + sql + "\n) q WHERE CASE WHEN pg_catalog.pg_column_size(q.*) > " +
              std::to_string(limits.maxRowBytes) + " THEN public.vanta_row_too_large() ELSE true END";
    }
    auto db = connectPg(Access::Read);
    // Read-only twice over: the role may only read, and the transaction is read-only. It is
    // rolled back, so nothing a statement set for its session outlives it.
    db->exec("BEGIN TRANSACTION READ ONLY; " + statementTimeout(limits));
    std::string out;
    std::vector<char> kinds; // 'i' integer, 'f' other number, 'b' yes/no, 'd' date, 'l' logical, 't' text
    long long rows = 0;
    try {
    db->runWatched(sql, limits, true, [&](const PGresult* res) {
        const int n = PQnfields(res);
        if (kinds.empty() && n > 0) {
            for (int i = 0; i < n; ++i) {
                std::string name = PQfname(res, i);
                const Oid table = PQftable(res, i);
                const std::string key = lowerAscii(name);
                if (table != InvalidOid || spelling.aliases.count(key) || spelling.aliases.count(name)) {
                    auto w = spelling.written.find(key);
                    if (w != spelling.written.end())
                        name = w->second;
                    else if (auto d = declaredNames().find(key); d != declaredNames().end())
                        name = d->second;
                } else {
                    name.clear(); // an expression without a name of its own
                }
                if (i)
                    out += ',';
                out += csv::isPlainName(name) ? name : "Column" + std::to_string(i + 1);
                char kind = 't';
                switch (PQftype(res, i)) {
                case 16: kind = 'l'; break;
                case 20: case 21: case 23: case 26: kind = 'i'; break;
                case 700: case 701: case 1700: kind = 'f'; break;
                default: break;
                }
                if (table != InvalidOid) {
                    auto k = columnKinds_.find((static_cast<long long>(table) << 16) | PQftablecol(res, i));
                    if (k != columnKinds_.end())
                        kind = k->second;
                }
                kinds.push_back(kind);
            }
            out += "\r\n";
        }
        for (int r = 0; r < PQntuples(res); ++r) {
            if (++rows > limits.maxRows)
                throw Error(csv::tooLarge(limits));
            // The row's size before it is added: the caps hold per cell, and the answer's memory is
            // reserved before it grows. The time limit covers building the answer too.
            csv::checkTime(limits);
            std::size_t rowBytes = static_cast<std::size_t>(n) + 2;
            for (int i = 0; i < n; ++i) {
                const auto len = static_cast<std::size_t>(PQgetlength(res, r, i));
                rowBytes += kinds[static_cast<std::size_t>(i)] == 't' ? csv::textBytes(PQgetvalue(res, r, i), len) : len + 32;
            }
            if (rowBytes > limits.maxRowBytes)
                throw Error(csv::tooLarge(limits));
            csv::ensureRoom(out, rowBytes, limits);
            for (int i = 0; i < n; ++i) {
                if (i)
                    out += ',';
                if (PQgetisnull(res, r, i))
                    continue;
                const char* v = PQgetvalue(res, r, i);
                const auto len = static_cast<std::size_t>(PQgetlength(res, r, i));
                switch (kinds[static_cast<std::size_t>(i)]) {
                case 'b': out += std::string_view(v, len) == "0" ? "False" : "True"; break;
                case 'l': out += *v == 't' ? "1" : "0"; break;
                case 'i': out.append(v, len); break;
                case 'f': out += number::general(std::strtod(v, nullptr)); break;
                case 'd': out += normalizeDate(std::string_view(v, len)); break;
                default: csv::appendText(out, v, len); break;
                }
            }
            out += "\r\n";
        }
    });
    } catch (const PgFailure& f) {
        db->rollbackQuietly();
        db->releaseSessionHolds();
        if (f.state == "57014")
            throw Error(f.message);
        if (f.state == kRowTooLarge)
            throw Error(csv::tooLarge(limits));
        throw Error((f.state.compare(0, 2, "42") == 0 ? "语句有误：" : "查询失败：") + f.message);
    }
    // Nothing the query took for its session (an advisory lock, a LISTEN) stays on the pooled
    // connection for the next client.
    db->exec("ROLLBACK; " + std::string(PgConnection::kReleaseSessionHolds));
    if (out.size() > limits.maxAnswerBytes)
        throw Error("查询结果过大（超过 " + std::to_string(limits.maxAnswerBytes / (1024 * 1024)) + " MB），请缩小查询范围。");
    return out;
}

void PgStorage::runBatch(const std::vector<std::string>& statements, const RequestLimits& limits, const SessionStaff* staff)
{
    std::vector<std::string> sql;
    std::vector<std::optional<Parameterized>> shapes;
    bool anyShape = false;
    for (const auto& s : statements) {
        sql.push_back(translate(s, Target::PostgreSQL));
        if (auto refused = refusedInPostgres(sql.back(), false))
            throw Error("语句执行失败：" + *refused);
        shapes.push_back(parameterize(sql.back()));
        anyShape = anyShape || shapes.back();
    }
    // Values go as parameters of prepared statements: PostgreSQL parses and plans each form once
    // per connection instead of once per statement. A batch refused in that form runs once more
    // as written, so what it answers is what the statements themselves answer.
    bool asWritten = !anyShape;
    thread_local std::mt19937 rng(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        auto db = connectPg(Access::Write);
        asWritten = asWritten || !db->plainStrings();
        try {
            // Serializable: the batch sees and leaves the database as if it ran alone.
            // One round trip: begin, the settings, the session check, the statements, commit.
            std::vector<PipelineStep> steps;
            steps.reserve(sql.size() + 4);
            // A form this connection has prepared runs by name; else as text with parameters.
            auto add = [&](const Parameterized& p, std::vector<std::string> values) {
                std::string name = db->preparedStatement(p, limits);
                if (name.empty())
                    steps.push_back({p.text, {}, std::move(values), p.kinds});
                else
                    steps.push_back({{}, std::move(name), std::move(values), {}});
            };
            add(kBegin, {});
            add(kReset, {});
            add(kUnlock, {});
            add(kSettings, {std::to_string(timeoutMs(limits))});
            if (!storesSecret_.empty() && staff) {
                // The batch's staff member, by a token only the gateway can make: the row
                // security of the tables lets it write its own store's rows.
                static const Parameterized identity{"SELECT pg_catalog.set_config('vanta.member',$1,true), "
                                                    "pg_catalog.set_config('vanta.token',$2,true)",
                                                    {}, "tt"};
                add(identity, {std::to_string(staff->id), storeToken(storesSecret_, staff->id)});
            }
            if (staff && staffCheck_) {
                // The session's staff member first: disabled, removed or a new password ends it
                // here and nothing of the batch runs.
                static const Parameterized check{"SELECT public.vanta_staff_check($1,$2)", {}, "lt"};
                add(check, {std::to_string(staff->id), staff->hash});
            }
            for (std::size_t i = 0; i < sql.size(); ++i) {
                if (!asWritten && shapes[i])
                    add(*shapes[i], shapes[i]->values);
                else
                    steps.push_back({sql[i], {}, {}, {}});
            }
            add(kCommit, {});
            db->runPipeline(steps, limits);
            return;
        } catch (const PgFailure& f) {
            db->rollbackQuietly();
            if (f.state == kStaffGone || f.state == kStaffDisabled)
                throw SessionEnded(f.state == kStaffDisabled);
            if (!asWritten && !isSerializationFailure(f.state) && f.state != "57014" && f.state.compare(0, 2, "08") != 0) {
                asWritten = true;
                ++rerunAsWritten_;
                continue;
            }
            if (!isSerializationFailure(f.state) || attempt >= kMaxAttempts)
                throw Error("语句执行失败：" + f.message);
            // Wait a random while, growing with the attempts, then run the whole batch again.
            auto wait = std::chrono::milliseconds(1 + static_cast<int>(rng() % static_cast<unsigned>(2 << std::min(attempt, 7))));
            if (std::chrono::steady_clock::now() + wait >= limits.deadline)
                throw Error("语句执行失败：" + f.message);
            ++retries_;
            std::this_thread::sleep_for(wait);
        } catch (...) {
            db->rollbackQuietly();
            throw;
        }
    }
}

} // namespace vanta::gateway
