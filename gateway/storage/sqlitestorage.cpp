// The pre-update hook (Debian's SQLite has it) watches what a batch writes.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "sqlitestorage.h"

#include "answercsv.h"
#include "base/error.h"
#include "base/gbk.h"
#include "base/number.h"
#include "demoshop.h"
#include "functions.h"
#include "schema.h"
#include "serverdb.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace vanta::gateway {
namespace {

bool onlyBlanks(const char* tail)
{
    // Whitespace and ';' both count as blank, so a trailing semicolon is accepted; a null tail
    // counts as empty.
    for (; tail && *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
            return false;
    return true;
}

// One statement prepared on the connection; throws vanta::Error with the text to answer.
sqlite3_stmt* prepareSingle(sqlite3* db, const std::string& sql, bool mustRead)
{
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    // Clears any name left from an earlier prepare, so only a refusal during this prepare is
    // reported.
    ServerDb::takeDeniedFunction();
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK) {
        if (std::string denied = ServerDb::takeDeniedFunction(); !denied.empty())
            throw Error(functionRefused(denied));
        throw Error(std::string("语句有误：") + sqlite3_errmsg(db));
    }
    // A successful prepare with no statement means the text held only whitespace or comments.
    if (!st)
        throw Error("语句为空。");
    // sqlite3_prepare_v2 compiles only the first statement, so anything after it is refused rather
    // than silently skipped.
    if (!onlyBlanks(tail)) {
        sqlite3_finalize(st);
        throw Error("一次只能执行一条语句。");
    }
    // This check comes on top of the read-only connection and the authorizer.
    if (mustRead && !sqlite3_stmt_readonly(st)) {
        sqlite3_finalize(st);
        throw Error("查询只能读取数据。");
    }
    return st;
}

// Idle connections kept per access: enough for the requests the gateway serves at once.
constexpr std::size_t kIdlePerAccess = 8;

} // namespace

// One idle list per Access value, indexed by that value; the mutex guards all three lists.
struct SqliteStorage::Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<ServerDb>> idle[3];
};

// keeper_ is an Admin connection held for as long as the storage.
SqliteStorage::SqliteStorage(std::string path) : path_(std::move(path)), pool_(std::make_shared<Pool>())
{
    if (!std::filesystem::exists(path_))
        throw Error(path_ + " does not exist (run init first)");
    keeper_ = std::make_unique<ServerDb>(path_, Access::Admin);
    keeper_->scalar(std::string("SELECT count(*) FROM ") + kMetaTable); // maps the WAL index
    // Without statistics the planner takes a store's index for "分店ID=? and ID>? Order By ID" and
    // sorts the store's every row for each 1000-row pass of a download. A database made before init
    // gathered them gets them once here; failing that, the gateway serves as before.
    try {
        // sqlite_stat1 exists only after ANALYZE has run. Any error here is swallowed.
        if (keeper_->scalar("SELECT count(*) FROM sqlite_master WHERE name='sqlite_stat1'") == "0")
            keeper_->exec("ANALYZE");
    } catch (const Error&) {
    }
}

