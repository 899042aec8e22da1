// A real vanta-gateway facing hostile or careless clients: methods, NUL bytes, the head limit,
// slow connections, runaway queries, login abuse and sessions of users changed meanwhile.
#include "base/gbk.h"
#include "support/gatewayprocess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using vanta::test::GatewayProcess;
using Clock = std::chrono::steady_clock;

namespace {

int portOf(const GatewayProcess& gw)
{
    const std::string base = gw.baseUrl(); // http://127.0.0.1:PORT/
    return std::stoi(base.substr(base.rfind(':') + 1));
}

// A TCP connection to the gateway from the given loopback source address; -1 on failure.
int connectFrom(int port, const char* from)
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
std::string readAll(int fd, int timeoutMs)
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
std::string roundTrip(int port, const std::string& request, const char* from = "127.0.0.1", int timeoutMs = 10000)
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

std::string bodyOf(const std::string& answer)
{
    std::size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : vanta::gbk::toUtf8(answer.substr(at + 4));
}

// The counter of a number such as SO-20261215-0007.
int counterOf(const std::string& number)
{
    return std::stoi(number.substr(number.rfind('-') + 1));
}

class GatewayRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gw = new GatewayProcess;
        gw->init(true, 1);
        gw->start();
        sid = gw->login("demo", "demo123");
    }
    static void TearDownTestSuite()
    {
        delete gw;
        gw = nullptr;
    }
    static std::string get(const std::string& part) { return GatewayProcess::httpGet(gw->gatewayUrl() + sid + part); }
    static std::string query(const std::string& sql) { return vanta::gbk::toUtf8(get("&tablesql=" + GatewayProcess::escapeVariable(sql))); }
    static GatewayProcess* gw;
    static std::string sid;
};

GatewayProcess* GatewayRequests::gw = nullptr;
std::string GatewayRequests::sid;

TEST_F(GatewayRequests, OnlyGetRunsAnAction)
{
    const int port = portOf(*gw);
    const std::string target = "/webservice/api.aspx?" + sid + "&GetSOCode=1";
    int before = counterOf(get("&GetSOCode=1"));
    for (const char* method : {"HEAD", "POST", "PUT", "DELETE", "OPTIONS"}) {
        std::string answer = roundTrip(port, std::string(method) + " " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 405", 0), 0u) << method << " -> " << answer;
        if (std::string(method) == "HEAD")
            EXPECT_EQ(bodyOf(answer), "") << answer;
        else
            EXPECT_EQ(bodyOf(answer).rfind("error:", 0), 0u) << answer;
    }
    // None of them used a number.
    EXPECT_EQ(counterOf(get("&GetSOCode=1")), before + 1);
}

TEST_F(GatewayRequests, NulInAnyValueIsRefusedAndNothingChanges)
{
    const std::string count = "Select Count(*) From 进销单据明细 Where 单据编号='NUL-1'";
    ASSERT_EQ(query(count), "Column1\r\n0\r\n");
    // Cut at the NUL, the statement would insert a row and drop the rest.
    std::string escaped = GatewayProcess::escapeVariable("Begin Tran Insert InTo 进销单据明细 (单据编号,备注) Values ('NUL-1','a')");
    escaped += "%00" + GatewayProcess::escapeVariable(" Or junk If @@Error>0 GoTo IsError Commit Tran IsError:If @@TranCount>0 Rollback Tran");
    std::string total = query("Select Count(*) From 进销单据明细");
    for (const std::string& part : std::vector<std::string>{"&singlesql=" + escaped, "&tablesql=Select%201%00", "&GetSOCode=1%00",
                                    "&isonline=1&x%00=1"}) {
        std::string body = vanta::gbk::toUtf8(get(part));
        EXPECT_EQ(body.rfind("error:", 0), 0u) << part << " -> " << body;
    }
    std::string login = vanta::gbk::toUtf8(GatewayProcess::httpGet(gw->gatewayUrl() + "ver=1.0&db=A01&dbName=A01&uid=demo&pwd=demo123%00x"));
    EXPECT_EQ(login.rfind("error:", 0), 0u) << login;
    EXPECT_EQ(query(count), "Column1\r\n0\r\n");
    EXPECT_EQ(query("Select Count(*) From 进销单据明细"), total);
}

TEST_F(GatewayRequests, HeadLimitIsExact)
{
    const int port = portOf(*gw);
    constexpr std::size_t kLimit = 2 * 1024 * 1024;
    auto request = [&](std::size_t size) {
        std::string start = "GET /webservice/api.aspx?" + sid + "&GetSOCode=1 HTTP/1.1\r\nHost: x\r\nX-Pad: ";
        const std::string end = "\r\n\r\n";
        return start + std::string(size - start.size() - end.size(), 'p') + end;
    };
    int before = counterOf(get("&GetSOCode=1"));
    std::string atLimit = bodyOf(roundTrip(port, request(kLimit)));
    ASSERT_EQ(atLimit.rfind("SO-", 0), 0u) << atLimit.substr(0, 200);
    EXPECT_EQ(counterOf(atLimit), before + 1);
    EXPECT_EQ(bodyOf(roundTrip(port, request(kLimit + 1))), "error:请求过长。");
    EXPECT_EQ(counterOf(get("&GetSOCode=1")), before + 2);
}

} // namespace
