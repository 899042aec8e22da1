/*
 * Percent-encodes GBK bytes for gateway request URLs. One encoder serves both the fixed text and
 * the variable part, and in the part it also escapes '&' and '+'. escapeUrl converts both inputs
 * from UTF-8 first and joins them in that order.
 */
#include "server/urlescape.h"

#include "base/gbk.h"

namespace vanta::server {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool basicEscape(unsigned char c)
{
    // Control bytes are escaped too: a line break in a summary must not end the request line.
    return c <= 0x20 || c == 0x7F || c >= 0x80 || c == '*' || c == '#' || c == '%' || c == '<' || c == '>';
}

void appendWith(std::string& out, std::string_view bytes, bool part)
{
    // Reserves half as much again as a guess at growth: 10 input bytes reserve 15 more.
    out.reserve(out.size() + bytes.size() + bytes.size() / 2);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (basicEscape(c) || (part && (c == '&' || c == '+'))) {
            out += '%';
            // The high nibble comes first, then the low one: byte 0x2B gives "%2B" and byte 0xC4
            // gives "%C4".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
}

} // namespace

void appendEscaped(std::string& out, std::string_view bytes) { appendWith(out, bytes, false); }

void appendEscapedPart(std::string& out, std::string_view bytes) { appendWith(out, bytes, true); }

std::string escapeUrl(std::string_view fixedUtf8, std::string_view variableUtf8)
{
    std::string out;
    appendEscaped(out, gbk::fromUtf8(fixedUtf8));
    // The variable text follows the fixed text, so its '&' and '+' cannot be read as separators.
    appendEscapedPart(out, gbk::fromUtf8(variableUtf8));
    return out;
}

} // namespace vanta::server
