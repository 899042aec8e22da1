#include "base/number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string s(buf);
    // Split the exponent, trim trailing zeros of the mantissa.
    std::string mant = s, exp;
    if (auto e = s.find('E'); e != std::string::npos) {
        mant = s.substr(0, e);
        int ev = std::atoi(s.c_str() + e + 1);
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
    // Sized to the text: a large value has hundreds of digits before the point.
    std::string s(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, value)), '\0');
    std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, value);
    // Avoid "-0.00".
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

bool parse(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    if (*begin == '\0')
        return false;
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    // Decimal text only: strtod also reads hexadecimal numbers and skips line breaks.
    if (std::strspn(begin, "+-.0123456789eE") < static_cast<std::size_t>(end - begin))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (end != text.c_str() + text.size() || std::isnan(v) || std::isinf(v))
        return false;
    value = v;
    return true;
}

} // namespace vanta::number
