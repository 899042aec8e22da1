/*
 * Accepts connections through httplib but answers them itself. HandOver runs each accepted socket
 * at once on the accept thread. The reader thread started in the constructor gathers request
 * heads, and serve runs on a worker once a head is complete or too long. serve reads only the
 * request line, refuses everything but GET, and passes the raw target to route, which picks the
 * gateway action, the login page or a file under filesDir_. serve either sends the answer at once
 * or stores it in the Pending for a delayed send, then returns the connection to the reader
 * through incoming_ under mutex_ and wakes it with a byte on the pipe.
 */
#include "httpfrontend.h"

#include "gatewayservice.h"
#include "httpwire.h"
#include "querystring.h"
#include "text.h"

#include <openssl/ssl.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vanta::gateway {
namespace {

// The accept thread hands each connection over at once instead of queueing it for a worker.
class HandOver : public httplib::TaskQueue {
public:
    // Runs the library's task on the calling thread, so whatever the library enqueues finishes
    // before the accept loop goes on.
    void enqueue(std::function<void()> fn) override { fn(); }
    // Nothing is ever queued, so there is nothing to drain or stop.
    void shutdown() override {}
};

// Builds the fixed HTML page answered for Login.aspx, with the account set name placed into its
// text.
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
    // The wake pipe lets a worker interrupt the reader's poll. It is non-blocking so a worker
    // writing its byte never stalls, and close-on-exec so child processes do not inherit it.
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the wake-up pipe");
    // Replaces the library's thread pool with HandOver, so accepted sockets are not queued behind
    // the library's own workers.
    new_task_queue = [] { return new HandOver; };
    // The library calls this for the listening socket. SO_REUSEADDR allows rebinding the port soon
    // after a restart, and the descriptor is recorded for widenBacklog.
    set_socket_options([this](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = sock;
    });
    // At least one worker, even when limits_.workers is zero or negative: workers = 0 gives a pool
    // of 1.
    workers_ = std::make_unique<httplib::ThreadPool>(static_cast<std::size_t>(std::max(limits_.workers, 1)));
    // Started last, once workers_ exists, since serve runs on that pool.
    reader_ = std::thread([this] { readHeads(); });
}

void HttpFrontend::useTls(const std::string& certFile, const std::string& keyFile)
{
    // The server method negotiates the highest version both sides support; the floor is raised to
    // TLS 1.2 just below.
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        throw std::runtime_error("cannot create the TLS context");
    // Owned by tls_ from here on, so a throw further down still frees the context.
    tls_.reset(ctx, SSL_CTX_free);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Partial writes let SSL_write report how much it took, so sendAll can resume. A moving buffer
    // is needed because sendAll retries from data.data() + done rather than the same pointer.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1)
        throw std::runtime_error("cannot use the certificate " + certFile);
    // The key check catches a key that does not match the certificate before any client connects.
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        throw std::runtime_error("cannot use the key " + keyFile + " with the certificate " + certFile);
}

void HttpFrontend::widenBacklog()
{
    // Does nothing until the socket options callback has recorded the listening socket. Calling
    // listen again on a listening socket only changes its backlog.
    if (listenSocket_ >= 0)
        ::listen(listenSocket_, SOMAXCONN);
}

