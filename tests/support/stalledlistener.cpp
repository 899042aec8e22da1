/*
 * Runs a loopback TCP server on its own thread that accepts connections, reads requests and never
 * replies. The constructor binds and starts the thread, loop polls until the destructor sets
 * stop_, and only the callback is shared under mutex_.
 */
#include "support/stalledlistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vanta::test {

StalledListener::StalledListener()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("stalled listener: cannot listen");
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once listenFd_ and port_ are set, since loop reads them without a
    // lock.
    thread_ = std::thread([this] { loop(); });
}

StalledListener::~StalledListener()
{
    // The thread is joined before open_ is closed, because loop changes open_ without a lock.
    stop_ = true;
    thread_.join();
    for (int fd : open_)
        ::close(fd);
    ::close(listenFd_);
}

void StalledListener::onRequest(std::function<void()> callback)
{
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

std::string StalledListener::gatewayUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/webservice/api.aspx?";
}

void StalledListener::loop()
{
    while (!stop_) {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
        for (int fd : open_)
            fds.push_back({fd, POLLIN, 0});
        // The 20 ms timeout bounds how long stop_ goes unchecked; fds is rebuilt each pass because
        // open_ changes.
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd >= 0)
                open_.push_back(fd);
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // A request counts when one read holds the blank line ending the HTTP headers; the
            // callback is copied under the lock and run outside it, so it may call onRequest
            // without deadlocking.
            if (n > 0 && std::string(buf, static_cast<std::size_t>(n)).find("\r\n\r\n") != std::string::npos) {
                ++requests_;
                std::function<void()> cb;
                {
                    std::lock_guard lock(mutex_);
                    cb = callback_;
                }
                if (cb)
                    cb();
            }
            if (n <= 0) { // the client gave up: forget the connection
                ::close(fds[i].fd);
                std::erase(open_, fds[i].fd);
            }
        }
    }
}

} // namespace vanta::test
