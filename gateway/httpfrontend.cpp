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
// Heads up to this size cost nothing against the memory ceiling (nearly every request).
constexpr std::size_t kFreeHeadBytes = 64 * 1024;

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
void sendAll(int sock, SSL* ssl, std::string_view data, const std::atomic<bool>& stopping, bool more = false)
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
            n = ::send(sock, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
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

std::string replyHead(const HttpFrontend::Reply& r)
{
    std::ostringstream h;
    h << "HTTP/1.1 " << r.status << ' ' << reason(r.status) << "\r\n"
      << "Content-Type: " << r.contentType << "\r\n"
      << "Content-Length: " << r.body.size() << "\r\n"
      << "Connection: close\r\n\r\n";
    return h.str();
}

std::string replyText(const HttpFrontend::Reply& r, bool head)
{
    return head ? replyHead(r) : replyHead(r) + r.body;
}

// Sends the answer; a large body goes after its head rather than copied behind it.
void sendReply(int sock, SSL* ssl, const HttpFrontend::Reply& r, bool headOnly, const std::atomic<bool>& stopping)
{
    if (headOnly || r.body.size() < 65536) {
        sendAll(sock, ssl, replyText(r, headOnly), stopping);
        return;
    }
    sendAll(sock, ssl, replyHead(r), stopping, true);
    sendAll(sock, ssl, r.body, stopping);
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
    set_socket_options([this](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = sock;
    });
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

void HttpFrontend::widenBacklog()
{
    if (listenSocket_ >= 0)
        ::listen(listenSocket_, SOMAXCONN);
}

HttpFrontend::~HttpFrontend()
{
    shutdownConnections();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// Runs on the library's accept thread: admits the connection to the head reader. Past a cap it
// is admitted for the reader to make room for it (closing an idle or slow one) or close it.
bool HttpFrontend::process_and_close_socket(socket_t sock)
{
    std::string peer = peerAddress(sock);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(sock);
            return true;
        }
        int& mine = perAddress_[peer];
        // A trusted proxy carries many clients: only the total counts until its request names one.
        const bool overAddress = mine >= limits_.perAddress && !limits_.trustedProxies.count(peer);
        const bool overTotal = open_ >= limits_.maxConnections;
        ++mine;
        ++open_;
        ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
        Pending c;
        c.fd = sock;
        c.peer = peer;
        c.client = std::move(peer);
        c.opened = Clock::now();
        c.deadline = c.opened + limits_.headDeadline;
        c.overCap = overTotal ? 2 : overAddress ? 1 : 0;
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

bool HttpFrontend::makeRoom(const Pending& fresh, std::vector<Pending>& conns)
{
    // The oldest connection without a complete request (idle or slow) or only waiting to send a
    // held-back answer, of the same client (its address's cap) or of any (the total).
    auto victim = conns.end();
    for (auto it = conns.begin(); it != conns.end(); ++it) {
        if (it->stage == Stage::Closing || !it->counted || (fresh.overCap == 1 && it->client != fresh.client))
            continue;
        if (victim == conns.end() || it->opened < victim->opened)
            victim = it;
    }
    if (victim == conns.end())
        return false;
    if (victim->stage == Stage::Delayed) {
        sendHeld(*victim); // answered early; its close is counted out there
        release(*victim);
    } else {
        if (!victim->head.empty() && (!victim->ssl || victim->handshaken)) {
            Reply r;
            r.status = 503;
            r.body = GatewayService::errorText("连接过多，请稍后重试。");
            std::string data = replyText(r, false);
            if (victim->ssl)
                (void)SSL_write(victim->ssl, data.data(), static_cast<int>(data.size()));
            else
                (void)!::send(victim->fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        release(*victim);
    }
    conns.erase(victim);
    return true;
}

void HttpFrontend::countForClient(Pending& c, std::vector<Pending>& conns)
{
    if (!limits_.trustedProxies.count(c.peer))
        return;
    // The last address of X-Forwarded-For is the one the proxy itself saw.
    std::string forwarded;
    std::size_t at = 0;
    while ((at = c.head.find('\n', at)) != std::string::npos) {
        ++at;
        static constexpr std::string_view kName = "x-forwarded-for:";
        if (c.head.size() - at < kName.size() || !endsWithNoCase(std::string_view(c.head).substr(at, kName.size()), kName))
            continue;
        std::size_t eol = c.head.find_first_of("\r\n", at);
        std::string value = c.head.substr(at + kName.size(), eol == std::string::npos ? std::string::npos : eol - at - kName.size());
        forwarded = value.substr(value.find_last_of(',') == std::string::npos ? 0 : value.find_last_of(',') + 1);
    }
    forwarded.erase(0, forwarded.find_first_not_of(" \t"));
    forwarded.erase(forwarded.find_last_not_of(" \t") + 1);
    unsigned char addr[sizeof(in6_addr)];
    if (forwarded.empty() || (::inet_pton(AF_INET, forwarded.c_str(), addr) != 1 && ::inet_pton(AF_INET6, forwarded.c_str(), addr) != 1))
        return;
    bool over;
    {
        std::lock_guard lock(mutex_);
        auto it = perAddress_.find(c.client);
        if (it != perAddress_.end() && --it->second <= 0)
            perAddress_.erase(it);
        c.client = forwarded;
        over = ++perAddress_[c.client] > limits_.perAddress;
    }
    Pending probe;
    probe.client = c.client;
    probe.overCap = 1;
    if (over && !makeRoom(probe, conns)) {
        Reply r;
        r.status = 503;
        r.body = GatewayService::errorText("连接过多，请稍后重试。");
        c.stage = Stage::Delayed;
        c.reply = replyText(r, false);
    }
}

void HttpFrontend::sendHeld(Pending& c)
{
    if (c.ssl) {
        if (c.handshaken)
            (void)SSL_write(c.ssl, c.reply.data(), static_cast<int>(c.reply.size()));
        SSL_shutdown(c.ssl);
    } else {
        (void)!::send(c.fd, c.reply.data(), c.reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::shutdown(c.fd, SHUT_WR);
    c.reply.clear();
}

// One thread reads every request head with non-blocking sockets; a head that is not complete by
// its deadline is refused and closed. Only complete heads reach a worker.
void HttpFrontend::readHeads()
{
    std::vector<Pending> conns;
    std::vector<pollfd> fds;
    char buf[65536];
    // Answered connections waiting for their peer to close: at most this many are kept.
    constexpr std::size_t kMaxLingering = 256;
    while (!stopping_) {
        std::vector<Pending> fresh;
        {
            std::lock_guard lock(mutex_);
            fresh.swap(incoming_);
        }
        for (auto& p : fresh) {
            if (p.overCap && !makeRoom(p, conns)) {
                release(p);
                continue;
            }
            p.overCap = 0;
            conns.push_back(std::move(p));
        }
        auto now = Clock::now();
        auto wait = std::chrono::milliseconds(200);
        fds.assign(1, pollfd{wake_[0], POLLIN, 0});
        std::size_t lingering = 0;
        for (const auto& c : conns) {
            fds.push_back(pollfd{c.fd, POLLIN, 0});
            lingering += c.stage == Stage::Closing;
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
            if (c.fd < 0)
                continue; // closed to make room meanwhile
            ssize_t n = -1;
            errno = EAGAIN;
            bool closed = false, done = false, tooLong = false, busy = false;
            if (c.stage != Stage::Reading) {
                if (fds[i + 1].revents)
                    while ((n = ::recv(c.fd, buf, sizeof buf, 0)) > 0) {
                    }
                const bool peerGone = (fds[i + 1].revents && n == 0) || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                if (c.stage == Stage::Delayed && !peerGone && now >= c.deadline) {
                    // The held-back answer goes now; the connection stops counting.
                    sendHeld(c);
                    {
                        std::lock_guard lock(mutex_);
                        uncount(c);
                    }
                    c.stage = Stage::Closing;
                    c.deadline = now + std::chrono::milliseconds(200);
                    still.push_back(std::move(c));
                } else if (peerGone || now >= c.deadline || (c.stage == Stage::Closing && lingering > kMaxLingering)) {
                    lingering -= c.stage == Stage::Closing;
                    release(c);
                } else {
                    still.push_back(std::move(c));
                }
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
                    // A long head (a large document's transaction) counts against the memory of
                    // answers in flight: many at once cannot grow the gateway past its ceiling.
                    if (c.head.capacity() > kFreeHeadBytes) {
                        if (!c.headRoom)
                            c.headRoom = std::make_shared<AnswerMemory::Reservation>(service_.answerMemory());
                        try {
                            c.headRoom->grow(c.head.capacity(), now);
                        } catch (const std::exception&) {
                            busy = true;
                            break;
                        }
                    }
                    std::size_t end = headEnd(c.head, scanFrom);
                    if (end != std::string::npos || c.head.size() > kMaxRequestHead) {
                        done = true;
                        tooLong = end == std::string::npos || end > kMaxRequestHead;
                        break;
                    }
                }
            }
            if (busy) {
                Reply r;
                r.status = 503;
                r.body = GatewayService::errorText("服务器繁忙，请稍后重试。");
                c.reply = replyText(r, false);
                c.stage = Stage::Delayed;
                c.deadline = now;
                c.headRoom.reset();
                c.head = std::string();
                still.push_back(std::move(c));
            } else if (done || (closed && !c.head.empty())) {
                c.halfOpen = closed;
                countForClient(c, still);
                if (c.stage == Stage::Delayed) { // turned away: no room for its client
                    c.deadline = now;
                    still.push_back(std::move(c));
                    continue;
                }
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
        uncount(c);
    }
    incoming_.clear();
}

void HttpFrontend::uncount(Pending& c)
{
    if (!c.counted)
        return;
    c.counted = false;
    --open_;
    auto it = perAddress_.find(c.client);
    if (it != perAddress_.end() && --it->second <= 0)
        perAddress_.erase(it);
}

void HttpFrontend::release(Pending& c)
{
    if (c.fd < 0)
        return;
    SSL_free(c.ssl);
    c.ssl = nullptr;
    ::close(c.fd);
    c.fd = -1;
    std::lock_guard lock(mutex_);
    uncount(c);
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
    AnswerExtras extras; // the answer's memory, counted until it has been sent; a failed login's hold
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
                reply = route(target, c.client, gone, &extras);
            } catch (const std::exception& e) {
                reply = Reply{};
                reply.body = GatewayService::errorText(e.what());
            }
        }
    }
    if (extras.delay.count() > 0 && !stopping_) {
        // A failed login's answer is held back by the reader, not by this worker.
        c.reply = replyText(reply, isHead);
        c.stage = Stage::Delayed;
        c.deadline = Clock::now() + extras.delay;
    } else {
        sendReply(c.fd, c.ssl, reply, isHead, stopping_);
        reply.body = std::string();
        extras.hold.reset();
        // Answered, the connection no longer counts against the caps: before the peer can see the
        // end of the answer and come again.
        {
            std::lock_guard lock(mutex_);
            uncount(c);
        }
        if (c.ssl)
            SSL_shutdown(c.ssl); // close_notify; the peer's is not waited for
        ::shutdown(c.fd, SHUT_WR);
        // Let the peer read the answer and close first; the reader waits for that, not the worker.
        c.stage = Stage::Closing;
        c.deadline = Clock::now() + std::chrono::milliseconds(200);
    }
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

HttpFrontend::Reply HttpFrontend::route(const std::string& target, const std::string& peer, const std::function<bool()>& clientGone,
                                        AnswerExtras* extras)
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
        r.body = service_.handle(query, peer, clientGone, extras);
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
