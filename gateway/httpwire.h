#pragma once
// The gateway's HTTP on the wire: finding the end of a request head, reading and writing a
// connection (plain or TLS, never blocking for long), the answer's head, and the addresses a
// connection counts for.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

struct ssl_st;

namespace vanta::gateway {

// Longest request head accepted (request line and headers); a transaction of a large document
// fits easily, anything longer is answered with an error text.
inline constexpr std::size_t kMaxRequestHead = 2 * 1024 * 1024;
// Heads up to this size cost nothing against the memory ceiling (nearly every request).
inline constexpr std::size_t kFreeHeadBytes = 64 * 1024;

// One answer: status, type and body.
struct HttpReply {
    int status = 200;
    std::string contentType = "text/plain; charset=GBK";
    std::string body;
};

// Length of the head (through its blank line) when it is complete, else npos; the search starts
// at scanFrom.
std::size_t headEnd(const std::string& head, std::size_t scanFrom);
const char* statusReason(int status);
// The answer's status line and headers (every answer closes its connection).
std::string replyHead(const HttpReply& r);
// The head and, unless head is set, the body.
std::string replyText(const HttpReply& r, bool head);

// Sends the whole text (through TLS when ssl is given); a peer that takes nothing for 10 s is
// given up. more: further data follows at once.
void sendAll(int sock, ssl_st* ssl, std::string_view data, const std::atomic<bool>& stopping, bool more = false);
// Sends the answer; a large body goes after its head rather than copied behind it.
void sendReply(int sock, ssl_st* ssl, const HttpReply& r, bool headOnly, const std::atomic<bool>& stopping);
// Sends what fits at once and no more (a refusal on a connection about to be closed).
void sendNow(int fd, ssl_st* ssl, bool handshaken, std::string_view data);
// Reads what has arrived: > 0 bytes, 0 when the peer closed, -1 with errno EAGAIN when nothing
// is there yet, -1 with another errno on failure. With TLS the handshake comes first.
ssize_t receive(int fd, ssl_st* ssl, bool& handshaken, char* buf, std::size_t size);

// The peer's address as text ("?" when unknown).
std::string peerAddress(int sock);
// The client a proxy's request head names in X-Forwarded-For (its last address, the one the proxy
// saw), or empty when it names none that is an address.
std::string forwardedClient(const std::string& head);

} // namespace vanta::gateway
