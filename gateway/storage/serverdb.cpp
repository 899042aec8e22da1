// The pre-update hook (Debian's SQLite has it) is cleared when a connection is reused.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "serverdb.h"

#include "base/error.h"
#include "functions.h"
#include "text.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace vanta::gateway {
namespace {

// Every open connection, so a stopping server can interrupt what runs on them.
std::mutex gOpenMutex;
// Guarded by gOpenMutex. Each ServerDb adds its handle after a successful open and removes it
// before closing, so stopAll never interrupts a closed handle.
std::set<sqlite3*> gOpen;
// Set by stopAll and never cleared here. The progress and busy callbacks, the pool's return path
// and the write-lock wait all check it.
std::atomic<bool> gStopping{false};
// The function the authorizer refused last on this thread, for the refusal's text.
thread_local std::string gDeniedFunction;

// A NULL value gives an empty string, so callers that must tell NULL apart check the value's type
// first.
std::string columnText(sqlite3_value* v)
{
    const unsigned char* p = sqlite3_value_text(v);
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
}

// Days since 1970-01-01 of a normalized date text; false when it is not a date.
bool dayNumber(const std::string& iso, long long& days, long long& seconds)
{
    int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
    // n counts the fields read. A bare date gives 3 and leaves the time at zero; a date with only
    // an hour gives 4, with zero minutes and seconds.
    int n = std::sscanf(iso.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mi, &ss);
    if (n < 3 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    // Days from civil (proleptic Gregorian).
    y -= m <= 2;
    // January and February were counted into the previous year above, so each 400-year era starts
    // on 1 March and the leap day falls last. The era is rounded down for negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. Month 3 gives (0*153+2)/5 = 0 and month 4 gives
    // (153+2)/5 = 31, so each month starts after the days of those before it.
    const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years; subtracting 719468 makes 1970-01-01 day
    // 0.
    days = era * 146097 + static_cast<long long>(doe) - 719468;
    // Local wall-clock seconds with no time zone. They are used only for differences, so both
    // sides are counted the same way.
    seconds = days * 86400 + hh * 3600 + mi * 60 + ss;
    return true;
}

// Local time in the same yyyy-mm-dd hh:mm:ss form that normalizeDate produces.
std::string nowText()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Registered without SQLITE_DETERMINISTIC, so each call reads the clock again.
void fnGetDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    std::string now = nowText();
    sqlite3_result_text(ctx, now.c_str(), -1, SQLITE_TRANSIENT);
}

// datediff(unit, a, b): boundaries of the unit crossed from a to b, as the server counts them.
void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A NULL on either side gives NULL; the unit is not checked in that case.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string unit = lowerAscii(columnText(argv[0]));
    long long da, sa, db, sb;
    // A text that does not parse as a date gives NULL rather than an error.
    if (!dayNumber(normalizeDate(columnText(argv[1])), da, sa) || !dayNumber(normalizeDate(columnText(argv[2])), db, sb)) {
        sqlite3_result_null(ctx);
        return;
    }
    long long r;
    // The units d, dd, day, y and dy all count days. Weeks add 4 because day 0 was a Thursday, so
    // (days+4)/7 steps up on each Sunday: from a Saturday to the next day the result is 1. Hours,
    // minutes and seconds count boundaries crossed; for example, 10:59 to 11:00 is 1 hour.
    if (unit == "d" || unit == "dd" || unit == "day" || unit == "y" || unit == "dy")
        r = db - da;
    else if (unit == "wk" || unit == "ww" || unit == "week")
        r = (db + 4) / 7 - (da + 4) / 7;
    else if (unit == "hh" || unit == "hour")
        r = sb / 3600 - sa / 3600;
    else if (unit == "mi" || unit == "n" || unit == "minute")
        r = sb / 60 - sa / 60;
    else if (unit == "ss" || unit == "s" || unit == "second")
        r = sb - sa;
    else {
        int ya, ma, yb, mb;
        // Month and year units read only the first two fields of the normalized text.
        std::sscanf(normalizeDate(columnText(argv[1])).c_str(), "%d-%d", &ya, &ma);
        std::sscanf(normalizeDate(columnText(argv[2])).c_str(), "%d-%d", &yb, &mb);
        // Counts months crossed: from month 12 of one year to month 1 of the next gives
        // (12y+12+1)-(12y+12) = 1.
        if (unit == "m" || unit == "mm" || unit == "month")
            r = (yb * 12 + mb) - (ya * 12 + ma);
        else if (unit == "yy" || unit == "yyyy" || unit == "year")
            r = yb - ya;
        else {
            // An unrecognized unit fails the statement rather than guessing one.
            sqlite3_result_error(ctx, "DateDiff: unknown unit", -1);
            return;
        }
    }
    sqlite3_result_int64(ctx, r);
}