void SqliteStorage::initialize(const std::string& path, const std::string& accountSet, bool force, bool demo, int scale)
{
    namespace fs = std::filesystem;
    // With force, the file and its -wal and -shm files are removed, so no old journal is applied
    // to the new file.
    if (fs::exists(path)) {
        if (!force)
            throw Error(path + " already exists (use --force to replace it)");
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(path + suffix);
    }
    auto start = std::chrono::steady_clock::now();
    ServerDb db(path, Access::Admin, true);
    // A fresh file: seed without a journal or syncs, then switch to WAL for serving.
    db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;");
    createSchema(db, accountSet);
    if (demo) {
        // The whole demo seed is one transaction.
        db.exec("BEGIN");
        auto c = seedDemoShop(db, scale);
        db.exec("COMMIT");
        std::cout << "Demo shop seeded: " << c.goods << " goods, " << c.customers << " customers, " << c.stockRows
                  << " stock rows, " << c.documents << " documents\n";
    }
    // Seeded rows are written before the triggers exist, so they are stored in the form the seed
    // gave them.
    createTriggers(db);
    // The planner's statistics (see the constructor).
    db.exec("ANALYZE; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "Server database " << path << " created for account set " << accountSet << " in " << secs << " s\n";
}

std::shared_ptr<ServerDb> SqliteStorage::take(Access access)
{
    // The Access value indexes the pool's lists.
    const auto slot = static_cast<std::size_t>(access);
    std::unique_ptr<ServerDb> db;
    {
        std::lock_guard lock(pool_->mutex);
        if (!pool_->idle[slot].empty()) {
            // Reuses the most recently returned connection; if none is idle, a new one is opened
            // below.
            db = std::move(pool_->idle[slot].back());
            pool_->idle[slot].pop_back();
        }
    }
    if (!db)
        db = std::make_unique<ServerDb>(path_, access);
    // A weak pointer, so a connection that outlives the storage is just closed.
    std::weak_ptr<Pool> pool = pool_;
    return std::shared_ptr<ServerDb>(db.release(), [pool, slot](ServerDb* raw) {
        std::unique_ptr<ServerDb> owned(raw);
        auto p = pool.lock();
        // When the deleter returns here, owned closes the connection. That happens when the pool
        // is gone, a transaction or statement is still open, or the server is stopping. Each list
        // keeps at most kIdlePerAccess connections, and any extra ones close.
        if (!p || !owned->idle() || ServerDb::stopping())
            return;
        owned->resetForReuse();
        std::lock_guard lock(p->mutex);
        if (p->idle[slot].size() < kIdlePerAccess)
            p->idle[slot].push_back(std::move(owned));
    });
}

std::shared_ptr<Database> SqliteStorage::connect(Access access) { return take(access); }

std::optional<StaffLogin> SqliteStorage::findLogin(const std::string& login)
{
    // Uses an Admin connection because the authorizer makes 密码 read as NULL on the others.
    auto conn = take(Access::Admin);
    // Login names match without regard to ASCII case, the exact spelling first.
    Stmt st(conn->handle(), "SELECT ID,密码,停用 FROM 职员信息 WHERE 登陆名=?1 COLLATE NOCASE "
                            "ORDER BY 登陆名=?1 COLLATE BINARY DESC, ID LIMIT 1");
    st.bind(1, login);
    if (!st.step())
        return std::nullopt;
    const unsigned char* h = sqlite3_column_text(st.get(), 1);
    // A NULL hash becomes an empty string; any nonzero 停用 marks the staff member as disabled.
    return StaffLogin{sqlite3_column_int64(st.get(), 0), h ? reinterpret_cast<const char*>(h) : "",
                      sqlite3_column_int(st.get(), 2) != 0};
}

std::string SqliteStorage::tableQuery(const std::string& serverSql, const RequestLimits& limits)
{
    auto pooled = take(Access::Read);
    ServerDb& db = *pooled;
    // The limits are set before translating and preparing, so every step below runs under them.
    db.setDeadline(limits.deadline);
    db.setCancel(limits.clientGone);
    db.setMaxLength(limits.maxRowBytes);
    std::string sql = translate(serverSql, Target::SQLite);
    // Only a text whose first word is Select is prepared; prepareSingle then also requires a
    // read-only statement.
    if (!iequalsAscii(firstWord(sql), "Select"))
        throw Error("查询只能是一条 Select 语句。");
    sqlite3_stmt* st = prepareSingle(db.handle(), sql, true);
    std::string out;
    try {
        const int n = sqlite3_column_count(st);
        std::vector<bool> isBool(static_cast<std::size_t>(n)), isDate(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(st, i);
            std::string_view nm = name ? name : "";
            if (i)
                out += ',';
            // A name that csv::isPlainName rejects is replaced by its position, for example
            // Column3.
            out += csv::isPlainName(nm) ? std::string(nm) : "Column" + std::to_string(i + 1);
            // The declared type exists only for a column taken straight from a table, so only such
            // columns get True or False and date normalization.
            const char* decl = sqlite3_column_decltype(st, i);
            std::string d = decl ? decl : "";
            isBool[static_cast<std::size_t>(i)] = d == "BOOLEAN";
            isDate[static_cast<std::size_t>(i)] = d == "DATETIME";
        }
        out += "\r\n";
        int rc;
        long long rows = 0;
        // Each row's size is known before it is added: the caps hold per cell, and the answer's
        // memory is reserved before it grows. The time limit covers building the answer too.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (++rows > limits.maxRows)
                throw Error(csv::tooLarge(limits));
            csv::checkTime(limits);
            // The row needs n bytes for separators plus 2 for CRLF. Each text cell adds its CSV
            // size and 16, and each number adds 32. Text cells are checked against maxRowBytes one
            // at a time.
            std::size_t rowBytes = static_cast<std::size_t>(n) + 2;
            for (int i = 0; i < n; ++i) {
                int type = sqlite3_column_type(st, i);
                if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    auto len = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
                    rowBytes += text ? csv::textBytes(text, len) + 16 : 0;
                    if (rowBytes > limits.maxRowBytes)
                        throw Error(csv::tooLarge(limits));
                } else if (type != SQLITE_NULL) {
                    rowBytes += 32;
                }
            }
            // The answer's room is reserved before the row is written into it.
            csv::ensureRoom(out, rowBytes, limits);
            for (int i = 0; i < n; ++i) {
                if (i)
                    out += ',';
                int type = sqlite3_column_type(st, i);
                if (type == SQLITE_NULL)
                    continue;
                if (isBool[static_cast<std::size_t>(i)]) {
                    // Any nonzero stored value reads as True.
                    out += sqlite3_column_int64(st, i) != 0 ? "True" : "False";
                } else if (type == SQLITE_INTEGER) {
                    out += std::to_string(sqlite3_column_int64(st, i));
                } else if (type == SQLITE_FLOAT) {
                    out += number::general(sqlite3_column_double(st, i));
                } else {
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    auto len = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
                    // Date text is normalized on the way out, so rows stored as yyyy/m/d still
                    // answer as yyyy-mm-dd.
                    if (isDate[static_cast<std::size_t>(i)])
                        out += normalizeDate(std::string_view(text, len));
                    else
                        csv::appendText(out, text, len);
                }
            }
            out += "\r\n";
        }
        if (rc == SQLITE_INTERRUPT)
            throw Error(db.interruptMessage());
        // Extended result codes are on, so the low byte holds the primary code.
        if ((rc & 0xff) == SQLITE_NOMEM || (rc & 0xff) == SQLITE_TOOBIG)
            throw Error("查询结果过大或服务器内存已达上限，请缩小查询范围或稍后重试。");
        if (rc != SQLITE_DONE)
            throw Error(std::string("查询失败：") + sqlite3_errmsg(db.handle()));
        // A last check on the whole answer after every row has passed.
        if (out.size() > limits.maxAnswerBytes)
            throw Error("查询结果过大（超过 " + std::to_string(limits.maxAnswerBytes / (1024 * 1024)) +
                        " MB），请缩小查询范围。");
    } catch (...) {
        // The statement is finalized on any throw, including the limit errors raised inside the
        // loop.
        sqlite3_finalize(st);
        throw;
    }
    sqlite3_finalize(st);
    return out;
}

