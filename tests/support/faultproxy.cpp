/*
 * Runs a loopback HTTP proxy that classifies each request by its target, forwards it through
 * GatewayProcess::httpGet, and spoils the exchange as armed. The constructor binds an ephemeral
 * port and starts the accept thread. Each connection gets a detached handler thread counted in
 * active_, and quiesce and the destructor wait for that count to reach zero. arm, clear, take and
 * seen share armed_ and seen_ under one mutex, so a test may arm faults from its own thread while
 * handlers consume them.
 */
#include "support/faultproxy.h"

#include "support/gatewayprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace vanta::test {

namespace {

// MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; on any send error the rest
// is dropped quietly.
void sendAll(int fd, const std::string& data)
{
    std::size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        off += static_cast<std::size_t>(n);
    }
}

// Closes with a reset instead of an orderly end.
void resetClose(int fd)
{
    // Linger on with a zero timeout makes close send a reset rather than a FIN.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// announced is written as Content-Length independently of body, so a reply can promise more bytes
// than it carries.
std::string response(int status, const std::string& body, std::size_t announced)
{
    const char* reason = status == 200 ? "OK" : "Internal Server Error";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/plain; charset=gb2312\r\nContent-Length: " + std::to_string(announced) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The request head up to the blank line; empty when the peer went away.
std::string readHead(int fd)
{
    std::string head;
    char buf[4096];
    // Reading stops at the blank line, or once 4 MiB has arrived without one.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < (4u << 20)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        head.append(buf, static_cast<std::size_t>(n));
    }
    return head;
}

} // namespace

const char* faultName(Fault f)
{
    switch (f) {
    case Fault::None: return "none";
    case Fault::Refuse: return "refuse";
    case Fault::ResetMidReply: return "reset-mid-reply";
    case Fault::Stall: return "stall";
    case Fault::Status500: return "http-500";
    case Fault::Garbage: return "garbage";
    case Fault::NotGbk: return "not-gbk";
    case Fault::CommitDrop: return "commit-drop";
    case Fault::ErrorText: return "error-text";
    }
    return "?";
}

const char* formName(RequestForm f)
{
    switch (f) {
    case RequestForm::Login: return "login";
    case RequestForm::TableQuery: return "table-query";
    case RequestForm::Transaction: return "transaction";
    case RequestForm::NewNumber: return "new-number";
    case RequestForm::KeepAlive: return "keep-alive";
    case RequestForm::Other: return "other";
    }
    return "?";
}

RequestForm formOfTarget(const std::string& target)
{
    // Matches, for example, "&GetAB" + "Code=1" at the end or followed by "&", but not "Code=10".
    static const std::regex number("&Get[A-Za-z]{2}Code=1(&|$)");
    // The order matters: a target that carries both singlesql and isonline counts as a
    // Transaction, since the first match wins.
    if (target.find("&singlesql=") != std::string::npos)
        return RequestForm::Transaction;
    if (target.find("&tablesql=") != std::string::npos)
        return RequestForm::TableQuery;
    if (target.find("&isonline=1") != std::string::npos)
        return RequestForm::KeepAlive;
    if (target.find("ver=1.0&") != std::string::npos)
        return RequestForm::Login;
    if (std::regex_search(target, number))
        return RequestForm::NewNumber;
    return RequestForm::Other;
}

FaultProxy::FaultProxy(std::string upstreamBase, int stallMs) : upstream_(std::move(upstreamBase)), stallMs_(stallMs)
{
    // Targets begin with "/", so a trailing slash here would double it when the two are joined.
    if (!upstream_.empty() && upstream_.back() == '/')
        upstream_.pop_back();
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads it back into port_.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("fault proxy: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FaultProxy::~FaultProxy()
{
    // The accept loop sees stop_ within one 50 ms poll. Waiting for the handlers before closing
    // the listening socket keeps detached threads from outliving the members they use.
    stop_ = true;
    if (acceptThread_.joinable())
        acceptThread_.join();
    quiesce();
    ::close(listenFd_);
}

void FaultProxy::arm(RequestForm form, Fault fault, int times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Arming a form again replaces its fault and count.
    armed_[form] = {fault, times};
}

void FaultProxy::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    armed_.clear();
}

void FaultProxy::quiesce()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return active_ == 0; });
}

