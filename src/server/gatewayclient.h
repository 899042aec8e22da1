#pragma once
// The HTTP client of the gateway: builds the five request forms, escapes them, sends them as GET
// requests with libcurl and returns the body. One object per thread (the user-interface thread has
// one, the keep-alive worker its own).
#include "base/error.h"
#include "server/sessionlink.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vanta::server {

struct GatewayOptions {
    long connectTimeoutMs = 5000;    // reaching the gateway
    long requestTimeoutMs = 60000;   // a whole ordinary request
    long downloadTimeoutMs = 300000; // a whole table query (batches of a big table)
    std::size_t maxBodyBytes = 64u << 20; // a longer answer is refused
    // Proxies: by default the environment's proxy settings (http_proxy, no_proxy) are honoured,
    // loopback addresses always go direct; false sends every request direct.
    bool useSystemProxy = true;
};

// https gateways are verified against the system's certificate store, or against this CA file
// (PEM) when one is set: Set.ini's 网关证书, set once at start. Empty: the system's store.
void setGatewayCaFile(const std::string& path);
std::string gatewayCaFile();

// The default options, with the ordinary request time-out taken from the environment variable
// VANTA_REQUEST_TIMEOUT_MS when it holds a whole number of milliseconds from 100 to 600000
// (tests of a stalled gateway end in seconds instead of a minute); anything else is ignored.
GatewayOptions gatewayOptionsFromEnvironment();

// A request that did not give a usable answer. Connection covers unreachable gateways, broken
// connections and time-outs: callers switch to offline work on it.
class GatewayError : public Error {
public:
    // Certificate: an https server that could not be verified (or the named CA file is unreadable);
    // a connection failure like any other, whose text says what to fix.
    enum class Kind { Connection, Certificate, HttpStatus, TooLarge, BadText };
    GatewayError(Kind kind, const std::string& text, long status = 0) : Error(text), kind_(kind), status_(status) {}
    Kind kind() const { return kind_; }
    long httpStatus() const { return status_; }
    bool isConnectionFailure() const { return kind_ == Kind::Connection || kind_ == Kind::Certificate; }

private:
    Kind kind_;
    long status_;
};

struct LoginValues {
    std::string accountSet; // 帐套 name, sent as db and dbName
    std::string loginName;
    std::string password;
};

class GatewayClient {
public:
    explicit GatewayClient(GatewayOptions options = gatewayOptionsFromEnvironment());
    ~GatewayClient();
    GatewayClient(const GatewayClient&) = delete;
    GatewayClient& operator=(const GatewayClient&) = delete;

    const GatewayOptions& options() const { return options_; }
    // While the flag is set, a request in progress ends at once with a connection failure.
    void setAbortFlag(const std::atomic<bool>* flag) { abort_ = flag; }

    // A customer is waiting: while above 0, every gateway request (reaching the gateway included)
    // ends after at most this many milliseconds, and one that runs out is a connection failure
    // like any other. File downloads keep their own limits. 0: each form's own limit.
    void setWaitLimit(long ms) { waitLimitMs_ = ms; }
    long waitLimit() const { return waitLimitMs_; }

    // The gateway answered that the session is unknown or expired (it was restarted): the renewal
    // logs in again and gives the target to repeat the request with once, or the refusal text
    // (UTF-8) that stands as the answer instead; neither: the answer stays as it came. A network
    // failure of the new login is thrown as it is. Unset: answers always stay as they came.
    struct Renewal {
        std::optional<GatewayTarget> target;
        std::string refusal;
    };
    using SessionRenewal = std::function<Renewal(const GatewayTarget& stale)>;
    void setSessionRenewal(SessionRenewal renewal) { renewal_ = std::move(renewal); }

    // Login: returns the reply (UTF-8); reply::isLoginRefusal tells a refusal.
    std::string login(const std::string& gatewayAddress, const LoginValues& values);
    // Table query: the body as the gateway sent it (GBK bytes), for SQL.txt.
    std::string tableQueryBytes(const GatewayTarget& target, const std::string& select);
    // Table query decoded to UTF-8, for answers read directly.
    std::string tableQuery(const GatewayTarget& target, const std::string& select);
    // A table query for a few rows (a check), with the ordinary request time-out; decoded.
    std::string lookup(const GatewayTarget& target, const std::string& select);
    // Transaction: statements are the " stmt If @@Error>0 GoTo IsError" pieces; reply::isCommitted.
    std::string transaction(const GatewayTarget& target, const std::string& statements);
    // New document number of a kind ("SO", "IB", ...); reply::newNumber.
    std::string newNumber(const GatewayTarget& target, const std::string& kindCode);
    // Keep-alive ping; the body is discarded.
    void keepAlive(const GatewayTarget& target);

    // The URLs of the forms, escaped (GBK bytes in %XX form), as they are sent.
    static std::string loginUrl(const std::string& gatewayAddress, const LoginValues& values);
    static std::string tableQueryUrl(const GatewayTarget& target, const std::string& select);
    static std::string transactionUrl(const GatewayTarget& target, const std::string& statements);
    static std::string newNumberUrl(const GatewayTarget& target, const std::string& kindCode);
    static std::string keepAliveUrl(const GatewayTarget& target);

    // One GET of a finished URL; returns the body bytes. Throws GatewayError.
    std::string get(const std::string& url, long timeoutMs);
    // One GET of an http or https URL streamed into the open file fd (a file download), at most
    // maxBytes; returns the number of bytes written. Throws GatewayError (TooLarge past the limit),
    // or vanta::Error when the file cannot be written.
    std::uint64_t download(const std::string& url, int fd, long timeoutMs, std::uint64_t maxBytes);

private:
    // Sets the options every request shares on the handle.
    void prepare(const std::string& url, long connectTimeoutMs, long timeoutMs, const std::string& noProxy,
                 char* errbuf);
    // A request of a form that carries the session: sent, and once more with a renewed session
    // when the gateway no longer knows it.
    std::string sessionGet(const GatewayTarget& target,
                           std::string (*url)(const GatewayTarget&, const std::string&), const std::string& part,
                           long timeoutMs);
    // Throws the GatewayError for a finished transfer that failed.
    static void throwOnFailure(int curlCode, long status, const char* errbuf);

    GatewayOptions options_;
    void* curl_ = nullptr;
    const std::atomic<bool>* abort_ = nullptr;
    long waitLimitMs_ = 0;
    SessionRenewal renewal_;
};

// Puts a wait limit on a client for the life of the object (a request made while a customer
// waits), and the previous one back however the work ends.
class WaitLimit {
public:
    WaitLimit(GatewayClient& client, long ms) : client_(client), was_(client.waitLimit()) { client.setWaitLimit(ms); }
    ~WaitLimit() { client_.setWaitLimit(was_); }
    WaitLimit(const WaitLimit&) = delete;
    WaitLimit& operator=(const WaitLimit&) = delete;

private:
    GatewayClient& client_;
    long was_;
};

} // namespace vanta::server
