#include "localdb/connection.h"

#include "base/error.h"
#include "base/sql.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>

namespace vanta::db {
namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    std::string msg = what;
    if (db)
        msg += "：" + std::string(sqlite3_errmsg(db));
    throw Error(msg);
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// SQLCipher 3 turns the passphrase into the page key with PBKDF2-HMAC-SHA1 over the file's salt
// (its first 16 bytes), 64 000 rounds: tens of milliseconds on every opening, and the client opens
// Ledo.db around each piece of work. The key derived once is kept in memory for that passphrase
// and salt and handed to SQLCipher as a raw key afterwards, which gives the same page key without
// deriving it again. The file, its key and its format are unchanged; a raw key that does not open
// the file falls back to the passphrase.
constexpr int kKdfRounds = 64000;
using Salt = std::array<unsigned char, 16>;

struct DerivedKey {
    std::string passphrase;
    Salt salt{};
    std::string pragma; // PRAGMA key value: "x'<64 hex digits>'"
};

std::mutex derivedLock;
std::vector<DerivedKey> derivedKeys; // few: one per passphrase and file salt of the run

bool readSalt(const std::string& path, Salt& salt)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const bool ok = std::fread(salt.data(), 1, salt.size(), f) == salt.size();
    std::fclose(f);
    // A plain SQLite file starts with its format text, not a salt.
    return ok && std::string(reinterpret_cast<const char*>(salt.data()), 15) != "SQLite format 3";
}

// The raw key for the file's salt (derived now when not kept yet), or empty text.
std::string rawKeyFor(const std::string& path, const std::string& passphrase, bool& kept)
{
    Salt salt;
    if (passphrase.empty() || !readSalt(path, salt))
        return {};
    {
        std::lock_guard<std::mutex> hold(derivedLock);
        for (const auto& k : derivedKeys)
            if (k.salt == salt && k.passphrase == passphrase) {
                kept = true;
                return k.pragma;
            }
    }
    kept = false;
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                               static_cast<int>(salt.size()), kKdfRounds, sizeof key, key) != 1)
        return {};
    static const char* hex = "0123456789ABCDEF";
    std::string pragma = "\"x'";
    for (unsigned char c : key) {
        pragma += hex[c >> 4];
        pragma += hex[c & 15];
    }
    return pragma + "'\"";
}

void keepRawKey(const std::string& path, const std::string& passphrase, const std::string& pragma)
{
    Salt salt;
    if (!readSalt(path, salt))
        return;
    std::lock_guard<std::mutex> hold(derivedLock);
    for (const auto& k : derivedKeys)
        if (k.salt == salt && k.passphrase == passphrase)
            return;
    derivedKeys.push_back({passphrase, salt, pragma});
}

} // namespace

// ---- Statement ----

Statement::Statement(Connection& conn, const std::string& sql) : conn_(&conn), sql_(sql)
{
    if (sqlite3_prepare_v2(conn.handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        fail(conn.handle(), "数据库语句错误");
}

Statement::~Statement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_), sql_(std::move(other.sql_))
{
    other.stmt_ = nullptr;
}

Statement& Statement::bind(int index, const Value& v)
{
    if (std::holds_alternative<std::monostate>(v))
        return bindNull(index);
    if (auto i = std::get_if<std::int64_t>(&v))
        return bind(index, *i);
    if (auto d = std::get_if<double>(&v))
        return bind(index, *d);
    return bind(index, std::get<std::string>(v));
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(stmt_, index);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t v)
{
    sqlite3_bind_int64(stmt_, index, v);
    return *this;
}

Statement& Statement::bind(int index, double v)
{
    sqlite3_bind_double(stmt_, index, v);
    return *this;
}

Statement& Statement::bind(int index, const std::string& v)
{
    sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

void Statement::bindAll(const std::vector<Value>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i + 1), values[i]);
}

bool Statement::step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(conn_->handle(), "数据库操作失败");
}

void Statement::exec()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::columnName(int col) const
{
    const char* n = sqlite3_column_name(stmt_, col);
    return n ? n : "";
}

std::string Statement::columnDeclType(int col) const
{
    const char* t = sqlite3_column_decltype(stmt_, col);
    return t ? t : "";
}

Value Statement::value(int col) const
{
    switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_NULL:
        return std::monostate{};
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, col);
    default:
        return text(col);
    }
}

bool Statement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }

std::string Statement::text(int col) const
{
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
}

// ---- Connection ----

Connection::Connection(const std::string& path, const std::string& key)
{
    if (!fileExists(path))
        throw Error("数据库文件不存在：" + path);
    openFile(path, key, false);
}

Connection Connection::another() const
{
    Connection c(path_, key_);
    if (cacheKb_ != c.cacheKb_)
        c.setPageCacheKb(cacheKb_);
    return c;
}

