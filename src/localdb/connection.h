#pragma once
// A connection to the encrypted local database (SQLCipher) and its prepared statements.
// Open it around a piece of work and close it again; writes that belong together run in one
// transaction (Transaction below rolls back unless committed).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vanta::db {

// A bound or read value: Null, integer, floating point or text (UTF-8).
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

class Connection;

class Statement {
public:
    Statement(Connection& conn, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    // Binds by 1-based position.
    Statement& bind(int index, const Value& v);
    Statement& bindNull(int index);
    Statement& bind(int index, std::int64_t v);
    Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    Statement& bind(int index, double v);
    Statement& bind(int index, const std::string& v);
    Statement& bind(int index, const char* v) { return bind(index, std::string(v)); }
    void bindAll(const std::vector<Value>& values);

    // Steps once: true while a row is available.
    bool step();
    // Runs a statement without result rows to its end.
    void exec();
    // Clears bindings' results so the statement can run again with new values.
    void reset();

    int columnCount() const;
    std::string columnName(int col) const;
    // The declared type of a result column ("" for expressions).
    std::string columnDeclType(int col) const;
    Value value(int col) const;
    bool isNull(int col) const;
    std::int64_t integer(int col) const;
    double real(int col) const;
    std::string text(int col) const;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    Connection* conn_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
};

class Connection {
public:
    // Opens an existing database file with the key. Throws vanta::Error when the file is missing,
    // cannot be opened, is damaged or the key is wrong.
    Connection(const std::string& path, const std::string& key);
    // Opens or creates a database file (for the build step and tests); key may be empty for plain files.
    static Connection create(const std::string& path, const std::string& key);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;

    // Runs one or more statements without results.
    void exec(const std::string& sql);
    // Runs one statement with bound values; returns the number of rows changed.
    int execute(const std::string& sql, const std::vector<Value>& params = {});
    // The first column of the first row, or Null when there is no row.
    Value scalar(const std::string& sql, const std::vector<Value>& params = {});
    int changes() const;
    std::int64_t lastInsertId() const;

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // User tables in name order, without the system's own tables.
    std::vector<std::string> tableNames();
    // Column names of a table in their order.
    std::vector<std::string> columnNames(const std::string& table);

    const std::string& path() const { return path_; }
    sqlite3* handle() const { return db_; }
    // The most decrypted pages the connection keeps, in KiB (64 MiB unless set); another() takes
    // it over. A reading in the background that should not raise the program's peak memory sets
    // it lower.
    void setPageCacheKb(int kb);
    // A second connection to the same file with the same key, for reading on another thread
    // (a connection is used by one thread at a time). Sees only committed data.
    Connection another() const;

    // The text of the database's last error.
    std::string lastError() const;

private:
    Connection() = default;
    void openFile(const std::string& path, const std::string& key, bool create);
    // Opens with the value of PRAGMA key as it stands (a quoted passphrase or a raw key); empty: none.
    void openKeyed(const std::string& path, const std::string& keyValue, bool create);
    sqlite3* db_ = nullptr;
    std::string path_;
    std::string key_; // kept in memory only, for another()
    int cacheKb_ = 65536;
};

// Begins on construction; rolls back on destruction unless commit() was called. Inside a
// transaction already open on the connection it is a savepoint of it: its commit keeps the writes
// in the outer transaction, its rollback undoes only its own.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    void commit();

private:
    Connection& conn_;
    bool nested_ = false;
    bool done_ = false;
};

} // namespace vanta::db