int FaultProxy::seen(RequestForm form)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An unseen form is inserted with count 0.
    return seen_[form];
}

std::string FaultProxy::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
std::string FaultProxy::loginPageUrl() const { return baseUrl() + "Login.aspx?db=A01&lang=cn"; }
std::string FaultProxy::gatewayUrl() const { return baseUrl() + "webservice/api.aspx?"; }

// Every request is counted in seen_, armed or not. An armed fault is used up one request at a
// time; once its count reaches 0 it stays in the map but yields None.
Fault FaultProxy::take(RequestForm form)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++seen_[form];
    auto it = armed_.find(form);
    if (it == armed_.end() || it->second.second <= 0)
        return Fault::None;
    --it->second.second;
    return it->second.first;
}

void FaultProxy::acceptLoop()
{
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms timeout lets the loop recheck stop_ even when no client connects.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        {
            // active_ is raised before the handler thread exists, so quiesce cannot see zero
            // between accept and the thread's start.
            std::lock_guard<std::mutex> lock(mutex_);
            ++active_;
        }
        std::thread([this, fd] {
            handle(fd);
            std::lock_guard<std::mutex> lock(mutex_);
            --active_;
            idle_.notify_all();
        }).detach();
    }
}

void FaultProxy::handle(int fd)
{
    const std::string head = readHead(fd);
    // The request line reads "GET /webservice/api.aspx?x=1 HTTP/1.1". The target is the text
    // between the first two spaces, here "/webservice/api.aspx?x=1".
    const auto sp1 = head.find(' ');
    const auto sp2 = head.find(' ', sp1 + 1);
    if (head.empty() || sp1 == std::string::npos || sp2 == std::string::npos) {
        ::close(fd);
        return;
    }
    const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    const Fault fault = take(formOfTarget(target));

    switch (fault) {
    case Fault::Refuse:
        resetClose(fd);
        return;
    case Fault::ErrorText:
        // 24 is the byte length of that text.
        sendAll(fd, response(200, "error:database is locked", 24));
        ::close(fd);
        return;
    // After the sleep the request falls through and is forwarded, then the default case below
    // resets the connection.
    case Fault::Stall:
        // The client gives up meanwhile; the gateway still gets the request afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs_));
        break;
    default:
        break;
    }

    long status = 0;
    std::string body;
    try {
        // The gateway sees the request before any answer fault applies, so it commits even when
        // the client gets nothing usable.
        body = GatewayProcess::httpGet(upstream_ + target, &status);
    } catch (const std::exception&) {
        // An unreachable gateway shows to the client as a reset.
        resetClose(fd);
        return;
    }
    switch (fault) {
    case Fault::None:
        sendAll(fd, response(static_cast<int>(status), body, body.size()));
        ::close(fd);
        return;
    case Fault::ResetMidReply:
        // The announced length is 64 bytes more than the full body, but only half the body is
        // sent. For a 100-byte body, 50 bytes go out under Content-Length 164.
        sendAll(fd, response(static_cast<int>(status), body.substr(0, body.size() / 2), body.size() + 64));
        resetClose(fd);
        return;
    case Fault::Status500:
        // 21 is the length of "Internal Server Error".
        sendAll(fd, response(500, "Internal Server Error", 21));
        ::close(fd);
        return;
    case Fault::Garbage: {
        const std::string page = "<html><body>Service Unavailable</body></html>";
        sendAll(fd, response(200, page, page.size()));
        ::close(fd);
        return;
    }
    case Fault::NotGbk: {
        const std::string bytes = "\x81\x20\xff\xfe\x80";
        sendAll(fd, response(200, bytes, bytes.size()));
        ::close(fd);
        return;
    }
    default: // Stall, CommitDrop
        resetClose(fd);
        return;
    }
}

} // namespace vanta::test
