#include "gatewayservice.h"

#include "base/error.h"
#include "base/gbk.h"
#include "base/number.h"
#include "dialect.h"
#include "querystring.h"
#include "serverdb.h"

#include <sodium.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>
#include <optional>
#include <vector>

namespace vanta::gateway {
namespace {

// A name or message for the log: at most max bytes, in quotes, no control characters.
std::string loggable(const std::string& text, std::size_t max = 64)
{
    std::string out;
    for (unsigned char c : text.substr(0, max))
        out += c < 0x20 || c == 0x7f || c == '\'' ? '?' : static_cast<char>(c);
    return "'" + out + "'";
}

// Logins held back by the throttle at one time; more are refused without waiting.
constexpr int kMaxWaitingLogins = 4;

constexpr std::string_view kBatchOpen = "Begin Tran";
constexpr std::string_view kBatchClose = " Commit Tran IsError:If @@TranCount>0 Rollback Tran";

bool iequals(std::string_view a, std::string_view b)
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

bool onlyBlanks(const char* tail)
{
    for (; tail && *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
            return false;
    return true;
}

// A result column named by an expression rather than a name gets a plain name, so a one-value
// query answers the seven-character header the client skips.
bool isPlainName(std::string_view name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c >= 0x80))
            return false;
    return true;
}

void appendText(std::string& out, const char* text, int len)
{
    out += '"';
    for (int i = 0; i < len; ++i) {
        if (text[i] == '"')
            out += '"';
        out += text[i];
    }
    out += '"';
}

// One SELECT statement prepared on a read-only connection; throws vanta::Error with the text
// to answer.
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

bool isDocumentKind(std::string_view kind)
{
    for (const char* k : {"IO", "IB", "SO", "SB", "PG", "SK", "FK"})
        if (kind == k)
            return true;
    return false;
}

std::string todayDigits()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

std::string nextDocumentNumber(ServerDb& db, const std::string& kind, const std::string& day)
{
    Stmt bump(db.handle(), std::string("INSERT INTO ") + kCounterTable +
                               " (种类,日期,计数) VALUES (?1,?2,1) ON CONFLICT(种类,日期) DO UPDATE SET 计数=计数+1"
                               " RETURNING 计数");
    Stmt exists(db.handle(), "SELECT 1 FROM 进销单据 WHERE 单据编号=?1 UNION ALL SELECT 1 FROM 收付款单 WHERE 单据编号=?1");
    for (;;) {
        bump.bind(1, kind).bind(2, day);
        if (!bump.step())
            throw Error("无法生成单据编号。");
        long long n = sqlite3_column_int64(bump.get(), 0);
        bump.run();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s-%s-%04lld", kind.c_str(), day.c_str(), n);
        exists.bind(1, std::string(buf));
        bool taken = exists.step();
        exists.reset();
        if (!taken)
            return buf;
    }
}

std::string hashPassword(const std::string& password)
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error("无法初始化密码模块。");
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.c_str(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_MIN * 512) != 0)
        throw Error("无法计算密码校验值。");
    return out;
}

GatewayService::GatewayService(std::string dbPath, StatementLimits limits, std::chrono::seconds sessionIdle)
    : dbPath_(std::move(dbPath)), limits_(limits), sessionIdle_(sessionIdle)
{
    if (sodium_init() < 0)
        throw Error("无法初始化密码模块。");
    unsigned char random[16];
    randombytes_buf(random, sizeof random);
    dummyHash_ = hashPassword(std::string(reinterpret_cast<const char*>(random), sizeof random));
    ServerDb db(dbPath_, Access::Admin);
    accountSet_ = db.scalar(std::string("SELECT 值 FROM ") + kMetaTable + " WHERE 名称='帐套'");
    if (accountSet_.empty())
        throw Error("服务器数据库没有帐套信息，请先运行 init。");
}

std::string GatewayService::errorText(const std::string& message)
{
    try {
        return gbk::fromUtf8("error:" + message);
    } catch (const Error&) {
        return "error";
    }
}

std::string GatewayService::handle(std::string_view rawQuery, const std::string& peer, const std::function<bool()>& clientGone)
{
    const auto start = std::chrono::steady_clock::now();
    RequestNote note;
    std::string body = answer(rawQuery, peer, clientGone, note);
    if (logRequests_) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const std::string line = requestLine(peer, note, ms, body) + "\n";
        std::fputs(line.c_str(), stderr); // one call: lines of several workers never mix
    }
    return body;
}

