#pragma once
// Raw HTTP over loopback for the gateway tests: connections from a chosen 127.x source address,
// requests sent byte for byte, answers read until the server closes.
#include "base/gbk.h"
#include "support/gatewayprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace vanta::test::rawhttp {

using Clock = std::chrono::steady_clock;

inline int portOf(const GatewayProcess& gw)
{
    const std::string base = gw.baseUrl(); // http://127.0.0.1:PORT/
    return std::stoi(base.substr(base.rfind(':') + 1));
}

// A TCP connection to the gateway from the given loopback source address; -1 on failure.
inline int connectFrom(int port, const char* from)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &src.sin_addr);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the server closes or timeoutMs passes; the raw answer (status line, head, body).
inline std::string readAll(int fd, int timeoutMs)
{
    std::string out;
    char buf[65536];
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0)
            break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Sends raw request bytes and returns the raw answer.
inline std::string roundTrip(int port, const std::string& request, const char* from = "127.0.0.1", int timeoutMs = 10000)
{
    int fd = connectFrom(port, from);
    if (fd < 0)
        return {};
    std::size_t done = 0;
    while (done < request.size()) {
        ssize_t n = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    std::string answer = readAll(fd, timeoutMs);
    ::close(fd);
    return answer;
}

inline std::string bodyOf(const std::string& answer)
{
    std::size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : vanta::gbk::toUtf8(answer.substr(at + 4));
}

// The counter of a number such as SO-20261215-0007.
inline int counterOf(const std::string& number)
{
    return std::stoi(number.substr(number.rfind('-') + 1));
}

} // namespace vanta::test::rawhttp
