// https to the gateway: a real vanta-gateway serving TLS itself (--tls-cert/--tls-key) and one
// behind a TLS reverse proxy, as a shop runs it across a network it does not control. The client
// verifies the server against the CA file named in Set.ini (网关证书) or the system's store, and
// refuses an unverified server with a clear message.
#include "server/gatewayclient.h"
#include "support/gatewayprocess.h"
#include "support/testcertificates.h"
#include "support/setupneeds.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using vanta::test::GatewayProcess;
namespace server = vanta::server;

namespace {

// The reverse proxy: https on a loopback port, every GET passed on unchanged to the plain gateway.
class TlsProxy {
public:
    TlsProxy(const std::string& cert, const std::string& key, int gatewayPort) : server_(cert.c_str(), key.c_str())
    {
        server_.Get(".*", [gatewayPort](const httplib::Request& req, httplib::Response& res) {
            httplib::Client upstream("127.0.0.1", gatewayPort);
            upstream.set_url_encode(false);
            auto answer = upstream.Get(req.target);
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            res.set_content(answer->body, "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~TlsProxy()
    {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    bool valid() const { return server_.is_valid() && port_ > 0; }

private:
    httplib::SSLServer server_;
    int port_ = -1;
    std::thread thread_;
};

int portOf(const GatewayProcess& gw)
{
    const std::string base = gw.baseUrl();
    return std::atoi(base.substr(base.rfind(':') + 1).c_str());
}

} // namespace

// The client against an https gateway address: the named CA logs in and queries; the system's
// store alone or another CA is refused with the message; a missing CA file names the setting.
static void checkClientAgainst(const std::string& gateway, const std::string& dir)
{
    const server::LoginValues demo{"A01", "demo", "demo123"};
    struct Case {
        std::string caFile;
        const char* refusal; // nullptr: the login goes through
    } cases[] = {
        {dir + "/ca.pem", nullptr},
        {"", "服务器的安全证书未通过验证"},                // the system's store does not know the test CA
        {dir + "/other.pem", "服务器的安全证书未通过验证"}, // another authority
        {dir + "/missing.pem", "“网关证书”指定的证书文件"},
    };
    for (const auto& c : cases) {
        server::setGatewayCaFile(c.caFile);
        server::GatewayClient client;
        if (!c.refusal) {
            const std::string answer = client.login(gateway, demo);
            EXPECT_EQ(answer.rfind("sid=", 0), 0u) << answer;
            // The session works over https too.
            const std::string rows = client.get(gateway + answer + "&tablesql=Select%20Count(*)%20From%20%C3%C5%B5%EA%D0%C5%CF%A2", 10000);
            EXPECT_EQ(rows, "Column1\r\n3\r\n");
            continue;
        }
        try {
            client.login(gateway, demo);
            ADD_FAILURE() << gateway << " logged in with CA file '" << c.caFile << "'";
        } catch (const server::GatewayError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.caFile << ": " << e.what();
        }
    }
    server::setGatewayCaFile("");
}

TEST(GatewayTls, ClientTrustsTheNamedAuthorityOfAGatewayServingHttps)
{
    GatewayProcess gw;
    gw.init(true, 1);
    const std::string dir = gw.dir();
    if (!vanta::test::makeTestCertificates(dir))
        VANTA_MISSING_FROM_SETUP("openssl (to make the test certificates)");
    gw.start({}, {"--tls-cert", dir + "/server.pem", "--tls-key", dir + "/server.key"});
    ASSERT_EQ(gw.baseUrl().rfind("https://127.0.0.1:", 0), 0u) << gw.baseUrl();
    checkClientAgainst(gw.gatewayUrl(), dir);
    // Plain http to the https port gets no answer.
    server::GatewayClient plain;
    const std::string http = "http://" + gw.baseUrl().substr(8) + "webservice/api.aspx?";
    EXPECT_THROW(plain.login(http, server::LoginValues{"A01", "demo", "demo123"}), server::GatewayError);
}

TEST(GatewayTls, ClientTrustsTheNamedAuthorityBehindAReverseProxy)
{
    GatewayProcess gw;
    gw.init(true, 1);
    gw.start();
    const std::string dir = gw.dir();
    if (!vanta::test::makeTestCertificates(dir))
        VANTA_MISSING_FROM_SETUP("openssl (to make the test certificates)");
    TlsProxy proxy(dir + "/server.pem", dir + "/server.key", portOf(gw));
    ASSERT_TRUE(proxy.valid());
    checkClientAgainst("https://127.0.0.1:" + std::to_string(proxy.port()) + "/webservice/api.aspx?", dir);
    // Plain http addresses are unchanged.
    server::GatewayClient plain;
    EXPECT_EQ(plain.login(gw.gatewayUrl(), server::LoginValues{"A01", "demo", "demo123"}).rfind("sid=", 0), 0u);
}