std::string GatewayService::requestLine(const std::string& peer, const RequestNote& note, double milliseconds,
                                        const std::string& body)
{
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f ms", milliseconds);
    std::string outcome;
    if (body.rfind("error:", 0) == 0) {
        outcome = "error";
        if (note.showError)
            outcome += " " + loggable(gbk::isValid(body) ? gbk::toUtf8(body.substr(6)) : std::string("?"), 240);
    } else {
        outcome = "ok, " + std::to_string(body.size()) + " bytes";
    }
    return "vanta-gateway: " + (peer.empty() ? std::string("-") : peer) + " " +
           (note.form.empty() ? std::string("unknown form") : note.form) + " user " +
           (note.user.empty() ? std::string("-") : loggable(note.user)) + " " + ms + " " + outcome;
}

std::string GatewayService::answer(std::string_view rawQuery, const std::string& peer,
                                   const std::function<bool()>& clientGone, RequestNote& note)
{
    try {
        // Decode every part byte-wise, then from GBK; a broken escape or non-GBK bytes refuse
        // the whole request.
        std::map<std::string, std::string> values;
        for (auto& [rawName, rawValue] : splitQuery(rawQuery)) {
            auto name = percentDecode(rawName);
            auto value = percentDecode(rawValue);
            if (!name || !value)
                return errorText("请求中的转义字符无效。");
            // A NUL would end the text early inside SQLite and drop the rest of a statement.
            if (name->find('\0') != std::string::npos || value->find('\0') != std::string::npos)
                return errorText("请求中含有空字符。");
            if (!gbk::isValid(*name) || !gbk::isValid(*value))
                return errorText("请求中的文字不是有效的 GBK 编码。");
            std::string key = gbk::toUtf8(*name);
            if (values.count(key))
                return errorText("请求参数重复：" + key);
            values[key] = gbk::toUtf8(*value);
        }
        if (values.count("uid") || values.count("pwd")) {
            note.form = "login";
            note.user = values.count("uid") ? values["uid"] : std::string();
            return login(values, peer);
        }

        auto sid = values.find("sid");
        std::optional<Session> session;
        if (sid != values.end())
            session = touchSession(sid->second);
        if (!session)
            return errorText("未登录或登录已过期，请重新连接服务器。");
        note.user = session->loginName;
        // A user disabled, removed or given a new password since the login loses the session.
        std::string refused = checkUser(sid->second, *session);
        if (!refused.empty())
            return errorText(refused);

        std::vector<std::string> forms;
        std::string kind;
        for (const auto& [key, value] : values) {
            if (key == "sid")
                continue;
            if (key == "tablesql" || key == "singlesql" || key == "isonline")
                forms.push_back(key);
            else if (key.size() == 9 && key.compare(0, 3, "Get") == 0 && key.compare(5, 4, "Code") == 0) {
                forms.push_back("number");
                kind = key.substr(3, 2);
            } else
                return errorText("无法识别的请求参数：" + key);
        }
        if (forms.size() != 1)
            return errorText("请求格式不正确。");
        const std::string& form = forms.front();
        note.form = form == "isonline"   ? "keep-alive"
                    : form == "tablesql" ? "table query"
                    : form == "singlesql" ? "transaction"
                                          : "new number " + kind;
        // An error of a statement may quote it: the log names the outcome only.
        note.showError = form != "tablesql" && form != "singlesql";
        if (form == "isonline")
            return {};
        if (form == "tablesql")
            return tableQuery(values["tablesql"], clientGone);
        if (form == "singlesql")
            return transaction(values["singlesql"], clientGone);
        if (!isDocumentKind(kind))
            return errorText("未知的单据类型：" + kind);
        return newNumber(kind);
    } catch (const std::exception& e) {
        return errorText(e.what());
    }
}

std::optional<GatewayService::Session> GatewayService::touchSession(const std::string& sid)
{
    std::lock_guard lock(sessionMutex_);
    auto now = std::chrono::steady_clock::now();
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = now - it->second.lastSeen > sessionIdle_ ? sessions_.erase(it) : std::next(it);
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
        return std::nullopt;
    it->second.lastSeen = now;
    return it->second;
}

