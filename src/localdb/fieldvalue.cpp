// Conversions between stored values and the field types of a Dataset.
#include "localdb/dataset.h"

#include "base/error.h"
#include "base/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vanta::db {
namespace {

// Upper-cases ASCII letters only; all other bytes are left unchanged.
std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string trimmed(const std::string& s)
{
    // Trims spaces, tabs, CR and LF from both ends; an all-blank string gives an empty result.
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Tries an exact integer first, then any number that number::parse accepts, rounded half away from
// zero. "2.5" gives 3 and "1e3" gives 1000, while magnitudes of 9.2e18 or more are rejected so the
// result fits in int64.
bool parseInt(const std::string& text, std::int64_t& out)
{
    std::string t = trimmed(text);
    const char* b = t.data();
    const char* e = b + t.size();
    // from_chars does not accept '+', so the sign is skipped here. A lone "+" still fails because
    // b == e.
    if (b != e && *b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    if (ec == std::errc() && p == e && b != e)
        return true;
    double d = 0;
    if (number::parse(t, d) && std::isfinite(d) && std::fabs(d) < 9.2e18) {
        out = std::llround(d);
        return true;
    }
    return false;
}

// 1 true, 0 false, -1 not a yes/no text.
int parseBool(const std::string& text)
{
    std::string t = upperAscii(trimmed(text));
    // "-1" also counts as true.
    if (t == "TRUE" || t == "1" || t == "是" || t == "YES" || t == "-1")
        return 1;
    if (t == "FALSE" || t == "0" || t == "否" || t == "NO")
        return 0;
    return -1;
}

} // namespace

// Picks a field type by substring, and the first group that matches wins, so "BIGINT" becomes
// Integer and "DATETIME" becomes Date. An empty declaration returns false, and anything unmatched
// becomes Text.
bool fieldTypeFromDecl(std::string_view declType, FieldType& type)
{
    std::string t = upperAscii(declType);
    if (t.empty())
        return false;
    auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
    if (has("BOOL") || has("BIT") || has("YESNO") || has("LOGICAL"))
        type = FieldType::Boolean;
    else if (has("INT") || has("COUNTER") || has("AUTOINCREMENT"))
        type = FieldType::Integer;
    else if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("MONEY") || has("CURRENCY")
             || has("DECIMAL") || has("NUMBER"))
        type = FieldType::Double;
    else if (has("DATE") || has("TIME"))
        type = FieldType::Date;
    else
        type = FieldType::Text;
    return true;
}

// For strings, blank gives 0, then integer parsing is tried, then yes/no words ("TRUE" gives 1);
// anything else throws. Values of no handled kind give 0.
std::int64_t valueAsInt(const Value& v)
{
    if (auto i = std::get_if<std::int64_t>(&v))
        return *i;
    if (auto d = std::get_if<double>(&v))
        return std::llround(*d);
    if (auto s = std::get_if<std::string>(&v)) {
        if (trimmed(*s).empty())
            return 0;
        std::int64_t r = 0;
        if (parseInt(*s, r))
            return r;
        if (int b = parseBool(*s); b >= 0)
            return b;
        throw Error("“" + *s + "”不是有效的整数。");
    }
    return 0;
}

double valueAsDouble(const Value& v)
{
    if (auto i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto s = std::get_if<std::string>(&v)) {
        if (trimmed(*s).empty())
            return 0;
        double r = 0;
        if (number::parse(*s, r))
            return r;
        throw Error("“" + *s + "”不是有效的数值。");
    }
    return 0;
}

std::string valueAsString(const Value& v, FieldType type)
{
    if (isNull(v))
        return {};
    if (type == FieldType::Boolean)
        return valueAsBool(v) ? "True" : "False";
    if (auto i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&v))
        return number::general(*d);
    return std::get<std::string>(v);
}

bool valueAsBool(const Value& v)
{
    if (auto i = std::get_if<std::int64_t>(&v))
        return *i != 0;
    if (auto d = std::get_if<double>(&v))
        return *d != 0;
    if (auto s = std::get_if<std::string>(&v))
        return parseBool(*s) == 1;
    return false;
}

// Null stays Null, and a blank string becomes Null for every type except Text. Failed conversions
// throw Error.
Value coerce(const Value& v, FieldType type)
{
    if (isNull(v))
        return v;
    const std::string* s = std::get_if<std::string>(&v);
    if (s && type != FieldType::Text && trimmed(*s).empty())
        return Value();
    switch (type) {
    case FieldType::Integer:
        if (std::holds_alternative<std::int64_t>(v))
            return v;
        return valueAsInt(v);
    case FieldType::Double:
        if (std::holds_alternative<double>(v))
            return v;
        return valueAsDouble(v);
    case FieldType::Boolean:
        if (s) {
            int b = parseBool(*s);
            if (b < 0)
                throw Error("“" + *s + "”不是有效的是/否值。");
            // Booleans are stored as int64 0 or 1.
            return std::int64_t(b);
        }
        return std::int64_t(valueAsBool(v) ? 1 : 0);
    case FieldType::Date: {
        if (!s)
            throw Error("“" + valueAsString(v, FieldType::Text) + "”不是有效的日期。");
        std::string t = trimmed(*s);
        // Shown as yyyy/mm/dd, kept as yyyy-mm-dd.
        if (t.size() >= 10 && t[4] == '/' && t[7] == '/') {
            t[4] = '-';
            t[7] = '-';
        }
        // Other date text passes through trimmed but otherwise unchanged.
        return t;
    }
    case FieldType::Text:
        if (s)
            return v;
        return valueAsString(v, FieldType::Text);
    }
    return v;
}

} // namespace vanta::db