// Left/Right count characters (UTF-8 inside).
std::size_t utf8Offset(const std::string& s, long long chars)
{
    // Per character, steps over the lead byte and then over any continuation bytes (10xxxxxx). A
    // count past the end gives s.size(), and a count of zero or less gives 0.
    std::size_t i = 0;
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --chars;
    }
    return i;
}

std::size_t utf8Length(const std::string& s)
{
    std::size_t n = 0;
    // Counts every byte that is not a continuation byte, that is, one per character.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = columnText(argv[0]);
    // Cuts at a character boundary. For example, 2 on a three-character Chinese text returns its
    // first 6 bytes, and a negative count returns an empty text.
    std::string r = s.substr(0, utf8Offset(s, sqlite3_value_int64(argv[1])));
    sqlite3_result_text(ctx, r.c_str(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = columnText(argv[0]);
    long long n = sqlite3_value_int64(argv[1]);
    long long len = static_cast<long long>(utf8Length(s));
    // A count at or above the length returns the whole text, and a negative count is treated as 0,
    // which gives an empty text. For example, 1 on 'ab中' skips 2 characters and returns '中'.
    std::string r = n >= len ? s : s.substr(utf8Offset(s, len - (n < 0 ? 0 : n)));
    sqlite3_result_text(ctx, r.c_str(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

// A NULL argument gives an empty text rather than NULL.
void fnText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    std::string s = columnText(argv[0]);
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void fnNormalizeDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Numbers, NULL and blobs pass through unchanged; only text is reformatted.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    std::string s = normalizeDate(columnText(argv[0]));
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// F_客户价格(store, customer, goods, 0): the customer's price for the goods. The price of the
// customer's price scheme when it lists the goods, else the store's last sale price, else 0.
void fnCustomerPrice(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The lookups run on the calling connection, so they see the current transaction and go
    // through the same authorizer.
    sqlite3* db = sqlite3_context_db_handle(ctx);
    long long store = sqlite3_value_int64(argv[0]);
    long long customer = sqlite3_value_int64(argv[1]);
    long long goods = sqlite3_value_int64(argv[2]);
    // Found only when a row exists and its first column is not NULL. A failed prepare counts as
    // not found, and finalizing a null statement does nothing.
    auto lookup = [&](const char* sql, long long a, long long b, double& out) {
        sqlite3_stmt* st = nullptr;
        bool found = false;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, a);
            sqlite3_bind_int64(st, 2, b);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
                out = sqlite3_column_double(st, 0);
                found = true;
            }
        }
        sqlite3_finalize(st);
        return found;
    };
    double price = 0;
    // The scheme price comes first, then the store's 最后售价, then 0. The fourth argument is not
    // read.
    if (!lookup("Select P.价格 From 价格方案明细 P,客户信息 C Where C.ID=?1 and P.价格方案ID=C.价格方案ID and P.商品ID=?2",
                customer, goods, price))
        if (!lookup("Select 最后售价 From 综合库存 Where 分店ID=?1 and 商品ID=?2", store, goods, price))
            price = 0;
    sqlite3_result_double(ctx, price);
}

// A null text never matches.
bool startsWith(const char* s, const char* prefix)
{
    return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool isInternal(const char* table)
{
    return table && (std::strcmp(table, kMetaTable) == 0 || std::strcmp(table, kCounterTable) == 0);
}

// Called by SQLite while a statement is prepared. The Access value is read through the pointer
// given in the constructor, which points at the member access_ and so lives as long as the
// connection.
int authorize(void* user, int action, const char* a, const char* b, const char*, const char*)
{
    Access access = *static_cast<Access*>(user);
    // Admin connections pass every check, including internal tables, sqlite_ tables and 职员信息.
    if (access == Access::Admin)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    // For this action, b holds the function's name. Read connections may call only report
    // functions, and dangerous functions are refused on every non-Admin connection.
    case SQLITE_FUNCTION:
        // b: the function's name. Table queries call only what a report needs.
        if (!b || dangerousFunction(b) || (access == Access::Read && !reportFunction(b))) {
            // Recorded so that prepareSingle can answer with the function's name instead of
            // SQLite's generic refusal.
            gDeniedFunction = b ? b : "";
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    // BEGIN and COMMIT are allowed only on Write connections.
    case SQLITE_TRANSACTION:
        return access == Access::Write ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_READ:
        // a is the table and b the column. Internal and sqlite_ tables are refused outright.
        // SQLITE_IGNORE makes 密码 read as NULL instead of failing, so SELECT * on 职员信息 still
        // prepares.
        if (isInternal(a) || startsWith(a, "sqlite_"))
            return SQLITE_DENY;
        // Password hashes never leave the server.
        if (a && b && std::strcmp(a, "职员信息") == 0 && std::strcmp(b, "密码") == 0)
            return SQLITE_IGNORE;
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // Writes need a Write connection and never reach the internal tables, sqlite_ tables or
        // 职员信息.
        if (access != Access::Write || isInternal(a) || startsWith(a, "sqlite_") || (a && std::strcmp(a, "职员信息") == 0))
            return SQLITE_DENY;
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

} // namespace

std::string normalizeDate(std::string_view text)
{
    int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
    char sep1 = 0, sep2 = 0;
    std::string s(text);
    int consumed = 0;
    // %4d caps the year at four digits, and %2d caps month and day at two. Both separators must be
    // the same, either '/' or '-'; for example, yyyy/3/5 becomes yyyy-03-05.
    int n = std::sscanf(s.c_str(), "%4d%c%2d%c%2d%n", &y, &sep1, &m, &sep2, &d, &consumed);
    if (n < 5 || (sep1 != '/' && sep1 != '-') || sep2 != sep1 || m < 1 || m > 12 || d < 1 || d > 31)
        return s;
    // Whatever follows the day; when nothing does, the result is the date alone.
    std::string rest = s.substr(static_cast<std::size_t>(consumed));
    char buf[40];
    if (rest.empty()) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        return buf;
    }
    int c2 = 0;
    // The leading space skips any whitespace. An hour and a minute are required, and missing
    // seconds become 00, so 8:07 becomes 08:07:00.
    n = std::sscanf(rest.c_str(), " %2d:%2d:%2d%n", &hh, &mi, &ss, &c2);
    if (n < 2)
        return s;
    if (n == 2)
        ss = 0;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mi, ss);
    return buf;
}

ServerDb::ServerDb(const std::string& path, Access access, bool create) : access_(access)
{
    // NOMUTEX leaves locking to the caller, so a connection must be used by one thread at a time.
    // Read connections are also read-only at the file level, in addition to the authorizer.
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= access == Access::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    // A failed open can still return a handle that needs closing; a null handle means SQLite had
    // no memory for one.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error("无法打开服务器数据库：" + msg);
    }
    sqlite3_busy_handler(db_, onBusy, this);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_create_function(db_, "getdate", 0, SQLITE_UTF8, nullptr, fnGetDate, nullptr, nullptr);
    sqlite3_create_function(db_, "datediff", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnDateDiff, nullptr, nullptr);
    sqlite3_create_function(db_, "sql_left", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnLeft, nullptr, nullptr);
    sqlite3_create_function(db_, "sql_right", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnRight, nullptr, nullptr);
    sqlite3_create_function(db_, "sql_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnText, nullptr, nullptr);
    sqlite3_create_function(db_, "vanta_date", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnNormalizeDate, nullptr, nullptr);
    sqlite3_create_function(db_, "F_客户价格", 4, SQLITE_UTF8, nullptr, fnCustomerPrice, nullptr, nullptr);
    if (access != Access::Read)
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    sqlite3_set_authorizer(db_, authorize, &access_);
    // The progress callback runs about every 1000 virtual-machine steps.
    sqlite3_progress_handler(db_, 1000, onProgress, this);
    // Passing -1 reads the limit without changing it, so resetForReuse can undo setMaxLength.
    maxLength_ = sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, -1);
    // Registered only after every step above has succeeded.
    std::lock_guard lock(gOpenMutex);
    gOpen.insert(db_);
}

ServerDb::~ServerDb()
{
    {
        std::lock_guard lock(gOpenMutex);
        // Removed before closing, so stopAll cannot interrupt a handle being closed.
        // sqlite3_close_v2 delays the close while statements are still open.
        gOpen.erase(db_);
    }
    sqlite3_close_v2(db_);
}

int ServerDb::onProgress(void* self)
{
    auto* db = static_cast<ServerDb*>(self);
    // A nonzero return makes SQLite stop the statement with SQLITE_INTERRUPT.
    if (gStopping.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() > db->deadline_)
        return 1;
    // About every 64 000 steps: has the client gone meanwhile?
    if (db->gone_ && (++db->ticks_ & 63) == 0 && db->gone_()) {
        db->cancelled_ = true;
        return 1;
    }
    return 0;
}

int ServerDb::onBusy(void* self, int count)
{
    // Waits up to 10 s for a lock held elsewhere, but never past the deadline or a stop.
    auto* db = static_cast<ServerDb*>(self);
    // 2000 waits of 5 ms make about 10 s. Returning 0 lets the statement fail with SQLITE_BUSY.
    if (count >= 2000 || gStopping || std::chrono::steady_clock::now() > db->deadline_)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
}

void ServerDb::setCancel(std::function<bool()> gone)
{
    gone_ = std::move(gone);
}

void ServerDb::setDeadline(std::chrono::steady_clock::time_point deadline)
{
    deadline_ = deadline;
    // Installs the handler again, because clearLimits may have removed it.
    sqlite3_progress_handler(db_, 1000, onProgress, this);
}

void ServerDb::clearLimits()
{
    // Removes only the progress callback, so running statements are no longer interrupted; the
    // busy handler still checks the deadline and the stop.
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

void ServerDb::resetForReuse()
{
    // Every per-request field goes back to its constructor value. The pre-update hook is removed
    // so no pointer into a finished batch's stack stays registered.
    deadline_ = std::chrono::steady_clock::time_point::max();
    gone_ = nullptr;
    ticks_ = 0;
    cancelled_ = false;
    sqlite3_progress_handler(db_, 1000, onProgress, this);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, maxLength_);
    sqlite3_preupdate_hook(db_, nullptr, nullptr);
}

std::string ServerDb::interruptMessage() const
{
    // The stop is checked first, because stopAll's interrupt also ends statements with
    // SQLITE_INTERRUPT. After that, the client leaving is named, and any other interrupt is taken
    // as the deadline.
    if (gStopping)
        return "服务器正在停止，请稍后重试。";
    return cancelled_ ? "客户端已断开，语句已被中止。" : "语句执行超过时限，已被中止。";
}

std::string ServerDb::takeDeniedFunction()
{
    // Reading clears the name, so a later refusal of something else is not blamed on this
    // function.
    return std::exchange(gDeniedFunction, std::string());
}

void ServerDb::stopAll()
{
    // The flag is set before the interrupts, so statements that start after this pass are still
    // stopped by the progress callback.
    gStopping = true;
    std::lock_guard lock(gOpenMutex);
    for (sqlite3* db : gOpen)
        sqlite3_interrupt(db);
}

bool ServerDb::stopping()
{
    return gStopping;
}

void ServerDb::exec(const std::string& sql)
{
    char* err = nullptr;
    // The text may hold several statements; those before the failing one stay done.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw Error(msg);
    }
}

