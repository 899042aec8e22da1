#include "sqlitestorage.h"

#include "base/error.h"
#include "base/number.h"
#include "demoshop.h"
#include "schema.h"
#include "serverdb.h"

#include <cctype>
#include <filesystem>
#include <iostream>

namespace vanta::gateway {

bool iequalsAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string firstWord(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    std::size_t j = i;
    while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j])))
        ++j;
    return std::string(s.substr(i, j - i));
}

namespace csv {

bool isPlainName(std::string_view name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c >= 0x80))
            return false;
    return true;
}

void appendText(std::string& out, const char* text, std::size_t len)
{
    out += '"';
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] == '"')
            out += '"';
        out += text[i];
    }
    out += '"';
}

std::string tooLarge(const RequestLimits& limits)
{
    return "查询结果过大（超过 " + std::to_string(limits.maxRows) + " 行或 " +
           std::to_string(limits.maxAnswerBytes / (1024 * 1024)) + " MB），请缩小查询范围。";
}

} // namespace csv

namespace {

bool onlyBlanks(const char* tail)
{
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
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK)
        throw Error(std::string("语句有误：") + sqlite3_errmsg(db));
    if (!st)
        throw Error("语句为空。");
    if (!onlyBlanks(tail)) {
        sqlite3_finalize(st);
        throw Error("一次只能执行一条语句。");
    }
    if (mustRead && !sqlite3_stmt_readonly(st)) {
        sqlite3_finalize(st);
        throw Error("查询只能读取数据。");
    }
    return st;
}

} // namespace

SqliteStorage::SqliteStorage(std::string path) : path_(std::move(path))
{
    if (!std::filesystem::exists(path_))
        throw Error(path_ + " does not exist (run init first)");
    keeper_ = std::make_unique<ServerDb>(path_, Access::Admin);
    keeper_->scalar(std::string("SELECT count(*) FROM ") + kMetaTable); // maps the WAL index
}

void SqliteStorage::initialize(const std::string& path, const std::string& accountSet, bool force, bool demo, int scale)
{
    namespace fs = std::filesystem;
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
        db.exec("BEGIN");
        auto c = seedDemoShop(db, scale);
        db.exec("COMMIT");
        std::cout << "Demo shop seeded: " << c.goods << " goods, " << c.customers << " customers, " << c.stockRows
                  << " stock rows, " << c.documents << " documents\n";
    }
    createTriggers(db);
    db.exec("PRAGMA optimize; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "Server database " << path << " created for account set " << accountSet << " in " << secs << " s\n";
}

std::shared_ptr<Database> SqliteStorage::connect(Access access)
{
    return std::make_shared<ServerDb>(path_, access);
}

std::optional<StaffLogin> SqliteStorage::findLogin(const std::string& login)
{
    ServerDb conn(path_, Access::Admin);
    // Login names match without regard to ASCII case, the exact spelling first.
    Stmt st(conn.handle(), "SELECT ID,密码,停用 FROM 职员信息 WHERE 登陆名=?1 COLLATE NOCASE "
                           "ORDER BY 登陆名=?1 COLLATE BINARY DESC, ID LIMIT 1");
    st.bind(1, login);
    if (!st.step())
        return std::nullopt;
    const unsigned char* h = sqlite3_column_text(st.get(), 1);
    return StaffLogin{sqlite3_column_int64(st.get(), 0), h ? reinterpret_cast<const char*>(h) : "",
                      sqlite3_column_int(st.get(), 2) != 0};
}

std::string SqliteStorage::tableQuery(const std::string& serverSql, const RequestLimits& limits)
{
    ServerDb db(path_, Access::Read);
    db.setDeadline(limits.deadline);
    db.setCancel(limits.clientGone);
    std::string sql = translate(serverSql, Target::SQLite);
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
            out += csv::isPlainName(nm) ? std::string(nm) : "Column" + std::to_string(i + 1);
            const char* decl = sqlite3_column_decltype(st, i);
            std::string d = decl ? decl : "";
            isBool[static_cast<std::size_t>(i)] = d == "BOOLEAN";
            isDate[static_cast<std::size_t>(i)] = d == "DATETIME";
        }
        out += "\r\n";
        int rc;
        long long rows = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (++rows > limits.maxRows || out.size() > limits.maxAnswerBytes)
                throw Error(csv::tooLarge(limits));
            if ((rows & 1023) == 0 && (ServerDb::stopping() || std::chrono::steady_clock::now() > limits.deadline))
                throw Error(db.interruptMessage());
            for (int i = 0; i < n; ++i) {
                if (i)
                    out += ',';
                int type = sqlite3_column_type(st, i);
                if (type == SQLITE_NULL)
                    continue;
                if (isBool[static_cast<std::size_t>(i)]) {
                    out += sqlite3_column_int64(st, i) != 0 ? "True" : "False";
                } else if (type == SQLITE_INTEGER) {
                    out += std::to_string(sqlite3_column_int64(st, i));
                } else if (type == SQLITE_FLOAT) {
                    out += number::general(sqlite3_column_double(st, i));
                } else {
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    auto len = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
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
        if (rc != SQLITE_DONE)
            throw Error(std::string("查询失败：") + sqlite3_errmsg(db.handle()));
        if (out.size() > limits.maxAnswerBytes)
            throw Error("查询结果过大（超过 " + std::to_string(limits.maxAnswerBytes / (1024 * 1024)) + " MB），请缩小查询范围。");
    } catch (...) {
        sqlite3_finalize(st);
        throw;
    }
    sqlite3_finalize(st);
    return out;
}

void SqliteStorage::runBatch(const std::vector<std::string>& statements, const RequestLimits& limits, const SessionStaff*)
{
    std::lock_guard lock(writeMutex_);
    ServerDb db(path_, Access::Write);
    db.setDeadline(limits.deadline);
    db.setCancel(limits.clientGone);
    db.exec("BEGIN IMMEDIATE");
    try {
        for (const auto& s : statements) {
            sqlite3_stmt* st = prepareSingle(db.handle(), translate(s, Target::SQLite), false);
            int rc = sqlite3_step(st);
            while (rc == SQLITE_ROW)
                rc = sqlite3_step(st);
            std::string msg = rc == SQLITE_DONE ? "" : rc == SQLITE_INTERRUPT ? db.interruptMessage() : sqlite3_errmsg(db.handle());
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE)
                throw Error("语句执行失败：" + msg);
        }
        db.exec("COMMIT");
    } catch (...) {
        // The rollback itself must not be interrupted.
        db.clearLimits();
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::string SqliteStorage::newNumber(const std::string& kind, const std::string& day, const RequestLimits& limits)
{
    std::lock_guard lock(writeMutex_);
    ServerDb db(path_, Access::Admin);
    db.setDeadline(limits.deadline);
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
