/*
 * Converts text between UTF-8 and GBK bytes. Encoding to GBK goes through iconv on each call,
 * while decoding looks each character up in a table built once through iconv. Pure ASCII input is
 * returned as it is in each direction, since both encodings agree on it.
 */
#include "base/gbk.h"

#include "base/error.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <memory>
#include <mutex>

namespace vanta::gbk {
namespace {

// Converts with iconv; returns false on an invalid or unconvertible sequence.
bool convert(const char* to, const char* from, std::string_view in, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error("无法转换文字编码。");
    out.clear();
    // Output starts at twice the input plus 16 bytes and doubles on E2BIG; iconv has already
    // advanced inPtr, so the loop resumes where it stopped.
    out.resize(in.size() * 2 + 16);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = out.data() + done;
        size_t outLeft = out.size() - done;
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        done = out.size() - outLeft;
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // Any other failure, such as an invalid or unconvertible sequence, keeps what was
            // converted so far in out and reports false.
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    out.resize(done);
    return ok;
}

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// What iconv makes of every GBK byte above 0x7F and every two-byte code, as Unicode code points
// (GBK lies within the basic plane), 0 where iconv refuses it. Downloads decode megabytes of GBK:
// a table lookup per character instead of iconv's two conversion steps.
class DecodeTable {
public:
    DecodeTable()
    {
        iconv_t cd = iconv_open("UTF-16LE", "GBK");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw Error("无法转换文字编码。");
        auto decode = [cd](const char* in, std::size_t size) -> std::uint16_t {
            // The state is reset before each sequence, and only a result of exactly one 16-bit
            // unit with all input used is accepted; anything else gives 0.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char out[8];
            char* inPtr = const_cast<char*>(in);
            char* outPtr = out;
            std::size_t inLeft = size, outLeft = sizeof out;
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
                outPtr - out != 2)
                return 0;
            return static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
        };
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char one = static_cast<char>(b);
            single_[b - 0x80] = decode(&one, 1);
            // Trail bytes run from 0x40 to 0xFE; pairs outside that range stay 0 and fail on
            // lookup.
            for (int t = 0x40; t <= 0xFE; ++t) {
                const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
                pair_[(b - 0x80) * 256 + t] = decode(two, 2);
            }
        }
        iconv_close(cd);
    }

    // Appends the UTF-8 of the GBK bytes; false on bytes iconv would refuse.
    bool toUtf8(std::string_view in, std::string& out) const
    {
        out.reserve(out.size() + in.size() * 3 / 2 + 16);
        const auto* p = reinterpret_cast<const unsigned char*>(in.data());
        const auto* end = p + in.size();
        while (p < end) {
            const auto* run = p;
            while (p < end && *p < 0x80)
                ++p;
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            if (p == end)
                break;
            // A byte that decodes alone is taken first; otherwise it needs a following byte to
            // form a pair, so a lead byte at the end of the input fails.
            std::uint16_t code = single_[*p - 0x80];
            if (code != 0) {
                ++p;
            } else if (p + 1 < end && (code = pair_[(*p - 0x80) * 256 + p[1]]) != 0) {
                p += 2;
            } else {
                return false;
            }
            // Code points are written as two or three UTF-8 bytes, e.g. 0x4E2D gives E4 B8 AD.
            if (code < 0x800) {
                out += static_cast<char>(0xC0 | code >> 6);
            } else {
                out += static_cast<char>(0xE0 | code >> 12);
                out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            }
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

private:
    std::uint16_t single_[128] = {};
    std::uint16_t pair_[128 * 256] = {};
};

const DecodeTable& decodeTable()
{
    // Built on first use only; the static's initialization is thread-safe, and the 64 KB of tables
    // live on the heap.
    static const auto table = std::make_unique<DecodeTable>();
    return *table;
}

} // namespace

std::string fromUtf8(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::string(utf8);
    std::string out;
    if (!convert("GBK", "UTF-8", utf8, out))
        throw Error("文字无法用 GBK 编码表示。");
    return out;
}

std::string toUtf8(std::string_view gbkBytes)
{
    if (isAscii(gbkBytes))
        return std::string(gbkBytes);
    std::string out;
    if (!decodeTable().toUtf8(gbkBytes, out))
        throw Error("收到的文字不是有效的 GBK 编码。");
    return out;
}

bool isValid(std::string_view gbkBytes)
{
    if (isAscii(gbkBytes))
        return true;
    std::string out;
    // The UTF-8 result is thrown away; only whether decoding succeeded counts.
    return decodeTable().toUtf8(gbkBytes, out);
}

std::size_t byteLength(std::string_view utf8)
{
    // Counts the bytes after conversion to GBK, so it throws like fromUtf8 for text GBK cannot
    // hold.
    return fromUtf8(utf8).size();
}

} // namespace vanta::gbk
