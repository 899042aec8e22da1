#pragma once
// The HTTP side of the gateway. cpp-httplib listens and accepts; every connection is then read
// here, so the raw request target (the client's own escaping) reaches the gateway untouched and a
// long transaction URL is not cut at the library's fixed line limit. One thread reads all request
// heads without blocking, each against a deadline for the whole head; only complete heads take a
// worker, so slow or idle clients cannot hold the workers others need.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;

namespace vanta::gateway {

class GatewayService;

// How many connections are held and for how long.
struct ConnectionLimits {
    std::chrono::milliseconds headDeadline{std::chrono::seconds(5)}; // the whole request head
    int perAddress = 32;       // open connections of one client address (a shop's tills share one)
    int maxConnections = 512;  // open connections in all
    int workers = 8;           // threads answering complete requests
};

class HttpFrontend : public httplib::Server {
public:
    HttpFrontend(GatewayService& service, std::string accountSet, std::optional<std::filesystem::path> filesDir,
                 ConnectionLimits limits = {});
    ~HttpFrontend() override;

    struct Reply {
        int status = 200;
        std::string contentType = "text/plain; charset=GBK";
        std::string body;
    };
    // Answers one GET for a request target ("/path?query") from the client address peer.
    // clientGone, when given, tells whether the client has left meanwhile.
    Reply route(const std::string& target, const std::string& peer = {}, const std::function<bool()>& clientGone = {});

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
    struct Pending {
        int fd = -1;
        ssl_st* ssl = nullptr;   // the TLS side of the connection when serving https
        bool handshaken = false;
        std::string peer;
        std::string head;
        Clock::time_point deadline;
        bool closing = false;  // answered: waits briefly for the peer to close first
        bool halfOpen = false; // the peer closed its side after sending the head
    };

    bool process_and_close_socket(socket_t sock) override;
    void readHeads();
    void serve(Pending& c, bool tooLong);
    void release(Pending& c);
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
};

} // namespace vanta::gateway
