/*
 * Builds the CSV answer under the request's limits. textBytes predicts exactly how many bytes
 * appendText will add, so ensureRoom can refuse or reserve before the text grows. checkTime and
 * tooLarge provide the errors for a stop, a deadline and a size cap.
 */
#include "answercsv.h"

#include "base/error.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace vanta::gateway::csv {

// Bytes of 0x80 and above are accepted, so multibyte names such as Chinese column names count as
// plain.
bool isPlainName(std::string_view name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c >= 0x80))
            return false;
    return true;
}

void appendText(std::string& out, const char* text, std::size_t len)
{
    out += '"';
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] == '"')
            out += '"';
        out += text[i];
    }
    out += '"';
}

// Counts two enclosing quotes plus one extra byte per embedded quote. For a"b this gives 3 + 2 + 1
// = 6.
std::size_t textBytes(const char* text, std::size_t len)
{
    std::size_t n = len + 2;
    const char* end = text + len;
    for (const char* p = text; p < end && (p = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p))));
         ++p)
        ++n;
    return n;
}

void ensureRoom(std::string& out, std::size_t more, const RequestLimits& limits)
{
    const std::size_t need = out.size() + more;
    if (need > limits.maxAnswerBytes)
        throw Error(tooLarge(limits));
    if (need <= out.capacity())
        return;
    // For example, capacity 10000, need 12000 and a 128 MB cap give max(12000, 20000, 4096) =
    // 20000. Twice the room is reserved, for the answer and its GBK copy.
    const std::size_t room = std::max({need, std::min(out.capacity() * 2, limits.maxAnswerBytes), std::size_t(4096)});
    if (limits.reserve)
        limits.reserve(2 * room);
    // A fresh buffer of exactly that room: growing the string itself may take twice its old
    // capacity instead (the library's rule), past what was reserved.
    std::string bigger;
    bigger.reserve(room);
    bigger.append(out);
    out.swap(bigger);
    if (limits.reserve && out.capacity() > room) // the library may still round up
        limits.reserve(2 * out.capacity());
}

void checkTime(const RequestLimits& limits)
{
    if (Storage::stopping())
        throw Error("服务器正在停止，请稍后重试。");
    if (std::chrono::steady_clock::now() > limits.deadline)
        throw Error("语句执行超过时限，已被中止。");
}

std::string tooLarge(const RequestLimits& limits)
{
    return "查询结果过大（超过 " + std::to_string(limits.maxRows) + " 行或 " +
           std::to_string(limits.maxAnswerBytes / (1024 * 1024)) + " MB），请缩小查询范围。";
}

} // namespace vanta::gateway::csv
