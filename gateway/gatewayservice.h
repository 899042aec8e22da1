#pragma once
// The five request forms of the gateway page: login, table query, transaction, new number and
// keep-alive. Takes the raw query string of a request and gives the body to send back (GBK).
#include "answermemory.h"
#include "knownlogins.h"
#include "loginthrottle.h"
#include "storage.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vanta::gateway {

// The document kinds that have numbers.
bool isDocumentKind(std::string_view kind);
// Today as yyyymmdd (local time).
std::string todayDigits();
// libsodium password hash string of a password (fast limits: the login must stay quick).
std::string hashPassword(const std::string& password);

// What one request may cost: a statement running longer is interrupted and its work rolled
// back; an answer growing past the caps is refused rather than cut short.
struct StatementLimits {
    std::chrono::milliseconds query{std::chrono::seconds(5)};
    std::chrono::milliseconds batch{std::chrono::seconds(5)};
    long long maxRows = 1000000;
    // At most half the answers' memory (the answer and its GBK copy).
    std::size_t maxAnswerBytes = 128u * 1024 * 1024;
    // What the answers in flight may take together; more waits (until the request's deadline)
    // or is refused.
    std::size_t answerMemory = 192u * 1024 * 1024; // 3/8 of the gateway's 512 MB ceiling
};

// What goes with an answer besides its body.
struct AnswerExtras {
    std::shared_ptr<void> hold;         // keeps the answer's memory counted: release once sent
    std::chrono::milliseconds delay{0}; // send the answer no sooner (a failed login's hold)
};

class GatewayService {
public:
    explicit GatewayService(Storage& storage, StatementLimits limits = {},
                            std::chrono::seconds sessionIdle = std::chrono::minutes(30));

    // rawQuery: what follows "?" in the request target, still escaped; peer: the client's
    // address (for throttling failed logins); clientGone, when given, tells whether the client has
    // left, so a long statement can stop early. Returns the GBK body.
    // extras, when given, receives what goes with the answer (its memory, a delay); without it a
    // failed login's hold is not kept.
    std::string handle(std::string_view rawQuery, const std::string& peer = {},
                       const std::function<bool()>& clientGone = {}, AnswerExtras* extras = nullptr);

    // Error answers: "error:" + the message, in GBK.
    static std::string errorText(const std::string& message);

    // The largest answer in effect (the cap, or half the answers' memory when that is less).
    std::size_t maxAnswerBytes() const { return limits_.maxAnswerBytes; }
    // The memory answers in flight share (long request heads count against it too).
    AnswerMemory& answerMemory() { return answerMemory_; }

    // One line per request on standard error (form, user, time, outcome; never a statement's
    // text, a password or a session id). On unless turned off.
    void setRequestLog(bool on) { logRequests_ = on; }

    // What the request log says of one request.
    struct RequestNote {
        std::string form; // login, table query, transaction, new number XX, keep-alive
        std::string user; // login name
        bool showError = true; // false where an error text may quote a statement
    };
    // The log line of one answered request.
    static std::string requestLine(const std::string& peer, const RequestNote& note, double milliseconds,
                                   const std::string& body);

private:
    struct Session {
        long long userId = 0;
        std::string passwordHash; // as at login: a changed password ends the session
        std::chrono::steady_clock::time_point lastSeen;
        std::string loginName;
    };

    std::string answer(std::string_view rawQuery, const std::string& peer, const std::function<bool()>& clientGone,
                       RequestNote& note, AnswerExtras* extras);

    std::string login(const std::map<std::string, std::string>& values, const std::string& peer, AnswerExtras* extras);
    // A new session of the user: "sid=" + its token.
    std::string openSession(long long userId, const std::string& passwordHash, const std::string& user);
    // Empty when the session's user may go on; else the message to answer (the session is gone).
    std::string checkUser(const std::string& sid, const Session& session);
    std::string tableQuery(const std::string& sql, const std::function<bool()>& clientGone, AnswerExtras* extras);
    std::string transaction(const std::string& text, const std::function<bool()>& clientGone, const SessionStaff* staff);
    // The statements of a transaction's text, or nullopt with the error to answer.
    static std::optional<std::vector<std::string>> batchStatements(const std::string& text, std::string& error);
    // Runs checked statements; with staff the storage checks the session's staff member too and
    // throws SessionEnded when the session may not go on.
    std::string runTransaction(const std::vector<std::string>& statements, const std::function<bool()>& clientGone,
                               const SessionStaff* staff);
    std::string newNumber(const std::string& kind);
    std::optional<Session> touchSession(const std::string& sid);
    std::size_t maxRowBytes() const;

    Storage& storage_;
    StatementLimits limits_;
    AnswerMemory answerMemory_;
    std::string accountSet_;
    std::string dummyHash_; // checked for unknown users, so they cost what a wrong password costs
    LoginThrottle throttle_;
    KnownLogins knownLogins_; // right passwords lately, as keyed digests in memory only
    std::chrono::seconds sessionIdle_;
    std::mutex sessionMutex_;
    std::map<std::string, Session> sessions_;
    std::chrono::steady_clock::time_point lastSweep_{};
    bool logRequests_ = true;
};

} // namespace vanta::gateway