namespace {

// Text a statement writes that GBK cannot hold (the client reads everything back in GBK): the
// first such column, seen by SQLite's pre-update hook as each row is written.
struct GbkWatch {
    std::string table;
    // -1 while no offending column has been seen.
    int column = -1;

    static void hook(void* self, sqlite3* db, int op, const char*, const char* table, sqlite3_int64, sqlite3_int64)
    {
        auto* w = static_cast<GbkWatch*>(self);
        // Deletes write no new text, and only the first offending column is kept.
        if (op == SQLITE_DELETE || w->column >= 0)
            return;
        for (int i = 0; i < sqlite3_preupdate_count(db); ++i) {
            sqlite3_value* now = nullptr;
            // Only text values are checked; numbers, NULL and blobs are skipped.
            if (sqlite3_preupdate_new(db, i, &now) != SQLITE_OK || !now || sqlite3_value_type(now) != SQLITE_TEXT)
                continue;
            const std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(now)),
                                        static_cast<std::size_t>(sqlite3_value_bytes(now)));
            sqlite3_value* before = nullptr;
            // An update is judged by what it changes: a value stored before stays as it is.
            if (op == SQLITE_UPDATE && sqlite3_preupdate_old(db, i, &before) == SQLITE_OK && before &&
                sqlite3_value_type(before) == SQLITE_TEXT &&
                text == std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(before)),
                                         static_cast<std::size_t>(sqlite3_value_bytes(before))))
                continue;
            try {
                // gbk::fromUtf8 throws Error when a character has no GBK form.
                gbk::fromUtf8(text);
            } catch (const Error&) {
                w->table = table;
                // The index follows the table's column order, which SELECT * in check reproduces.
                w->column = i;
                return;
            }
        }
    }

    // Throws the refusal naming the column, when there was one.
    void check(sqlite3* db) const
    {
        if (column < 0)
            return;
        std::string name = "?";
        sqlite3_stmt* st = nullptr;
        // The table name is quoted, so Chinese or other names prepare as identifiers. If the
        // prepare fails, the name stays '?'.
        if (sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" LIMIT 0").c_str(), -1, &st, nullptr) ==
                SQLITE_OK &&
            column < sqlite3_column_count(st))
            name = sqlite3_column_name(st, column);
        sqlite3_finalize(st);
        // Inside runBatch, this throw rolls back the whole batch.
        throw Error("语句执行失败：" + table + "." + name + " 含有 GBK 无法表示的字符。");
    }
};

} // namespace

