/*
 * Reads query strings in two stages. splitQuery cuts at "&" and "=" while values are still
 * escaped. percentDecode then turns each value's %XX escapes into bytes. Decoding only after
 * splitting keeps an escaped %26 inside a value from being taken as a separator.
 */
#include "querystring.h"

namespace vanta::gateway {
namespace {

// Returns -1 for any character that is not a hex digit, which percentDecode treats as a broken
// escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<std::string> percentDecode(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        // Two characters must follow the "%". For "%4", i + 2 = 2 is not below the size 2, so the
        // result is nullopt. "%41" passes.
        if (i + 2 >= raw.size())
            return std::nullopt;
        int hi = hexValue(raw[i + 1]);
        int lo = hexValue(raw[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For example, "%C4" gives 12 * 16 + 4 = 196, a single byte.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> splitQuery(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    // The <= lets the loop read the part after the last "&". "a=1&" yields only a, and "&&" yields
    // nothing.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view part = query.substr(start, end - start);
        if (!part.empty()) {
            std::size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(std::string(part), std::string());
            else
                out.emplace_back(std::string(part.substr(0, eq)), std::string(part.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

} // namespace vanta::gateway