std::string GatewayService::checkUser(const std::string& sid, const Session& session)
{
    std::string hash;
    bool found = false, disabled = false;
    {
        ServerDb conn(dbPath_, Access::Admin);
        Stmt st(conn.handle(), "SELECT 密码,停用 FROM 职员信息 WHERE ID=?1");
        st.bind(1, session.userId);
        if (st.step()) {
            found = true;
            const unsigned char* h = sqlite3_column_text(st.get(), 0);
            hash = h ? reinterpret_cast<const char*>(h) : "";
            disabled = sqlite3_column_int(st.get(), 1) != 0;
        }
    }
    if (found && !disabled && hash == session.passwordHash)
        return {};
    {
        std::lock_guard lock(sessionMutex_);
        sessions_.erase(sid);
    }
    return disabled ? "此用户已停用。" : "未登录或登录已过期，请重新连接服务器。";
}


std::string GatewayService::login(const std::map<std::string, std::string>& values, const std::string& peer)
{
    auto get = [&](const char* key) {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    const std::string db = get("db");
    const std::string user = get("uid");
    const std::string password = get("pwd");
    if (db != accountSet_ || (values.count("dbName") && get("dbName") != accountSet_))
        return errorText("帐套“" + db + "”不存在。");
    if (user.empty())
        return errorText("用户账号必须输入！");

    // Repeated failures of a name or an address wait ever longer; a long queue is refused at once.
    auto wait = throttle_.admit(user, peer);
    // Throttled attempts wait on a worker: only a few may, the others are refused at once.
    struct Waiting {
        std::atomic<int>& n;
        bool counted;
        ~Waiting()
        {
            if (counted)
                --n;
        }
    } waiting{waitingLogins_, wait && wait->count() > 0};
    if (waiting.counted && ++waitingLogins_ > kMaxWaitingLogins)
        wait.reset();
    if (!wait) {
        std::clog << "vanta-gateway: login of " << loggable(user) << " from " << peer << " refused: too many failures"
                  << std::endl;
        return errorText("登录失败次数过多，请稍后再试。");
    }
    for (auto until = std::chrono::steady_clock::now() + *wait; std::chrono::steady_clock::now() < until;) {
        if (ServerDb::stopping())
            return errorText("服务器正在停止，请稍后重试。");
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
    }

    long long id = 0;
    bool disabled = false;
    std::string hash;
    {
        ServerDb conn(dbPath_, Access::Admin);
        // Login names match without regard to ASCII case, the exact spelling first.
        Stmt st(conn.handle(), "SELECT ID,密码,停用 FROM 职员信息 WHERE 登陆名=?1 COLLATE NOCASE "
                               "ORDER BY 登陆名=?1 COLLATE BINARY DESC, ID LIMIT 1");
        st.bind(1, user);
        if (st.step()) {
            id = sqlite3_column_int64(st.get(), 0);
            const unsigned char* h = sqlite3_column_text(st.get(), 1);
            hash = h ? reinterpret_cast<const char*>(h) : "";
            disabled = sqlite3_column_int(st.get(), 2) != 0;
        }
    }
    // The same answer, and the same work, for an unknown user and a wrong password: an unknown
    // user's password is checked against a hash of a random password.
    const bool usable = id != 0 && hash.compare(0, 9, "$argon2id") == 0;
    const std::string& against = usable ? hash : dummyHash_;
    const bool matches = crypto_pwhash_str_verify(against.c_str(), password.c_str(), password.size()) == 0;
    if (!usable || !matches) {
        int failures = throttle_.failed(user, peer);
        std::clog << "vanta-gateway: failed login of " << loggable(user) << " from " << peer << " (" << failures
                  << (failures == 1 ? " failure)" : " failures)") << std::endl;
        return errorText("用户名或密码不正确。");
    }
    throttle_.succeeded(user);
    if (disabled)
        return errorText("此用户已停用。");

    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    std::string token = hex;
    {
        std::lock_guard lock(sessionMutex_);
        sessions_[token] = Session{id, hash, std::chrono::steady_clock::now(), user};
    }
    return "sid=" + token;
}

std::string GatewayService::tableQuery(const std::string& serverSql, const std::function<bool()>& clientGone)
{
    ServerDb db(dbPath_, Access::Read);
    const auto deadline = std::chrono::steady_clock::now() + limits_.query;
    db.setDeadline(deadline);
    db.setCancel(clientGone);
    std::string sql = translate(serverSql);
    if (!iequals(firstWord(sql), "Select"))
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
            out += isPlainName(nm) ? std::string(nm) : "Column" + std::to_string(i + 1);
            const char* decl = sqlite3_column_decltype(st, i);
            std::string d = decl ? decl : "";
            isBool[static_cast<std::size_t>(i)] = d == "BOOLEAN";
            isDate[static_cast<std::size_t>(i)] = d == "DATETIME";
        }
        out += "\r\n";
        int rc;
        long long rows = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (++rows > limits_.maxRows || out.size() > limits_.maxAnswerBytes)
                throw Error("查询结果过大（超过 " + std::to_string(limits_.maxRows) + " 行或 " +
                            std::to_string(limits_.maxAnswerBytes / (1024 * 1024)) + " MB），请缩小查询范围。");
            if ((rows & 1023) == 0 && (ServerDb::stopping() || std::chrono::steady_clock::now() > deadline))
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
                    int len = sqlite3_column_bytes(st, i);
                    if (isDate[static_cast<std::size_t>(i)])
                        out += normalizeDate(std::string_view(text, static_cast<std::size_t>(len)));
                    else
                        appendText(out, text, len);
                }
            }
            out += "\r\n";
        }
        if (rc == SQLITE_INTERRUPT)
            throw Error(db.interruptMessage());
        if (rc != SQLITE_DONE)
            throw Error(std::string("查询失败：") + sqlite3_errmsg(db.handle()));
        if (out.size() > limits_.maxAnswerBytes)
            throw Error("查询结果过大（超过 " + std::to_string(limits_.maxAnswerBytes / (1024 * 1024)) + " MB），请缩小查询范围。");
    } catch (...) {
        sqlite3_finalize(st);
        throw;
    }
    sqlite3_finalize(st);
    return gbk::fromUtf8(out);
}