std::unique_lock<std::timed_mutex> SqliteStorage::writeLock(const RequestLimits& limits)
{
    // One writer at a time; the others wait no longer than their own time limit.
    std::unique_lock lock(writeMutex_, std::defer_lock);
    // Retries every 50 ms, checking the stop, the deadline and the client between attempts; the
    // lock is returned already held.
    while (!lock.try_lock_for(std::chrono::milliseconds(50))) {
        if (ServerDb::stopping())
            throw Error("服务器正在停止，请稍后重试。");
        if (std::chrono::steady_clock::now() > limits.deadline)
            throw Error("服务器忙，等待写入超过时限，请稍后重试。");
        if (limits.clientGone && limits.clientGone())
            throw Error("客户端已断开，语句已被中止。");
    }
    return lock;
}

void SqliteStorage::runBatch(const std::vector<std::string>& statements, const RequestLimits& limits,
                             const SessionStaff*)
{
    // The order is lock, connection, limits, hook, then BEGIN IMMEDIATE. All statements commit
    // together or none do.
    auto lock = writeLock(limits);
    auto pooled = take(Access::Write);
    ServerDb& db = *pooled;
    db.setDeadline(limits.deadline);
    db.setCancel(limits.clientGone);
    db.setMaxLength(limits.maxRowBytes);
    GbkWatch gbkWatch;
    // The hook points at gbkWatch on this stack frame, so both exit paths remove it.
    sqlite3_preupdate_hook(db.handle(), GbkWatch::hook, &gbkWatch);
    db.exec("BEGIN IMMEDIATE");
    try {
        for (const auto& s : statements) {
            // Each statement is translated and prepared alone, so a text holding two statements is
            // refused.
            sqlite3_stmt* st = prepareSingle(db.handle(), translate(s, Target::SQLite), false);
            int rc = sqlite3_step(st);
            // Rows that a statement returns are stepped past and dropped.
            while (rc == SQLITE_ROW)
                rc = sqlite3_step(st);
            // The message is read before the statement is finalized.
            std::string msg = rc == SQLITE_DONE        ? ""
                              : rc == SQLITE_INTERRUPT ? db.interruptMessage()
                                                       : sqlite3_errmsg(db.handle());
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE)
                throw Error("语句执行失败：" + msg);
            // Checked after each statement, so the batch stops at the first one that wrote text
            // GBK cannot hold.
            gbkWatch.check(db.handle());
        }
        sqlite3_preupdate_hook(db.handle(), nullptr, nullptr);
        db.exec("COMMIT");
    } catch (...) {
        // The rollback itself must not be interrupted.
        db.clearLimits();
        sqlite3_preupdate_hook(db.handle(), nullptr, nullptr);
        // Errors from the rollback are ignored so the original error is rethrown.
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::string SqliteStorage::newNumber(const std::string& kind, const std::string& day, const RequestLimits& limits)
{
    auto lock = writeLock(limits);
    // An Admin connection, because the authorizer refuses the internal counter table to Write
    // connections; the write lock still keeps writers one at a time.
    auto pooled = take(Access::Admin);
    ServerDb& db = *pooled;
    db.setDeadline(limits.deadline);
    // The number is read and advanced inside one immediate transaction, so two requests never
    // receive the same number.
    db.exec("BEGIN IMMEDIATE");
    try {
        std::string number = nextDocumentNumber(db, kind, day);
        db.exec("COMMIT");
        return number;
    } catch (...) {
        db.clearLimits();
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace vanta::gateway