HttpFrontend::~HttpFrontend()
{
    // Connections are shut down first, so no worker still writes to the pipe when it is closed.
    shutdownConnections();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// Runs on a worker: answers one complete head, then closes the connection.
void HttpFrontend::serve(Pending& c, bool tooLong)
{
    const std::string& head = c.head;
    Reply reply;
    bool isHead = false;
    AnswerExtras extras; // the answer's memory, counted until it has been sent; a failed login's hold
    // A stopping server answers 503 without parsing anything.
    if (stopping_) {
        reply.status = 503;
        reply.body = GatewayService::errorText("服务器正在停止，请稍后重试。");
    } else if (tooLong) {
        reply.body = GatewayService::errorText("请求过长。");
    } else {
        // Only the request line is looked at; the headers are not parsed here. With no line end,
        // eol is npos and the whole head counts as the line.
        std::size_t eol = head.find_first_of("\r\n");
        std::string line = head.substr(0, eol);
        std::istringstream words(line);
        std::string method, target, version;
        // Words after the version are ignored: "GET /a?x HTTP/1.1" gives method GET, target /a?x
        // and version HTTP/1.1.
        words >> method >> target >> version;
        // The NUL check runs on the raw line, before any part of it is used.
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
                // A half-open peer has already closed its side, so POLLRDHUP would report at once;
                // no check is given and the statement runs to its end.
                if (!c.halfOpen)
                    gone = [fd] {
                        pollfd p{fd, POLLRDHUP, 0};
                        // A zero timeout makes this a look, not a wait. Only a hang-up or an error
                        // counts as gone; readable data does not.
                        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
                    };
                reply = route(target, c.client, gone, &extras);
            } catch (const std::exception& e) {
                // A fresh Reply drops whatever route had set; the exception's text is sent as the
                // body with status 200.
                reply = Reply{};
                reply.body = GatewayService::errorText(e.what());
            }
        }
    }
    // While stopping, any delay is dropped and the answer is sent now.
    if (extras.delay.count() > 0 && !stopping_) {
        // A failed login's answer is held back by the reader, not by this worker.
        c.reply = replyText(reply, isHead);
        c.stage = Stage::Delayed;
        c.deadline = Clock::now() + extras.delay;
    } else {
        // Can hold this worker for up to 10 s for each stall in sendAll.
        sendReply(c.fd, c.ssl, reply, isHead, stopping_);
        // The body and the hold are released as soon as the answer is sent, so its memory stops
        // counting before the connection waits in Closing.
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
        // The 200 ms wait that the Closing stage allows the peer to close first.
        c.deadline = Clock::now() + std::chrono::milliseconds(200);
    }
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            // Ownership passes back to the reader. The moved-from c gets fd -1 and a null ssl, so
            // this worker touches neither again.
            incoming_.push_back(std::move(c));
            c.fd = -1;
            c.ssl = nullptr;
        }
    }
    // Still holding the descriptor here means stopping_ was set, so the worker releases the
    // connection itself.
    if (c.fd >= 0) {
        release(c);
        return;
    }
    // One byte makes the reader look at incoming_. A failed write is ignored, since a full pipe
    // already means a wake-up is pending.
    char one = 1;
    (void)!::write(wake_[1], &one, 1);
}

HttpFrontend::Reply HttpFrontend::route(const std::string& target, const std::string& peer, const std::function<bool()>& clientGone,
                                        AnswerExtras* extras)
{
    // Splits at the first '?' and decodes only the path; the query reaches the service still
    // escaped. For "/x/webservice/api.aspx?a=%41" the path is "/x/webservice/api.aspx" and the
    // query is "a=%41".
    std::size_t q = target.find('?');
    std::string rawPath = target.substr(0, q);
    std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    auto path = percentDecode(rawPath);
    Reply r;
    // An empty result from percentDecode means an escape it could not decode.
    if (!path) {
        r.status = 400;
        r.body = GatewayService::errorText("请求中的转义字符无效。");
        return r;
    }
    // Matched as a suffix, ignoring ASCII case, so any prefix before it still reaches the service.
    if (iendsWithAscii(*path, "webservice/api.aspx")) {
        r.body = service_.handle(query, peer, clientGone, extras);
        return r;
    }
    if (iendsWithAscii(*path, "Login.aspx")) {
        r.contentType = "text/html; charset=utf-8";
        r.body = loginPage(accountSet_);
        return r;
    }
    // Without a files directory, every other path answers 404.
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
    // Rebuilds a relative path part by part. Empty and "." parts are dropped, so "//a/./b" becomes
    // "a/b"; a "..", a backslash or a NUL refuses the whole request.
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
    // Root and file are both resolved through symbolic links; weakly_canonical also accepts a path
    // whose tail does not exist.
    fs::path root = fs::canonical(*filesDir_, ec);
    fs::path file = fs::weakly_canonical(root / rel, ec);
    // Every element of root must begin the file's path, so a link inside the directory that points
    // outside it gets 403.
    auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (ec || rootEnd != root.end()) {
        r.status = 403;
        r.body = "Forbidden";
        return r;
    }
    // Directories and missing files answer 404.
    if (!fs::is_regular_file(file, ec)) {
        r.status = 404;
        r.body = "Not Found";
        return r;
    }
    // The whole file is read into memory and becomes the body.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    r.body = data.str();
    return r;
}

} // namespace vanta::gateway
