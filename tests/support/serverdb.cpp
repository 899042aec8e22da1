/*
 * Opens the test gateway's server database through one backend, chosen in the constructor by
 * GatewayProcess::onPostgres, and forwards every ServerDb call to it. The SQLite backend runs
 * statements through db::Connection as written. The PostgreSQL backend uses libpq: it rewrites ?
 * and ?N to $N, sends each parameter as text and parses result cells back into int64, double, text
 * or Null by column type. putText and restoreValue work as a pair: on PostgreSQL putText turns the
 * column into text and records its old type, which only restoreValue puts back.
 */
#include "serverdb.h"

#include "base/error.h"
#include "gatewayprocess.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <cstdlib>
#include <map>

namespace vanta::test {

// The interface both backends implement; ServerDb owns exactly one through backend_.
class ServerDb::Backend {
public:
    virtual ~Backend() = default;
    virtual void exec(const std::string& sql) = 0;
    virtual int execute(const std::string& sql, const std::vector<db::Value>& params) = 0;
    virtual std::vector<std::vector<db::Value>> rows(const std::string& sql, const std::vector<db::Value>& params) = 0;
    virtual db::Value putText(const std::string& table, const std::string& column, std::int64_t id,
                              const std::string& text) = 0;
    virtual void restoreValue(const std::string& table, const std::string& column, std::int64_t id,
                              const db::Value& old) = 0;
};

namespace {

std::string where(const std::string& table)
{
    return " From " + table + " Where ID=?1";
}

} // namespace

class ServerDb::Sqlite : public Backend {
public:
    explicit Sqlite(const std::string& path) : c_(path, "")
    {
        // The server's date triggers call the gateway's own function; dates are left as written.
        sqlite3_create_function(
            c_.handle(), "vanta_date", 1, SQLITE_UTF8, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value** v) { sqlite3_result_value(ctx, v[0]); }, nullptr, nullptr);
    }
    void exec(const std::string& sql) override { c_.exec(sql); }
    int execute(const std::string& sql, const std::vector<db::Value>& params) override { return c_.execute(sql, params); }
    std::vector<std::vector<db::Value>> rows(const std::string& sql, const std::vector<db::Value>& params) override
    {
        db::Statement st(c_, sql);
        st.bindAll(params);
        std::vector<std::vector<db::Value>> out;
        while (st.step()) {
            auto& row = out.emplace_back();
            for (int i = 0; i < st.columnCount(); ++i)
                row.push_back(st.value(i));
        }
        return out;
    }
    db::Value putText(const std::string& table, const std::string& column, std::int64_t id,
                      const std::string& text) override
    {
        // The old value is read first so the caller can pass it to restoreValue; SQLite's type
        // affinity keeps non-numeric text as text in an integer column, so no schema change is
        // needed.
        db::Value old = c_.scalar("Select " + column + where(table), {id});
        c_.execute("Update " + table + " Set " + column + "=?1 Where ID=?2", {text, id});
        return old;
    }
    void restoreValue(const std::string& table, const std::string& column, std::int64_t id,
                      const db::Value& old) override
    {
        c_.execute("Update " + table + " Set " + column + "=?1 Where ID=?2", {old, id});
    }

private:
    db::Connection c_;
};

class ServerDb::Postgres : public Backend {
public:
    // PQconnectdb returns a connection object even on failure, so the status is checked and turned
    // into an Error; the UTF8 client encoding makes text arrive as UTF-8.
    explicit Postgres(const std::string& url) : c_(PQconnectdb(url.c_str()))
    {
        if (PQstatus(c_) != CONNECTION_OK)
            throw Error("cannot connect to the server database: " + std::string(PQerrorMessage(c_)));
        PQsetClientEncoding(c_, "UTF8");
    }
    ~Postgres() override { PQfinish(c_); }

