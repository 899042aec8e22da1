/*
 * Converts imported text cells into typed values for binding. columnTypeOf classifies a declared
 * column type by keyword, and convertValue uses that class to pick text, integer, real or a
 * normalised ISO date. An empty cell gives Null. The helpers trim spaces and tabs, compare against
 * upper-case needles and read bounded digit runs. A false result means the cell does not fit its
 * column's type.
 */
#include "sync/importvalue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vanta::server {
namespace {

// Only hay is upper-cased, so needle must already be upper case; a lower-case needle never matches
// a letter.
bool containsNoCase(std::string_view hay, std::string_view needle)
{
    if (needle.size() > hay.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < needle.size() && same; ++j) {
            char c = hay[i + j];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            same = c == needle[j];
        }
        if (same)
            return true;
    }
    return false;
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view upper)
{
    // With equal lengths, containment is equality: "true" matches "TRUE", but "TRUE1" does not.
    return a.size() == upper.size() && containsNoCase(a, upper);
}

// 1 for True, 0 for False, -1 otherwise.
int yesNo(std::string_view s)
{
    if (equalsNoCase(s, "TRUE"))
        return 1;
    if (equalsNoCase(s, "FALSE"))
        return 0;
    return -1;
}

bool parseInteger(std::string_view s, std::int64_t& v)
{
    // from_chars does not take a leading plus, so one is dropped: "+7" reads as 7, while "+-5"
    // keeps its plus and fails.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') // "+-5" is no number
        s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed: "12abc" fails, and so does a value out of int64 range.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Reads up to maxDigits digits; false when there is none.
bool digits(std::string_view& s, int maxDigits, int& v)
{
    v = 0;
    int n = 0;
    // Stops after maxDigits and leaves later digits in s: "20245" with 4 reads 2024 and leaves
    // "5".
    while (!s.empty() && n < maxDigits && s.front() >= '0' && s.front() <= '9') {
        v = v * 10 + (s.front() - '0');
        s.remove_prefix(1);
        ++n;
    }
    return n > 0;
}

} // namespace

ColumnType columnTypeOf(std::string_view d)
{
    // The first keyword found anywhere in the name wins, in this order: "DATETIME" is Date,
    // "VARCHAR" is Text, "DECIMAL(10,2)" reaches Real, and a name with no keyword is Any.
    if (containsNoCase(d, "DATE") || containsNoCase(d, "TIME"))
        return ColumnType::Date;
    if (containsNoCase(d, "BOOL") || containsNoCase(d, "BIT") || containsNoCase(d, "YESNO"))
        return ColumnType::Bool;
    if (containsNoCase(d, "INT"))
        return ColumnType::Integer;
    if (containsNoCase(d, "CHAR") || containsNoCase(d, "TEXT") || containsNoCase(d, "CLOB") || containsNoCase(d, "MEMO"))
        return ColumnType::Text;
    if (containsNoCase(d, "REAL") || containsNoCase(d, "FLOA") || containsNoCase(d, "DOUB") || containsNoCase(d, "NUM") ||
        containsNoCase(d, "DEC") || containsNoCase(d, "MONEY") || containsNoCase(d, "CURRENCY"))
        return ColumnType::Real;
    return ColumnType::Any;
}

bool parseNumber(std::string_view text, double& value)
{
    // Blanks are trimmed before the plus rule, so " +3.5 " gives 3.5.
    std::string_view s = trimBlanks(text);
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') // "+-5" is no number
        s.remove_prefix(1);
    if (s.empty())
        return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // "inf" and "nan" parse but are refused by isfinite.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(value);
}

