// The connection side of the HTTP front end: admitting connections against the caps, reading every
// request head on one thread, making room at a cap, and holding back or closing answered ones.
#include "httpfrontend.h"

#include "gatewayservice.h"
#include "httpwire.h"

#include <openssl/ssl.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vanta::gateway {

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
            HttpReply r;
            r.status = 503;
            r.body = GatewayService::errorText("连接过多，请稍后重试。");
            sendNow(victim->fd, victim->ssl, victim->handshaken, replyText(r, false));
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
    const std::string forwarded = forwardedClient(c.head);
    if (forwarded.empty())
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
        HttpReply r;
        r.status = 503;
        r.body = GatewayService::errorText("连接过多，请稍后重试。");
        c.stage = Stage::Delayed;
        c.reply = replyText(r, false);
    }
}

void HttpFrontend::sendHeld(Pending& c)
{
    sendNow(c.fd, c.ssl, c.handshaken, c.reply);
    if (c.ssl)
        SSL_shutdown(c.ssl);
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
                HttpReply r;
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
                HttpReply r;
                r.status = 408;
                r.body = GatewayService::errorText("请求超时。");
                sendNow(c.fd, c.ssl, c.handshaken, replyText(r, false));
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

} // namespace vanta::gateway
