#include "httpfrontend.h"

#include "gatewayservice.h"
#include "querystring.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace vanta::gateway {
namespace {

// Longest request head accepted (request line and headers); a transaction of a large document
// fits easily, anything longer is answered with an error text.
constexpr std::size_t kMaxRequestHead = 2 * 1024 * 1024;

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
    case 408:
        return "Request Timeout";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// Sends the whole answer (through TLS when ssl is given); a peer that takes nothing for 10 s is
// given up.
void sendAll(int sock, SSL* ssl, const std::string& data, const std::atomic<bool>& stopping)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t done = 0;
    // What fits is sent even while the server stops; only waiting for a slow reader ends then.
    while (done < data.size()) {
        ssize_t n;
        bool again;
        if (ssl) {
            ERR_clear_error();
            int w = SSL_write(ssl, data.data() + done, static_cast<int>(std::min<std::size_t>(data.size() - done, 1 << 20)));
            n = w;
            int e = w > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl, w);
            again = e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ;
        } else {
            n = ::send(sock, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            again = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        } else if (again) {
            if (stopping || std::chrono::steady_clock::now() >= deadline)
                return;
            pollfd p{sock, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

// Reads what has arrived: > 0 bytes, 0 when the peer closed, -1 with errno EAGAIN when nothing
// is there yet, -1 with another errno on failure. With TLS the handshake comes first.
ssize_t receive(int fd, SSL* ssl, bool& handshaken, char* buf, std::size_t size)
{
    if (!ssl)
        return ::recv(fd, buf, size, 0);
    ERR_clear_error();
    if (!handshaken) {
        int r = SSL_accept(ssl);
        if (r != 1) {
            int e = SSL_get_error(ssl, r);
            errno = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? EAGAIN : EPROTO;
            return -1;
        }
        handshaken = true;
    }
    int r = SSL_read(ssl, buf, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
    if (r > 0)
        return r;
    int e = SSL_get_error(ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        errno = EAGAIN;
        return -1;
    }
    if (e == SSL_ERROR_ZERO_RETURN)
        return 0;
    errno = EPROTO;
    return -1;
}

std::string replyText(const HttpFrontend::Reply& r, bool head)
{
    std::ostringstream h;
    h << "HTTP/1.1 " << r.status << ' ' << reason(r.status) << "\r\n"
      << "Content-Type: " << r.contentType << "\r\n"
      << "Content-Length: " << r.body.size() << "\r\n"
      << "Connection: close\r\n\r\n";
    return head ? h.str() : h.str() + r.body;
}

std::string peerAddress(int sock)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return "?";
    char text[INET6_ADDRSTRLEN] = "?";
    if (addr.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    else if (addr.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr, text, sizeof text);
    return text;
}

// The accept thread hands each connection over at once instead of queueing it for a worker.
class HandOver : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

std::string loginPage(const std::string& accountSet)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Vanta 登录</title></head><body>"
           "<h1>Vanta 网页系统</h1><p>帐套：" +
           accountSet +
           "</p><p>请使用桌面端登录。桌面端网关：webservice/api.aspx</p></body></html>";
}

} // namespace

HttpFrontend::HttpFrontend(GatewayService& service, std::string accountSet, std::optional<std::filesystem::path> filesDir,
                           ConnectionLimits limits)
    : service_(service), accountSet_(std::move(accountSet)), filesDir_(std::move(filesDir)), limits_(limits)
{
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the wake-up pipe");
    new_task_queue = [] { return new HandOver; };
    workers_ = std::make_unique<httplib::ThreadPool>(static_cast<std::size_t>(std::max(limits_.workers, 1)));
    reader_ = std::thread([this] { readHeads(); });
}

void HttpFrontend::useTls(const std::string& certFile, const std::string& keyFile)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        throw std::runtime_error("cannot create the TLS context");
    tls_.reset(ctx, SSL_CTX_free);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1)
        throw std::runtime_error("cannot use the certificate " + certFile);
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        throw std::runtime_error("cannot use the key " + keyFile + " with the certificate " + certFile);
}

HttpFrontend::~HttpFrontend()
{
    shutdownConnections();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// Runs on the library's accept thread: admits the connection to the head reader or closes it at
// once when its address or the server has too many open.
bool HttpFrontend::process_and_close_socket(socket_t sock)
{
    std::string peer = peerAddress(sock);
    {
        std::lock_guard lock(mutex_);
        int& mine = perAddress_[peer];
        if (stopping_ || open_ >= limits_.maxConnections || mine >= limits_.perAddress) {
            if (mine == 0)
                perAddress_.erase(peer);
            ::close(sock);
            return true;
        }
        ++mine;
        ++open_;
        ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
        Pending c;
        c.fd = sock;
        c.peer = std::move(peer);
        c.deadline = Clock::now() + limits_.headDeadline;
        if (tls_) {
            c.ssl = SSL_new(tls_.get());
            if (c.ssl)
                SSL_set_fd(c.ssl, sock);
        }
        incoming_.push_back(std::move(c));
    }
    char one = 1;
    (void)!::write(wake_[1], &one, 1);
    return true;
}

// One thread reads every request head with non-blocking sockets; a head that is not complete by
// its deadline is refused and closed. Only complete heads reach a worker.
void HttpFrontend::readHeads()
{
    std::vector<Pending> conns;
    std::vector<pollfd> fds;
    char buf[65536];
    while (!stopping_) {
        {
            std::lock_guard lock(mutex_);
            for (auto& p : incoming_)
                conns.push_back(std::move(p));
            incoming_.clear();
        }
        auto now = Clock::now();
        auto wait = std::chrono::milliseconds(200);
        fds.assign(1, pollfd{wake_[0], POLLIN, 0});
        for (const auto& c : conns) {
            fds.push_back(pollfd{c.fd, POLLIN, 0});
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now) +
                                      std::chrono::milliseconds(1));
        }
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait.count(), 0)));
        if (fds[0].revents & POLLIN)
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
        now = Clock::now();
        std::vector<Pending> still;
        still.reserve(conns.size());
        for (std::size_t i = 0; i < conns.size(); ++i) {
            Pending& c = conns[i];
            ssize_t n = -1;
            errno = EAGAIN;
            bool closed = false, done = false, tooLong = false;
            if (c.closing) {
                if (fds[i + 1].revents)
                    while ((n = ::recv(c.fd, buf, sizeof buf, 0)) > 0) {
                    }
                if ((fds[i + 1].revents && n == 0) || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || now >= c.deadline)
                    release(c);
                else
                    still.push_back(std::move(c));
                continue;
            }
            if (fds[i + 1].revents) {
                for (;;) {
                    n = receive(c.fd, c.ssl, c.handshaken, buf, sizeof buf);
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                        break;
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0) {
                        closed = true;
                        break;
                    }
                    std::size_t scanFrom = c.head.size() >= 3 ? c.head.size() - 3 : 0;
                    c.head.append(buf, static_cast<std::size_t>(n));
                    std::size_t end = headEnd(c.head, scanFrom);
                    if (end != std::string::npos || c.head.size() > kMaxRequestHead) {
                        done = true;
                        tooLong = end == std::string::npos || end > kMaxRequestHead;
                        break;
                    }
                }
            }
            if (done || (closed && !c.head.empty())) {
                c.halfOpen = closed;
                // A head cut short by the peer is answered as far as it goes, as before.
                workers_->enqueue([this, c = std::move(c), tooLong]() mutable { serve(c, tooLong); });
            } else if (closed) {
                release(c);
            } else if (now >= c.deadline) {
                Reply r;
                r.status = 408;
                r.body = GatewayService::errorText("请求超时。");
                std::string data = replyText(r, false);
                if (c.ssl) {
                    if (c.handshaken)
                        (void)SSL_write(c.ssl, data.data(), static_cast<int>(data.size()));
                } else {
                    (void)!::send(c.fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                release(c);
            } else {
                still.push_back(std::move(c));
            }
        }
        conns.swap(still);
    }
    for (auto& c : conns)
        release(c);
    std::lock_guard lock(mutex_);
    for (auto& c : incoming_) {
        SSL_free(c.ssl);
        ::close(c.fd);
        --open_;
    }
    incoming_.clear();
}