bool isoDate(std::string_view text, std::string& out)
{
    std::string_view s = trimBlanks(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    // The year needs one to four digits and then '/' or '-'; the same separator must follow the
    // month, so "2024/3/5" passes and "2024-03/05" fails.
    if (!digits(s, 4, y) || s.empty() || (s.front() != '/' && s.front() != '-'))
        return false;
    char sep = s.front();
    s.remove_prefix(1);
    if (!digits(s, 2, mo) || s.empty() || s.front() != sep)
        return false;
    s.remove_prefix(1);
    if (!digits(s, 2, d))
        return false;
    // The day is checked only against 1 to 31, whatever the month.
    if (y < 1000 || mo < 1 || mo > 12 || d < 1 || d > 31)
        return false;
    bool withTime = false;
    if (!s.empty()) {
        // The time may follow a space or 'T'; seconds are optional.
        if (s.front() != ' ' && s.front() != 'T')
            return false;
        s.remove_prefix(1);
        if (!digits(s, 2, h) || s.empty() || s.front() != ':')
            return false;
        s.remove_prefix(1);
        if (!digits(s, 2, mi))
            return false;
        if (!s.empty() && s.front() == ':') {
            s.remove_prefix(1);
            if (!digits(s, 2, sec))
                return false;
            if (!s.empty() && s.front() == '.') { // fractions of a second are dropped
                s.remove_prefix(1);
                int frac = 0;
                // Up to nine fraction digits are read and dropped; a tenth stays in s and fails
                // the end check.
                if (!digits(s, 9, frac))
                    return false;
            }
        }
        // Anything left over fails: "2024-03-05 7:05" gives "2024-03-05 07:05:00", but "2024-03-05
        // 07:05x" is refused.
        if (!s.empty() || h > 23 || mi > 59 || sec > 59)
            return false;
        withTime = true;
    }
    char buf[32];
    // The longest result, date and time, is 19 characters and fits buf.
    int n = withTime ? std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec)
                     : std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
    out.assign(buf, static_cast<std::size_t>(n));
    return true;
}

bool convertValue(std::string_view value, bool quoted, ColumnType type, BoundValue& out, std::string& scratch)
{
    // Reset first, so an early return never leaves the kind or value from a previous cell.
    out = BoundValue{};
    if (value.empty())
        return true; // Null
    // Text columns, and quoted cells in Any columns, keep the untrimmed text.
    if (type == ColumnType::Text || (type == ColumnType::Any && quoted)) {
        out.kind = BoundValue::Kind::Text;
        out.text = value;
        return true;
    }
    std::string_view s = trimBlanks(value);
    // A cell of blanks only is Null for every non-text column.
    if (s.empty())
        return true;
    switch (type) {
    case ColumnType::Date:
        if (!isoDate(s, scratch))
            return false;
        out.kind = BoundValue::Kind::Text;
        out.text = scratch;
        return true;
    case ColumnType::Bool: {
        int yn = yesNo(s);
        double d = 0;
        // TRUE or FALSE in any case, or any number with nonzero taken as 1: "2.5" gives 1, "0"
        // gives 0, and "yes" fails.
        if (yn < 0 && parseNumber(s, d))
            yn = d != 0 ? 1 : 0;
        if (yn < 0)
            return false;
        out.kind = BoundValue::Kind::Integer;
        out.integer = yn;
        return true;
    }
    case ColumnType::Integer:
    case ColumnType::Real:
    case ColumnType::Any: {
        // TRUE and FALSE become 1 and 0 in numeric and Any columns as well.
        if (int yn = yesNo(s); yn >= 0) {
            out.kind = BoundValue::Kind::Integer;
            out.integer = yn;
            return true;
        }
        // Real columns skip the integer parse, so "5" binds as the real 5.0.
        if (type != ColumnType::Real && parseInteger(s, out.integer)) {
            out.kind = BoundValue::Kind::Integer;
            return true;
        }
        double d = 0;
        if (parseNumber(s, d)) {
            // Integer columns store whole values below 9e15 in magnitude as integers: "3.0" gives
            // 3, "1e3" gives 1000, and "3.5" stays the real 3.5.
            if (type == ColumnType::Integer && d == std::floor(d) && std::fabs(d) < 9e15) {
                out.kind = BoundValue::Kind::Integer;
                out.integer = static_cast<std::int64_t>(d);
            } else {
                out.kind = BoundValue::Kind::Real;
                out.real = d;
            }
            return true;
        }
        // An Any column falls back to text, normalising it when it reads as a date: "2024/3/5"
        // becomes "2024-03-05".
        if (type == ColumnType::Any) {
            if (isoDate(s, scratch)) {
                out.kind = BoundValue::Kind::Text;
                out.text = scratch;
            } else {
                out.kind = BoundValue::Kind::Text;
                out.text = value;
            }
            return true;
        }
        // Integer and Real columns refuse text that is neither TRUE/FALSE nor a number.
        return false;
    }
    case ColumnType::Text:
        // Text columns returned at the top; this case only makes the switch cover every
        // enumerator.
        break;
    }
    return false;
}

} // namespace vanta::server
