#include "base/number.h"

#include <charconv>
#include <cmath>
#include <string>

// Numbers go into statements, downloaded tables and Set.ini, so they are written and read with
// <charconv>, which ignores the C locale: under a decimal-comma locale printf and strtod would
// write and expect "12,5".
namespace vanta::number {

std::string general(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0)
        return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    // Split the exponent ("1e+20" -> "E20"), trim trailing zeros of the mantissa.
    std::string mant = s, exp;
    if (auto e = s.find('e'); e != std::string::npos) {
        mant = s.substr(0, e);
        const char* p = s.data() + e + 1;
        if (*p == '+')
            ++p;
        int ev = 0;
        std::from_chars(p, s.data() + s.size(), ev);
        exp = "E" + std::to_string(ev);
    }
    if (mant.find('.') != std::string::npos) {
        while (!mant.empty() && mant.back() == '0')
            mant.pop_back();
        if (!mant.empty() && mant.back() == '.')
            mant.pop_back();
    }
    return mant + exp;
}

std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return general(value);
    if (decimals < 0)
        decimals = 0;
    if (decimals > 30)
        decimals = 30;
    // Room for the 309 integer digits of the largest double, the sign, the point and the decimals.
    char buf[352];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    // Avoid "-0.00".
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

bool parse(const std::string& text, double& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end != begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    // from_chars takes no plus sign; a sign after it ("+-5") stays refused.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && (*begin == '-' || *begin == '+'))
            return false;
    }
    if (begin == end)
        return false;
    double v = 0;
    auto r = std::from_chars(begin, end, v);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace vanta::number
