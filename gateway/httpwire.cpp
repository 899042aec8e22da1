/*
 * Provides the byte-level pieces of the front end: where a head ends, reading and writing plain or
 * TLS sockets without blocking for long, the answer's head, and client addresses. Writes loop
 * against a 10 s idle deadline and poll in 100 ms steps. Reads turn OpenSSL's want-read and
 * want-write into EAGAIN, so callers treat both kinds of socket alike. Every answer carries
 * Content-Length and Connection: close.
 */
#include "httpwire.h"

#include "text.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sstream>

namespace vanta::gateway {

// Length of the head (through its blank line) when it is complete, else npos.
std::size_t headEnd(const std::string& head, std::size_t scanFrom)
{
    // Both line endings are accepted, and whichever blank line comes first wins: "GET /
    // HTTP/1.1\n\n" gives lf = 14, so the head ends at 16.
    std::size_t crlf = head.find("\r\n\r\n", scanFrom);
    std::size_t lf = head.find("\n\n", scanFrom);
    std::size_t a = crlf == std::string::npos ? std::string::npos : crlf + 4;
    std::size_t b = lf == std::string::npos ? std::string::npos : lf + 2;
    // npos is the largest size_t, so min returns npos only when neither ending is found.
    return std::min(a, b);
}

// Codes not listed get the generic reason "Error".
const char* statusReason(int status)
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
void sendAll(int sock, SSL* ssl, std::string_view data, const std::atomic<bool>& stopping, bool more)
{
    // The deadline is renewed after each successful write, so it bounds a stall, not the whole
    // transfer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t done = 0;
    // What fits is sent even while the server stops; only waiting for a slow reader ends then.
    while (done < data.size()) {
        ssize_t n;
        bool again;
        if (ssl) {
            ERR_clear_error();
            // At most 1 MiB per call, which also keeps the length within an int.
            int w = SSL_write(ssl, data.data() + done, static_cast<int>(std::min<std::size_t>(data.size() - done, 1 << 20)));
            n = w;
            int e = w > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl, w);
            // TLS may need to read before it can write, so both wants are retried.
            again = e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ;
        } else {
            // MSG_DONTWAIT never blocks whatever the socket's mode, and MSG_NOSIGNAL turns a
            // closed peer into EPIPE instead of SIGPIPE. MSG_MORE lets the kernel join the head
            // with the body that follows.
            n = ::send(sock, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
            again = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        } else if (again) {
            // While stopping, a slow reader is abandoned at once; otherwise the loop waits up to
            // 100 ms for room and tries again.
            if (stopping || std::chrono::steady_clock::now() >= deadline)
                return;
            pollfd p{sock, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            // Any other error, or a write of nothing, ends the send without telling the caller.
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
        // The handshake is retried on each call until it completes; while it wants more, the
        // caller sees EAGAIN, as for an empty plain socket.
        int r = SSL_accept(ssl);
        if (r != 1) {
            int e = SSL_get_error(ssl, r);
            errno = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? EAGAIN : EPROTO;
            return -1;
        }
        handshaken = true;
    }
    // Capped at 1 MiB so the size fits the int parameter.
    int r = SSL_read(ssl, buf, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
    if (r > 0)
        return r;
    int e = SSL_get_error(ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        errno = EAGAIN;
        return -1;
    }
    // Only a close_notify from the peer counts as a clean close (0); any other failure is reported
    // as EPROTO.
    if (e == SSL_ERROR_ZERO_RETURN)
        return 0;
    errno = EPROTO;
    return -1;
}

std::string replyHead(const HttpReply& r)
{
    std::ostringstream h;
    h << "HTTP/1.1 " << r.status << ' ' << statusReason(r.status) << "\r\n"
      << "Content-Type: " << r.contentType << "\r\n"
      << "Content-Length: " << r.body.size() << "\r\n"
      << "Connection: close\r\n\r\n";
    return h.str();
}

std::string replyText(const HttpReply& r, bool head)
{
    return head ? replyHead(r) : replyHead(r) + r.body;
}

// Sends the answer; a large body goes after its head rather than copied behind it.
void sendReply(int sock, SSL* ssl, const HttpReply& r, bool headOnly, const std::atomic<bool>& stopping)
{
    // Below 64 KiB the head and body go in one buffer, so a 1000-byte body is one sendAll. From
    // 65536 on, the head goes first with more set, so plain TCP can still coalesce it with the
    // body.
    if (headOnly || r.body.size() < 65536) {
        sendAll(sock, ssl, replyText(r, headOnly), stopping);
        return;
    }
    sendAll(sock, ssl, replyHead(r), stopping, true);
    sendAll(sock, ssl, r.body, stopping);
}

std::string peerAddress(int sock)
{
    // sockaddr_storage is large enough for either an IPv4 or an IPv6 address.
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return "?";
    // Other address families leave the "?" in place.
    char text[INET6_ADDRSTRLEN] = "?";
    if (addr.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    else if (addr.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr, text, sizeof text);
    return text;
}

// A single attempt: whatever the kernel or TLS does not take now is dropped. Before the handshake
// nothing is sent over TLS.
void sendNow(int fd, SSL* ssl, bool handshaken, std::string_view data)
{
    if (ssl) {
        if (handshaken)
            (void)SSL_write(ssl, data.data(), static_cast<int>(data.size()));
    } else {
        (void)!::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

std::string forwardedClient(const std::string& head)
{
    // The last address of the last X-Forwarded-For is the one the proxy itself saw.
    std::string forwarded;
    std::size_t at = 0;
    // Only text after a newline is tested, so the request line itself never matches; the header
    // name is compared at line start without regard to ASCII case.
    while ((at = head.find('\n', at)) != std::string::npos) {
        ++at;
        static constexpr std::string_view kName = "x-forwarded-for:";
        if (!istartsWithAscii(std::string_view(head).substr(at), kName))
            continue;
        std::size_t eol = head.find_first_of("\r\n", at);
        std::string value = head.substr(at + kName.size(), eol == std::string::npos ? std::string::npos : eol - at - kName.size());
        forwarded = value.substr(value.find_last_of(',') == std::string::npos ? 0 : value.find_last_of(',') + 1);
    }
    // Trims spaces and tabs at both ends; a value of only blanks becomes empty.
    forwarded.erase(0, forwarded.find_first_not_of(" \t"));
    forwarded.erase(forwarded.find_last_not_of(" \t") + 1);
    unsigned char addr[sizeof(in6_addr)];
    // Only a literal IPv4 or IPv6 address passes; a host name or anything else gives an empty
    // result.
    if (forwarded.empty() || (::inet_pton(AF_INET, forwarded.c_str(), addr) != 1 && ::inet_pton(AF_INET6, forwarded.c_str(), addr) != 1))
        return {};
    return forwarded;
}

} // namespace vanta::gateway
