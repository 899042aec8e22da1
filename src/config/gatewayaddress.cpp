#include "config/gatewayaddress.h"

#include "base/gbk.h"

namespace vanta {
namespace {

// Largest character boundary at or below n in GBK bytes (a lead byte 0x81..0xFE starts two bytes),
// so a cut never leaves half a character behind.
std::size_t boundaryAtOrBelow(const std::string& g, std::size_t n)
{
    std::size_t i = 0;
    while (i < g.size()) {
        std::size_t len = static_cast<unsigned char>(g[i]) >= 0x81 ? 2 : 1;
        if (i + len > n)
            break;
        i += len;
    }
    return i;
}

std::size_t boundaryAtOrAbove(const std::string& g, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && i < g.size())
        i += static_cast<unsigned char>(g[i]) >= 0x81 ? 2 : 1;
    return i < g.size() ? i : g.size();
}

} // namespace

GatewayTarget deriveGatewayTarget(const std::string& loginPageAddress)
{
    const std::string g = gbk::fromUtf8(loginPageAddress);
    GatewayTarget t;

    // Everything before the five characters that precede ".aspx" ("Login" of Login.aspx).
    std::string prefix;
    auto aspx = g.find(".aspx");
    if (aspx != std::string::npos && aspx > 5)
        prefix = g.substr(0, boundaryAtOrBelow(g, aspx - 5));
    t.gatewayAddress = gbk::toUtf8(prefix) + "webservice/api.aspx?";

    // Cut up to and including "?db="; without one, the first three characters go (position 0 + 3).
    auto db = g.find("?db=");
    std::size_t cut = db == std::string::npos ? 3 : db + 4;
    std::string rest = g.substr(boundaryAtOrAbove(g, cut));
    auto amp = rest.find('&');
    t.accountSetName = amp == std::string::npos ? std::string() : gbk::toUtf8(rest.substr(0, amp));
    return t;
}

} // namespace vanta