void Connection::setPageCacheKb(int kb)
{
    exec("PRAGMA cache_size = -" + std::to_string(kb) + ";");
    cacheKb_ = kb;
}

Connection Connection::create(const std::string& path, const std::string& key)
{
    Connection c;
    c.openFile(path, key, true);
    return c;
}

void Connection::openFile(const std::string& path, const std::string& key, bool create)
{
    path_ = path;
    key_ = key;
    if (!create && !key.empty()) {
        bool kept = false;
        const std::string raw = rawKeyFor(path, key, kept);
        if (!raw.empty()) {
            try {
                openKeyed(path, raw, false);
                if (!kept)
                    keepRawKey(path, key, raw);
                return;
            } catch (const Error&) {
                // not this file's key after all (or the file is in trouble): the passphrase decides
            }
        }
    }
    openKeyed(path, key.empty() ? std::string() : sql::quote(key), create);
}

void Connection::openKeyed(const std::string& path, const std::string& keyValue, bool create)
{
    // Each connection stays on one thread at a time, so SQLite's per-call locking is not needed;
    // it costs a lock and an unlock on every column read of a big list. Nothing reads SQLite's
    // memory statistics either, which otherwise take a process-wide lock on every allocation
    // (imports and big lists make millions); set once, before SQLite starts.
    static const int noMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)noMemoryStatistics;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error("无法打开数据库：" + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
        if (!keyValue.empty())
            exec("PRAGMA key = " + keyValue + ";");
        // Reading the schema proves the key and the file: a wrong key or a damaged file fails here.
        scalar("SELECT count(*) FROM sqlite_master");
        exec("PRAGMA foreign_keys = OFF;");
        // Big lists read many pages at random (index lookups per row); a larger page cache keeps
        // them decrypted instead of decrypting the same pages again. Memory is taken only as pages
        // are read and given back when the connection closes.
        exec("PRAGMA cache_size = -" + std::to_string(cacheKb_) + ";");
        exec("PRAGMA temp_store = MEMORY;");
    } catch (const Error&) {
        const int code = sqlite3_errcode(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        if (code == SQLITE_NOTADB)
            throw Error("无法打开数据库：密码不正确，或文件不是本系统的数据库。");
        if (code == SQLITE_CORRUPT)
            throw Error("无法打开数据库：文件已损坏或不完整。");
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw Error("无法打开数据库：文件正被另一个程序写入，请稍后再试。");
        throw Error("无法打开数据库：文件已损坏或密码不正确。");
    }
}

Connection::~Connection()
{
    if (db_)
        sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept
    : db_(other.db_), path_(std::move(other.path_)), key_(std::move(other.key_)), cacheKb_(other.cacheKb_)
{
    other.db_ = nullptr;
}

void Connection::exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw Error("数据库操作失败：" + msg);
    }
}

int Connection::execute(const std::string& sql, const std::vector<Value>& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    st.exec();
    return changes();
}

Value Connection::scalar(const std::string& sql, const std::vector<Value>& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    if (!st.step())
        return std::monostate{};
    return st.value(0);
}

int Connection::changes() const { return sqlite3_changes(db_); }
std::int64_t Connection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

void Connection::begin() { exec("BEGIN IMMEDIATE;"); }
void Connection::commit() { exec("COMMIT;"); }

void Connection::rollback()
{
    if (inTransaction())
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

bool Connection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::vector<std::string> Connection::tableNames()
{
    // Binary order of the names, as the system lists tables: Latin names come before Chinese ones.
    Statement st(*this, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    std::vector<std::string> names;
    while (st.step())
        names.push_back(st.text(0));
    return names;
}

std::vector<std::string> Connection::columnNames(const std::string& table)
{
    Statement st(*this, "PRAGMA table_info(" + sql::quote(table) + ")");
    std::vector<std::string> cols;
    while (st.step())
        cols.push_back(st.text(1));
    return cols;
}

std::string Connection::lastError() const { return db_ ? sqlite3_errmsg(db_) : ""; }

// ---- Transaction ----

// Inside a caller's transaction a savepoint stands in, so a step that keeps its own writes
// together can also run as part of a larger piece of work that must land as a whole.
Transaction::Transaction(Connection& c) : conn_(c), nested_(c.inTransaction())
{
    if (nested_)
        conn_.exec("SAVEPOINT vanta_nested;");
    else
        conn_.begin();
}

Transaction::~Transaction()
{
    if (done_)
        return;
    if (!nested_)
        conn_.rollback();
    else if (conn_.inTransaction())
        sqlite3_exec(conn_.handle(), "ROLLBACK TO vanta_nested; RELEASE vanta_nested;", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    conn_.exec(nested_ ? "RELEASE vanta_nested;" : "COMMIT;");
    done_ = true;
}

} // namespace vanta::db
