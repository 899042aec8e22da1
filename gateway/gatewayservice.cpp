#include "gatewayservice.h"

#include "base/error.h"
#include "base/gbk.h"
#include "base/number.h"
#include "dialect.h"
#include "querystring.h"
#include "text.h"

#include <sodium.h>

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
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

// The answer in GBK, in a buffer of the answer's own size (GBK never takes more bytes than
// UTF-8). A character GBK cannot encode (an emoji stored by another program) goes out as "?", so
// one such value does not fail every query over its row; the log counts them.
std::string answerText(const std::string& utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error("无法转换文字编码。");
    std::string out(utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    int replaced = 0;
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1)) {
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // One character without a GBK form: a question mark in its place.
        const auto c = static_cast<unsigned char>(*in);
        const std::size_t len = std::min<std::size_t>(c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4, inLeft);
        in += len;
        inLeft -= len;
        if (toLeft == 0)
            break;
        *to++ = '?';
        --toLeft;
        ++replaced;
    }
    iconv_close(cd);
    out.resize(out.size() - toLeft);
    if (replaced > 0)
        std::clog << "vanta-gateway: a table query answer held " << replaced
                  << (replaced == 1 ? " character" : " characters") << " GBK cannot encode, sent as ?" << std::endl;
    return out;
}

constexpr std::string_view kBatchOpen = "Begin Tran";
constexpr std::string_view kBatchClose = " Commit Tran IsError:If @@TranCount>0 Rollback Tran";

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

GatewayService::GatewayService(Storage& storage, StatementLimits limits, std::chrono::seconds sessionIdle)
    : storage_(storage), limits_(limits), answerMemory_(limits.answerMemory), sessionIdle_(sessionIdle)
{
    // An answer and its GBK copy must fit the answers' memory together: a larger cap would refuse
    // answers under it as too much for the server, and an answer growing near it would reserve
    // more than it needs.
    limits_.maxAnswerBytes = std::min(limits_.maxAnswerBytes, limits_.answerMemory / 2);
    if (sodium_init() < 0)
        throw Error("无法初始化密码模块。");
    unsigned char random[16];
    randombytes_buf(random, sizeof random);
    dummyHash_ = hashPassword(std::string(reinterpret_cast<const char*>(random), sizeof random));
    accountSet_ = storage_.accountSet();
    if (accountSet_.empty())
        throw Error("服务器数据库没有帐套信息，请先运行 init。");
}

std::size_t GatewayService::maxRowBytes() const
{
    // Several rows may be held at once, each in its storage's and the answer's memory.
    return std::min(limits_.maxAnswerBytes, limits_.answerMemory / 16);
}

std::string GatewayService::errorText(const std::string& message)
{
    try {
        return gbk::fromUtf8("error:" + message);
    } catch (const Error&) {
        return "error";
    }
}

std::string GatewayService::handle(std::string_view rawQuery, const std::string& peer, const std::function<bool()>& clientGone,
                                  AnswerExtras* extras)
{
    const auto start = std::chrono::steady_clock::now();
    RequestNote note;
    std::string body = answer(rawQuery, peer, clientGone, note, extras);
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
                                   const std::function<bool()>& clientGone, RequestNote& note, AnswerExtras* extras)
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
            return login(values, peer, extras);
        }

        auto sid = values.find("sid");
        std::optional<Session> session;
        if (sid != values.end())
            session = touchSession(sid->second);
        if (!session)
            return errorText("未登录或登录已过期，请重新连接服务器。");
        note.user = session->loginName;
        // A well-formed transaction on a storage that checks the staff member in the batch's own
        // round trip skips the separate check; every other request is checked first.
        std::optional<std::vector<std::string>> batch;
        if (values.size() == 2 && values.count("singlesql") && storage_.checksStaffInBatch()) {
            std::string malformed;
            batch = batchStatements(values["singlesql"], malformed);
        }
        // A user disabled, removed or given a new password since the login loses the session.
        if (!batch) {
            std::string refused = checkUser(sid->second, *session);
            if (!refused.empty())
                return errorText(refused);
        }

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
            return tableQuery(values["tablesql"], clientGone, extras);
        if (form == "singlesql") {
            // The session's staff member goes with the batch: checked in its own transaction where
            // the storage can, and the store whose rows it may write where stores are kept apart.
            const SessionStaff staff{session->userId, session->passwordHash};
            try {
                return batch ? runTransaction(*batch, clientGone, &staff) : transaction(values["singlesql"], clientGone, &staff);
            } catch (const SessionEnded& e) {
                note.showError = true; // a fixed text, as when the session is checked first
                std::lock_guard lock(sessionMutex_);
                sessions_.erase(sid->second);
                return errorText(e.what());
            }
        }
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
    // Expired sessions are swept now and then (a chain has many); the one asked for is checked always.
    if (now - lastSweep_ > std::chrono::seconds(1)) {
        lastSweep_ = now;
        for (auto it = sessions_.begin(); it != sessions_.end();)
            it = now - it->second.lastSeen > sessionIdle_ ? sessions_.erase(it) : std::next(it);
    }
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
        return std::nullopt;
    if (now - it->second.lastSeen > sessionIdle_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.lastSeen = now;
    return it->second;
}