void HttpFrontend::release(Pending& c)
{
    SSL_free(c.ssl);
    c.ssl = nullptr;
    ::close(c.fd);
    std::lock_guard lock(mutex_);
    --open_;
    auto it = perAddress_.find(c.peer);
    if (it != perAddress_.end() && --it->second <= 0)
        perAddress_.erase(it);
}

void HttpFrontend::shutdownConnections()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !reader_.joinable())
            return;
        stopping_ = true;
    }
    char one = 1;
    (void)!::write(wake_[1], &one, 1);
    if (reader_.joinable())
        reader_.join();
    if (workers_) {
        workers_->shutdown();
        workers_.reset();
    }
}

// Runs on a worker: answers one complete head, then closes the connection.
void HttpFrontend::serve(Pending& c, bool tooLong)
{
    const std::string& head = c.head;
    Reply reply;
    bool isHead = false;
    if (stopping_) {
        reply.status = 503;
        reply.body = GatewayService::errorText("服务器正在停止，请稍后重试。");
    } else if (tooLong) {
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
                // A peer that closes or resets while its statement runs has left: the statement stops.
                const int fd = c.fd;
                std::function<bool()> gone;
                if (!c.halfOpen)
                    gone = [fd] {
                        pollfd p{fd, POLLRDHUP, 0};
                        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
                    };
                reply = route(target, c.peer, gone);
            } catch (const std::exception& e) {
                reply = Reply{};
                reply.body = GatewayService::errorText(e.what());
            }
        }
    }
    sendAll(c.fd, c.ssl, replyText(reply, isHead), stopping_);
    if (c.ssl)
        SSL_shutdown(c.ssl); // close_notify; the peer's is not waited for
    ::shutdown(c.fd, SHUT_WR);
    // Let the peer read the answer and close first; the reader waits for that, not the worker.
    c.closing = true;
    c.deadline = Clock::now() + std::chrono::milliseconds(200);
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            incoming_.push_back(std::move(c));
            c.fd = -1;
            c.ssl = nullptr;
        }
    }
    if (c.fd >= 0) {
        release(c);
        return;
    }
    char one = 1;
    (void)!::write(wake_[1], &one, 1);
}

HttpFrontend::Reply HttpFrontend::route(const std::string& target, const std::string& peer, const std::function<bool()>& clientGone)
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
        r.body = service_.handle(query, peer, clientGone);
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
