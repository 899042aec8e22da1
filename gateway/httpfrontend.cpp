#include "httpfrontend.h"

#include "gatewayservice.h"
#include "querystring.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace vanta::gateway {
namespace {

// Longest request head accepted (request line and headers); a transaction of a large document
// fits easily, anything longer is answered with an error text.
constexpr std::size_t kMaxRequestHead = 2 * 1024 * 1024;
constexpr int kReadTimeoutMs = 10000;

// Length of the head (through its blank line) when it is complete, else npos.
std::size_t headEnd(const std::string& head, std::size_t scanFrom)
{
    std::size_t crlf = head.find("\r\n\r\n", scanFrom);
    std::size_t lf = head.find("\n\n", scanFrom);
    std::size_t a = crlf == std::string::npos ? std::string::npos : crlf + 4;
    std::size_t b = lf == std::string::npos ? std::string::npos : lf + 2;
    return std::min(a, b);
}

bool endsWithNoCase(std::string_view s, std::string_view suffix)
{
    if (s.size() < suffix.size())
        return false;
    s = s.substr(s.size() - suffix.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

const char* reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Error";
    }
}

void sendAll(int sock, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(sock, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void writeReply(int sock, const HttpFrontend::Reply& r, bool head)
{
    std::ostringstream h;
    h << "HTTP/1.1 " << r.status << ' ' << reason(r.status) << "\r\n"
      << "Content-Type: " << r.contentType << "\r\n"
      << "Content-Length: " << r.body.size() << "\r\n"
      << "Connection: close\r\n\r\n";
    sendAll(sock, head ? h.str() : h.str() + r.body);
}

std::string loginPage(const std::string& accountSet)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Vanta 登录</title></head><body>"
           "<h1>Vanta 网页系统</h1><p>帐套：" +
           accountSet +
           "</p><p>请使用桌面端登录。桌面端网关：webservice/api.aspx</p></body></html>";
}

} // namespace

HttpFrontend::HttpFrontend(GatewayService& service, std::string accountSet, std::optional<std::filesystem::path> filesDir)
    : service_(service), accountSet_(std::move(accountSet)), filesDir_(std::move(filesDir))
{
}

bool HttpFrontend::process_and_close_socket(socket_t sock)
{
    std::string head;
    char buf[8192];
    bool tooLong = false;
    for (;;) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, kReadTimeoutMs) <= 0)
            break;
        ssize_t n = ::recv(sock, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        std::size_t scanFrom = head.size() >= 3 ? head.size() - 3 : 0;
        head.append(buf, static_cast<std::size_t>(n));
        std::size_t end = headEnd(head, scanFrom);
        if (end != std::string::npos) {
            tooLong = end > kMaxRequestHead;
            break;
        }
        if (head.size() > kMaxRequestHead) {
            tooLong = true;
            break;
        }
    }
    Reply reply;
    bool isHead = false;
    if (tooLong) {
        reply.body = GatewayService::errorText("请求过长。");
    } else {
        std::size_t eol = head.find_first_of("\r\n");
        std::string line = head.substr(0, eol);
        std::istringstream words(line);
        std::string method, target, version;
        words >> method >> target >> version;
        if (line.find('\0') != std::string::npos) {
            reply.status = 400;
            reply.body = GatewayService::errorText("请求中含有空字符。");
        } else if (method.empty() || target.empty() || version.compare(0, 5, "HTTP/") != 0) {
            reply.status = 400;
            reply.body = GatewayService::errorText("请求格式不正确。");
        } else if (method != "GET") {
            // Only GET runs an action; a HEAD gets the refusal's head alone.
            isHead = method == "HEAD";
            reply.status = 405;
            reply.body = GatewayService::errorText("只接受 GET 请求。");
        } else {
            try {
                reply = route(target);
            } catch (const std::exception& e) {
                reply = Reply{};
                reply.body = GatewayService::errorText(e.what());
            }
        }
    }
    writeReply(sock, reply, isHead);
    ::shutdown(sock, SHUT_WR);
    // Let the peer read the answer before the socket goes away.
    pollfd p{sock, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0)
        (void)::recv(sock, buf, sizeof buf, 0);
    ::close(sock);
    return true;
}

HttpFrontend::Reply HttpFrontend::route(const std::string& target)
{
    std::size_t q = target.find('?');
    std::string rawPath = target.substr(0, q);
    std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    auto path = percentDecode(rawPath);
    Reply r;
    if (!path) {
        r.status = 400;
        r.body = GatewayService::errorText("请求中的转义字符无效。");
        return r;
    }
    if (endsWithNoCase(*path, "webservice/api.aspx")) {
        r.body = service_.handle(query);
        return r;
    }
    if (endsWithNoCase(*path, "Login.aspx")) {
        r.contentType = "text/html; charset=utf-8";
        r.body = loginPage(accountSet_);
        return r;
    }
    if (filesDir_)
        return serveFile(*path);
    r.status = 404;
    r.body = "Not Found";
    return r;
}

HttpFrontend::Reply HttpFrontend::serveFile(const std::string& decodedPath)
{
    namespace fs = std::filesystem;
    Reply r;
    r.contentType = "application/octet-stream";
    fs::path rel;
    std::istringstream parts(decodedPath);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".")
            continue;
        if (part == ".." || part.find('\\') != std::string::npos || part.find('\0') != std::string::npos) {
            r.status = 403;
            r.body = "Forbidden";
            return r;
        }
        rel /= part;
    }
    std::error_code ec;
    fs::path root = fs::canonical(*filesDir_, ec);
    fs::path file = fs::weakly_canonical(root / rel, ec);
    auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (ec || rootEnd != root.end()) {
        r.status = 403;
        r.body = "Forbidden";
        return r;
    }
    if (!fs::is_regular_file(file, ec)) {
        r.status = 404;
        r.body = "Not Found";
        return r;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    r.body = data.str();
    return r;
}

} // namespace vanta::gateway