std::string GatewayService::checkUser(const std::string& sid, const Session& session)
{
    auto member = storage_.staff(session.userId);
    const bool disabled = member && member->disabled;
    if (member && !disabled && member->hash == session.passwordHash)
        return {};
    {
        std::lock_guard lock(sessionMutex_);
        sessions_.erase(sid);
    }
    return disabled ? "此用户已停用。" : "未登录或登录已过期，请重新连接服务器。";
}


std::string GatewayService::login(const std::map<std::string, std::string>& values, const std::string& peer,
                                  AnswerExtras* extras)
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

    // The password last found right for this name from this address gets in at once, without the
    // slow check and without waiting behind others' failures with the name, so guessing cannot
    // lock a till out; the account must be as it was then (same password hash, not disabled).
    // The pair's failures stay counted: clearing them would give a guesser checks at once again.
    if (auto known = knownLogins_.recognise(user, peer, password)) {
        auto member = storage_.findLogin(user);
        if (member && member->id == known->userId && !member->disabled && member->hash == known->storedHash)
            return openSession(member->id, member->hash, user);
        knownLogins_.forget(user, peer); // changed since: checked the usual way
    }

    // Every other password is checked, a right one accepted at once. A name that keeps failing
    // from an address gets one check at a time; its attempts meanwhile are turned away.
    if (!throttle_.beginCheck(user, peer)) {
        std::clog << "vanta-gateway: login of " << loggable(user) << " from " << peer
                  << " turned away: a failing attempt of that name is being checked" << std::endl;
        return errorText("登录过于频繁，请稍后再试。");
    }
    struct Checking {
        LoginThrottle& t;
        const std::string& user;
        const std::string& peer;
        ~Checking() { t.endCheck(user, peer); }
    } checking{throttle_, user, peer};

    // Login names match without regard to ASCII case, the exact spelling first.
    auto member = storage_.findLogin(user);
    const long long id = member ? member->id : 0;
    const bool disabled = member && member->disabled;
    const std::string hash = member ? member->hash : std::string();
    // The same answer, and the same work, for an unknown user and a wrong password: an unknown
    // user's password is checked against a hash of a random password.
    const bool usable = id != 0 && hash.compare(0, 9, "$argon2id") == 0;
    const std::string& against = usable ? hash : dummyHash_;
    const bool matches = crypto_pwhash_str_verify(against.c_str(), password.c_str(), password.size()) == 0;
    if (!usable || !matches) {
        int failures = 0;
        const auto hold = throttle_.failed(user, peer, &failures);
        std::clog << "vanta-gateway: failed login of " << loggable(user) << " from " << peer << " (" << failures
                  << (failures == 1 ? " failure)" : " failures)") << std::endl;
        // The answer is held back without holding a worker: the HTTP side sends it later.
        if (extras)
            extras->delay = std::chrono::duration_cast<std::chrono::milliseconds>(hold);
        return errorText("用户名或密码不正确。");
    }
    throttle_.succeeded(user, peer);
    if (disabled)
        return errorText("此用户已停用。");
    knownLogins_.remember(user, peer, password, {id, hash});
    return openSession(id, hash, user);
}

