#include "base/gbk.h"

#include "base/error.h"

#include <cerrno>
#include <iconv.h>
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
    if (!convert("UTF-8", "GBK", gbkBytes, out))
        throw Error("收到的文字不是有效的 GBK 编码。");
    return out;
}

bool isValid(std::string_view gbkBytes)
{
    if (isAscii(gbkBytes))
        return true;
    std::string out;
    return convert("UTF-8", "GBK", gbkBytes, out);
}

std::size_t byteLength(std::string_view utf8)
{
    return fromUtf8(utf8).size();
}

} // namespace vanta::gbk
