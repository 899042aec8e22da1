#pragma once
// The HTTP side of the gateway. cpp-httplib listens and runs the worker threads; each connection
// is read here, so the raw request target (the client's own escaping) reaches the gateway
// untouched and a long transaction URL is not cut at the library's fixed line limit.
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vanta::gateway {

class GatewayService;

class HttpFrontend : public httplib::Server {
public:
    HttpFrontend(GatewayService& service, std::string accountSet, std::optional<std::filesystem::path> filesDir);

    struct Reply {
        int status = 200;
        std::string contentType = "text/plain; charset=GBK";
        std::string body;
    };
    // Answers one GET for a request target ("/path?query").
    Reply route(const std::string& target);

private:
    bool process_and_close_socket(socket_t sock) override;
    Reply serveFile(const std::string& decodedPath);

    GatewayService& service_;
    std::string accountSet_;
    std::optional<std::filesystem::path> filesDir_;
};

} // namespace vanta::gateway