namespace {

// The Statement of an SQLite connection.
class SqliteStatement : public Statement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql) : st_(db, sql) {}
    Statement& bind(int i, long long v) override { st_.bind(i, v); return *this; }
    Statement& bind(int i, double v) override { st_.bind(i, v); return *this; }
    Statement& bind(int i, const std::string& v) override { st_.bind(i, v); return *this; }
    Statement& bindNull(int i) override { st_.bindNull(i); return *this; }
    bool step() override { return st_.step(); }
    void run() override { st_.run(); }
    void reset() override { st_.reset(); }
    // The column readers see the current row, so they are valid only after step has returned true.
    bool isNull(int col) override { return sqlite3_column_type(st_.get(), col) == SQLITE_NULL; }
    long long integer(int col) override { return sqlite3_column_int64(st_.get(), col); }
    double real(int col) override { return sqlite3_column_double(st_.get(), col); }
    std::string text(int col) override
    {
        // The explicit byte length keeps any NUL bytes inside the text.
        const unsigned char* p = sqlite3_column_text(st_.get(), col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_.get(), col)))
                 : std::string();
    }

private:
    Stmt st_;
};

} // namespace

// Throws Error if the text does not prepare, including when the authorizer refuses it.
std::unique_ptr<Statement> ServerDb::prepare(std::string_view sql)
{
    return std::make_unique<SqliteStatement>(db_, sql);
}

std::string ServerDb::lastError() const
{
    return sqlite3_errmsg(db_);
}

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db)
{
    // Only the first statement of the text is prepared; the rest is not looked at.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
        throw Error(sqlite3_errmsg(db));
}

Stmt::~Stmt()
{
    sqlite3_finalize(st_);
}

Stmt& Stmt::bind(int i, long long v)
{
    sqlite3_bind_int64(st_, i, v);
    return *this;
}

Stmt& Stmt::bind(int i, double v)
{
    sqlite3_bind_double(st_, i, v);
    return *this;
}

Stmt& Stmt::bind(int i, const std::string& v)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away after bind.
    sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bindNull(int i)
{
    sqlite3_bind_null(st_, i);
    return *this;
}

bool Stmt::step()
{
    // SQLITE_ROW gives true and SQLITE_DONE gives false; any other code throws with the
    // connection's message.
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        throw Error(sqlite3_errmsg(db_));
    return false;
}

void Stmt::run()
{
    // Any rows are stepped past and dropped. reset also clears the bindings to NULL, so the next
    // use must bind every parameter again.
    while (step()) {
    }
    reset();
}

void Stmt::reset()
{
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

} // namespace vanta::gateway