    void exec(const std::string& sql) override { check(PQexec(c_, sql.c_str()), sql); }
    int execute(const std::string& sql, const std::vector<db::Value>& params) override
    {
        PGresult* r = run(sql, params);
        // PQcmdTuples gives the affected-row count as a string, empty for commands that report
        // none, which atoi turns into 0.
        const int n = std::atoi(PQcmdTuples(r));
        PQclear(r);
        return n;
    }
    std::vector<std::vector<db::Value>> rows(const std::string& sql, const std::vector<db::Value>& params) override
    {
        PGresult* r = run(sql, params);
        std::vector<std::vector<db::Value>> out;
        for (int i = 0; i < PQntuples(r); ++i) {
            auto& row = out.emplace_back();
            for (int j = 0; j < PQnfields(r); ++j)
                row.push_back(cell(r, i, j));
        }
        PQclear(r);
        return out;
    }
    db::Value putText(const std::string& table, const std::string& column, std::int64_t id,
                      const std::string& text) override
    {
        // The column's own type, kept to restore it; the column holds any text meanwhile.
        PGresult* r = run("Select format_type(atttypid, atttypmod) From pg_attribute Where attrelid=?1::regclass "
                          "And attname=lower(?2)",
                          {table, column});
        // The type is kept under "table.column" for restoreValue; when the lookup finds no row,
        // bigint is assumed.
        types_[table + "." + column] = PQntuples(r) ? PQgetvalue(r, 0, 0) : "bigint";
        PQclear(r);
        // Read before the type change, so the old value comes back in its original type, e.g.
        // int64 from a bigint column; a missing row gives Null.
        std::vector<std::vector<db::Value>> was = rows("Select " + column + where(table), {id});
        // The column becomes text first because the untyped text parameter would otherwise have to
        // convert to the column's integer type.
        exec("Alter Table " + table + " Alter Column " + column + " Type text");
        execute("Update " + table + " Set " + column + "=?1 Where ID=?2", {text, id});
        return was.empty() ? db::Value() : was[0][0];
    }
    void restoreValue(const std::string& table, const std::string& column, std::int64_t id,
                      const db::Value& old) override
    {
        // The value goes back while the column is still text and before the type change, so the
        // Using cast converts the restored value, not the text putText stored, which may not cast.
        // Without an earlier putText for this column only the value is written.
        execute("Update " + table + " Set " + column + "=?1 Where ID=?2", {old, id});
        auto type = types_.find(table + "." + column);
        if (type != types_.end())
            exec("Alter Table " + table + " Alter Column " + column + " Type " + type->second + " Using " + column +
                 "::" + type->second);
    }

private:
    // ? and ?N outside quotes become $N.
    static std::string placeholders(const std::string& sql)
    {
        std::string out;
        int next = 0;
        char quote = 0;
        for (std::size_t i = 0; i < sql.size(); ++i) {
            const char ch = sql[i];
            // Inside quotes a ? is copied unchanged; a doubled quote closes and reopens the quote,
            // so it passes through too.
            if (quote) {
                if (ch == quote)
                    quote = 0;
                out += ch;
            } else if (ch == '\'' || ch == '"') {
                quote = ch;
                out += ch;
            } else if (ch == '?') {
                std::size_t j = i + 1;
                while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j])))
                    ++j;
                out += '$';
                // ?N keeps its number; a bare ? takes the next of its own count: "a=?, b=?3 Where
                // ID=?" becomes "a=$1, b=$3 Where ID=$2".
                out += j > i + 1 ? sql.substr(i + 1, j - i - 1) : std::to_string(++next);
                // Skips the digits just copied; the loop's ++i then moves past them.
                i = j - 1;
            } else {
                out += ch;
            }
        }
        return out;
    }
    static std::string text(const db::Value& v)
    {
        if (auto i = std::get_if<std::int64_t>(&v))
            return std::to_string(*i);
        if (auto d = std::get_if<double>(&v)) {
            // Independent of the process's locale: a test may run under a decimal comma.
            char buf[64];
            // to_chars with no format gives the shortest text that reads back to the same double.
            return std::string(buf, std::to_chars(buf, buf + sizeof buf, *d).ptr);
        }
        return std::get<std::string>(v);
    }
    static db::Value cell(PGresult* r, int row, int col)
    {
        if (PQgetisnull(r, row, col))
            return {};
        const char* v = PQgetvalue(r, row, col);
        switch (PQftype(r, col)) {
        case 16: // bool
            // PostgreSQL's text form of a boolean is "t" or "f", so true becomes 1 and false 0.
            return std::int64_t(v[0] == 't');
        case 20:
        case 21:
        case 23: // integers
            return std::int64_t(std::strtoll(v, nullptr, 10));
        case 700:
        case 701:
        case 1700: { // float, numeric; read as C does, whatever the locale
            double d = 0;
            std::from_chars(v, v + std::strlen(v), d);
            return d;
        }
        default:
            return std::string(v);
        }
    }
    PGresult* run(const std::string& sql, const std::vector<db::Value>& params)
    {
        // All texts are built before any pointer is taken, since values holds c_str() pointers
        // into texts that a later push_back could move; a null pointer is sent as SQL NULL.
        std::vector<std::string> texts;
        for (const auto& p : params)
            texts.push_back(db::isNull(p) ? std::string() : text(p));
        std::vector<const char*> values;
        for (std::size_t i = 0; i < params.size(); ++i)
            values.push_back(db::isNull(params[i]) ? nullptr : texts[i].c_str());
        const std::string pg = placeholders(sql);
        // No parameter types are given, so the server infers each from the statement; the final 0
        // asks for text results, which cell parses.
        return check(PQexecParams(c_, pg.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                  nullptr, 0),
                     pg);
    }
    PGresult* check(PGresult* r, const std::string& sql)
    {
        // On success the caller owns the result and must PQclear it; otherwise it is freed and
        // Error carries the server's message and the statement after placeholder rewriting.
        const auto status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return r;
        std::string message = PQresultErrorMessage(r);
        PQclear(r);
        throw Error(message + " in: " + sql);
    }

    PGconn* c_;
    // Original column types saved by putText, keyed "table.column".
    std::map<std::string, std::string> types_;
};

ServerDb::ServerDb(const GatewayProcess& gw)
{
    // gw.dbPath() serves as libpq's connection string on PostgreSQL and as the file path on
    // SQLite.
    if (GatewayProcess::onPostgres())
        backend_ = std::make_unique<Postgres>(gw.dbPath());
    else
        backend_ = std::make_unique<Sqlite>(gw.dbPath());
}

ServerDb::~ServerDb() = default;

void ServerDb::exec(const std::string& sql)
{
    backend_->exec(sql);
}

int ServerDb::execute(const std::string& sql, const std::vector<db::Value>& params)
{
    return backend_->execute(sql, params);
}

db::Value ServerDb::scalar(const std::string& sql, const std::vector<db::Value>& params)
{
    auto r = backend_->rows(sql, params);
    // Null when there is no row or the row has no columns; further rows and columns are ignored.
    return r.empty() || r[0].empty() ? db::Value() : r[0][0];
}

std::vector<std::vector<db::Value>> ServerDb::rows(const std::string& sql, const std::vector<db::Value>& params)
{
    return backend_->rows(sql, params);
}

db::Value ServerDb::putText(const std::string& table, const std::string& column, std::int64_t id,
                            const std::string& text)
{
    return backend_->putText(table, column, id, text);
}

void ServerDb::restoreValue(const std::string& table, const std::string& column, std::int64_t id, const db::Value& old)
{
    backend_->restoreValue(table, column, id, old);
}

} // namespace vanta::test
