#pragma once
// The HTTP side of the gateway. cpp-httplib listens and accepts; every connection is then read
// here, so the raw request target (the client's own escaping) reaches the gateway untouched and a
// long transaction URL is not cut at the library's fixed line limit. One thread reads all request
// heads without blocking, each against a deadline for the whole head; only complete heads take a
// worker, so slow or idle clients cannot hold the workers others need.
#include "answermemory.h"
#include "httpwire.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;

namespace vanta::gateway {

class GatewayService;
struct AnswerExtras;

// How many connections are held and for how long. At a cap, the oldest idle or slow connection
// (no complete request yet, or an answer only waiting to be sent) is closed to make room; only
// when there is none is the new one closed.
struct ConnectionLimits {
    std::chrono::milliseconds headDeadline{std::chrono::seconds(5)}; // the whole request head
    int perAddress = 32;       // open connections of one client address (a shop's tills share one)
    int maxConnections = 512;  // open connections in all
    int workers = 8;           // threads answering complete requests
    // Reverse proxies whose X-Forwarded-For names the client: its address counts for the caps,
    // the login throttle and the log instead of the proxy's.
    std::set<std::string> trustedProxies;
};

class HttpFrontend : public httplib::Server {
public:
    HttpFrontend(GatewayService& service, std::string accountSet, std::optional<std::filesystem::path> filesDir,
                 ConnectionLimits limits = {});
    ~HttpFrontend() override;

    using Reply = HttpReply;
    // Answers one GET for a request target ("/path?query") from the client address peer.
    // clientGone, when given, tells whether the client has left meanwhile.
    // hold receives what keeps the answer's memory counted until it has been sent.
    Reply route(const std::string& target, const std::string& peer = {}, const std::function<bool()>& clientGone = {},
                AnswerExtras* extras = nullptr);

    // After binding: room for a burst of new connections while the accept thread is busy (the
    // library listens with a backlog of 5; tills starting at once would wait a second each).
    void widenBacklog();

    // After listen has returned: closes the connections still being read and waits for the
    // workers to finish their answers.
    void shutdownConnections();

    // Serves https: every connection is a TLS connection with this certificate (chain, PEM) and
    // key; the handshake counts against the head deadline. Throws std::runtime_error when the
    // files cannot be used. Call before listening.
    void useTls(const std::string& certFile, const std::string& keyFile);
    bool tls() const { return tls_ != nullptr; }

private:
    using Clock = std::chrono::steady_clock;
    enum class Stage {
        Reading, // the request head is arriving
        Delayed, // answered, the answer held back until the deadline (a failed login)
        Closing, // answered: waits briefly for the peer to close first; no longer counted
    };
    struct Pending {
        int fd = -1;
        ssl_st* ssl = nullptr;   // the TLS side of the connection when serving https
        bool handshaken = false;
        std::string peer;        // the socket's address
        std::string client;      // the address it counts for: the peer's, or the one a trusted proxy names
        std::string head;
        Clock::time_point opened, deadline;
        Stage stage = Stage::Reading;
        std::string reply;       // a held-back answer
        bool halfOpen = false;   // the peer closed its side after sending the head
        bool counted = true;     // counts against the caps
        int overCap = 0;         // admitted past a cap: 1 its address's, 2 the total; room is made or it goes
        std::shared_ptr<AnswerMemory::Reservation> headRoom; // a long head's memory, until the request ends
    };

    bool process_and_close_socket(socket_t sock) override;
    void readHeads();
    void serve(Pending& c, bool tooLong);
    void release(Pending& c);
    // Takes the connection out of the counts (under mutex_).
    void uncount(Pending& c);
    // Makes room for a connection admitted past a cap by closing the oldest idle or slow one it
    // competes with; false when there is none.
    bool makeRoom(const Pending& fresh, std::vector<Pending>& conns);
    // After a complete head from a trusted proxy: the connection counts for the client it names.
    void countForClient(Pending& c, std::vector<Pending>& conns);
    // Sends a held-back answer now (and starts closing).
    void sendHeld(Pending& c);
    Reply serveFile(const std::string& decodedPath);

    GatewayService& service_;
    std::string accountSet_;
    std::optional<std::filesystem::path> filesDir_;
    ConnectionLimits limits_;

    std::mutex mutex_;
    std::map<std::string, int> perAddress_;
    int open_ = 0;
    std::vector<Pending> incoming_;
    std::atomic<bool> stopping_{false};
    int wake_[2] = {-1, -1};
    std::unique_ptr<httplib::ThreadPool> workers_;
    std::shared_ptr<ssl_ctx_st> tls_;
    std::thread reader_;
    int listenSocket_ = -1;
};

} // namespace vanta::gateway