std::string GatewayService::transaction(const std::string& text, const std::function<bool()>& clientGone)
{
    std::string_view t(text);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.remove_suffix(1);
    if (t.size() < kBatchOpen.size() + kBatchClose.size() || !iequals(t.substr(0, kBatchOpen.size()), kBatchOpen) ||
        !iequals(t.substr(t.size() - kBatchClose.size()), kBatchClose))
        return errorText("事务格式不正确。");
    std::string_view body = t.substr(kBatchOpen.size(), t.size() - kBatchOpen.size() - kBatchClose.size());
    auto statements = splitBatch(body);
    if (!statements)
        return errorText("事务格式不正确：每条语句都必须以 If @@Error>0 GoTo IsError 结束。");
    for (const auto& s : *statements) {
        std::string w = firstWord(s);
        if (!iequals(w, "Insert") && !iequals(w, "Update") && !iequals(w, "Delete"))
            return errorText("事务中只能执行 Insert、Update 和 Delete 语句。");
    }

    std::lock_guard lock(writeMutex_);
    ServerDb db(dbPath_, Access::Write);
    db.setDeadline(std::chrono::steady_clock::now() + limits_.batch);
    db.setCancel(clientGone);
    db.exec("BEGIN IMMEDIATE");
    try {
        for (const auto& s : *statements) {
            sqlite3_stmt* st = prepareSingle(db.handle(), translate(s), false);
            int rc = sqlite3_step(st);
            while (rc == SQLITE_ROW)
                rc = sqlite3_step(st);
            std::string msg = rc == SQLITE_DONE ? "" : rc == SQLITE_INTERRUPT ? db.interruptMessage() : sqlite3_errmsg(db.handle());
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE)
                throw Error("语句执行失败：" + msg);
        }
        db.exec("COMMIT");
    } catch (const std::exception& e) {
        // The rollback itself must not be interrupted.
        db.clearLimits();
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        return errorText(e.what());
    }
    return "0";
}

std::string GatewayService::newNumber(const std::string& kind)
{
    std::lock_guard lock(writeMutex_);
    ServerDb db(dbPath_, Access::Admin);
    db.setDeadline(std::chrono::steady_clock::now() + limits_.batch);
    db.exec("BEGIN IMMEDIATE");
    try {
        std::string number = nextDocumentNumber(db, kind, todayDigits());
        db.exec("COMMIT");
        return number;
    } catch (...) {
        db.clearLimits();
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace vanta::gateway