std::string GatewayService::openSession(long long userId, const std::string& passwordHash, const std::string& user)
{
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    std::string token = hex;
    {
        std::lock_guard lock(sessionMutex_);
        sessions_[token] = Session{userId, passwordHash, std::chrono::steady_clock::now(), user};
    }
    return "sid=" + token;
}

std::string GatewayService::tableQuery(const std::string& serverSql, const std::function<bool()>& clientGone,
                                       AnswerExtras* extras)
{
    RequestLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + limits_.query;
    limits.clientGone = clientGone;
    limits.maxRows = limits_.maxRows;
    limits.maxAnswerBytes = limits_.maxAnswerBytes;
    limits.maxRowBytes = maxRowBytes();
    // The answer's memory is counted from its first byte until it has been sent.
    auto room = std::make_shared<AnswerMemory::Reservation>(answerMemory_);
    std::size_t reached = 0; // the most it held
    limits.reserve = [&limits, &room, &reached](std::size_t bytes) {
        room->grow(bytes, limits.deadline, limits.clientGone);
        reached = std::max(reached, bytes);
    };
    std::string utf8;
    for (;;) {
        try {
            utf8 = storage_.tableQuery(serverSql, limits);
            break;
        } catch (const AnswerMemory::GaveWay&) {
            // It gave its room to others that held more: once as much is free again, it is
            // built again, within its own time limit.
            room->shrink(0);
            if (!answerMemory_.waitForRoom(reached, limits.deadline, clientGone))
                throw;
        }
    }
    room->grow(utf8.capacity() + utf8.size(), limits.deadline, clientGone); // with its GBK copy
    std::string body = answerText(utf8);
    utf8 = std::string();
    room->shrink(body.size());
    if (extras)
        extras->hold = room;
    return body;
}

std::optional<std::vector<std::string>> GatewayService::batchStatements(const std::string& text, std::string& error)
{
    std::string_view t(text);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.remove_suffix(1);
    if (t.size() < kBatchOpen.size() + kBatchClose.size() || !iequalsAscii(t.substr(0, kBatchOpen.size()), kBatchOpen) ||
        !iequalsAscii(t.substr(t.size() - kBatchClose.size()), kBatchClose)) {
        error = "事务格式不正确。";
        return std::nullopt;
    }
    std::string_view body = t.substr(kBatchOpen.size(), t.size() - kBatchOpen.size() - kBatchClose.size());
    auto statements = splitBatch(body);
    if (!statements) {
        error = "事务格式不正确：每条语句都必须以 If @@Error>0 GoTo IsError 结束。";
        return std::nullopt;
    }
    for (const auto& s : *statements) {
        std::string w = firstWord(s);
        if (!iequalsAscii(w, "Insert") && !iequalsAscii(w, "Update") && !iequalsAscii(w, "Delete")) {
            error = "事务中只能执行 Insert、Update 和 Delete 语句。";
            return std::nullopt;
        }
    }
    return statements;
}

std::string GatewayService::transaction(const std::string& text, const std::function<bool()>& clientGone,
                                        const SessionStaff* staff)
{
    std::string error;
    auto statements = batchStatements(text, error);
    if (!statements)
        return errorText(error);
    return runTransaction(*statements, clientGone, staff);
}

std::string GatewayService::runTransaction(const std::vector<std::string>& statements, const std::function<bool()>& clientGone,
                                           const SessionStaff* staff)
{
    RequestLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + limits_.batch;
    limits.clientGone = clientGone;
    limits.maxAnswerBytes = limits_.maxAnswerBytes;
    limits.maxRowBytes = maxRowBytes();
    try {
        storage_.runBatch(statements, limits, staff);
    } catch (const SessionEnded&) {
        throw;
    } catch (const std::exception& e) {
        return errorText(e.what());
    }
    return "0";
}

std::string GatewayService::newNumber(const std::string& kind)
{
    RequestLimits limits;
    limits.deadline = std::chrono::steady_clock::now() + limits_.batch;
    return storage_.newNumber(kind, todayDigits(), limits);
}

} // namespace vanta::gateway
