#include "printing/moneywords.h"

#include "base/error.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace vanta {
namespace {

// One entry per character; digit 0 has none (zeros follow the 零 rules).
constexpr std::array<std::string_view, 10> kDigits = {"", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
// Unit by position counted from the right, position 1 being 分.
constexpr std::array<std::string_view, 15> kUnits = {"", "分", "角", "元", "拾", "佰", "仟", "万",
                                                     "拾", "佰", "仟", "亿", "拾", "佰", "仟"};
constexpr std::string_view kZero = "零";
constexpr std::string_view kTenThousand = "万";
constexpr std::string_view kExact = "整";
constexpr long long kMaxFen = 100000000000000LL; // 10^12 yuan

// The amount in whole fen. The product is first written with 15 significant digits, so that
// the representation error of a stored amount (0.1 + 0.2) vanishes before rounding; fractions
// of a fen are then rounded half away from zero.
long long toFen(double amount)
{
    if (!std::isfinite(amount))
        throw Error("金额无效，无法写成大写金额！");
    const long double product = static_cast<long double>(amount) * 100.0L;
    // <charconv>: the C locale's decimal comma must not reach the text read back.
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, product, std::chars_format::general, 15);
    long double reread = product;
    std::from_chars(buf, written.ptr, reread);
    const long double rounded = std::round(reread);
    if (std::fabs(rounded) >= static_cast<long double>(kMaxFen))
        throw Error("金额超出范围，无法写成大写金额！");
    return static_cast<long long>(rounded);
}

std::string wordsOfDigits(const std::string& digits)
{
    const std::size_t n = digits.size();
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t p = n - i;
        const int d = digits[i] - '0';
        if (d != 0) {
            text += kDigits[d];
            text += kUnits[p];
            continue;
        }
        if (p == 3 || p == 7 || p == 11)
            text += kUnits[p];
        const bool nextIsZero = i + 1 < n && digits[i + 1] == '0';
        if (!nextIsZero)
            text += kZero;
    }
    // A zero 万 position written right after 亿 when positions 10 to 7 are all zero.
    if (n >= 11 && digits.compare(n - 10, 4, "0000") == 0) {
        if (auto at = text.find(kTenThousand); at != std::string::npos)
            text.erase(at, kTenThousand.size());
    }
    if (text.size() >= kZero.size() && text.compare(text.size() - kZero.size(), kZero.size(), kZero) == 0)
        text.replace(text.size() - kZero.size(), kZero.size(), kExact);
    return text;
}

} // namespace

std::string MoneyToUpper(double amount)
{
    const long long fen = toFen(amount);
    const std::string words = wordsOfDigits(std::to_string(fen < 0 ? -fen : fen));
    return fen < 0 ? "负" + words : words;
}

} // namespace vanta
