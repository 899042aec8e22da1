// The number parsers (typed quantities and prices, template settings, downloaded values) and the
// number writers: what is accepted is a decimal number, and what is written parses back.
#include "base/number.h"
#include "sync/importvalue.h"

#include "fuzzcheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

using namespace vanta;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// blanks, an optional sign, digits with an optional decimal point (at least one digit),
// an optional exponent, blanks.
bool isDecimalText(std::string_view s)
{
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    };
    blanks();
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    blanks();
    return i == s.size();
}

void checkWriters(double v)
{
    double back = 0;
    // The general form rounds to 15 digits, which takes the very largest doubles past the range.
    if (std::fabs(v) < 1e300) {
        const std::string g = number::general(v);
        FUZZ_CHECK(number::parse(g, back), "the general form parses back");
        FUZZ_CHECK(std::fabs(back - v) <= std::fabs(v) * 1e-14 + 1e-300, "the general form keeps 15 digits");
    }
    for (int decimals : {0, 2, 4}) {
        const std::string f = number::fixed(v, decimals);
        FUZZ_CHECK(number::parse(f, back), "the fixed form parses back");
        FUZZ_CHECK(std::fabs(back - v) <= 0.5 * std::pow(10.0, -decimals) + std::fabs(v) * 1e-15,
                   "the fixed form is the number rounded");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    double v = 0;
    if (number::parse(text, v)) {
        FUZZ_CHECK(std::isfinite(v), "a parsed number is finite");
        FUZZ_CHECK(isDecimalText(text), "only decimal text parses as a number");
        checkWriters(v);
    }
    double w = 0;
    if (server::parseNumber(text, w)) {
        FUZZ_CHECK(std::isfinite(w), "a downloaded number is finite");
        FUZZ_CHECK(isDecimalText(text), "only decimal text is a downloaded number");
        checkWriters(w);
    }
    // The raw bytes as a double, for the writers' corner cases.
    if (size == sizeof(double)) {
        double raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        if (std::isfinite(raw))
            checkWriters(raw);
    }
    return 0;
}
