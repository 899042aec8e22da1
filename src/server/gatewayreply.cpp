/*
 * Reads the gateway's text answers. It tests for refusals, error text and a lost session, splits
 * lines, takes out a one-value answer and parses a comma-separated table with quoted fields. None
 * of the functions keeps state. table and newNumber throw vanta::Error with shownText of the body
 * when isErrorText matches, so callers get the message staff read rather than the raw reply.
 * lines, hasRows and table all accept CR LF, LF or CR as one line break.
 */
#include "server/gatewayreply.h"

#include "base/error.h"

namespace vanta::server::reply {

// substr on a body shorter than five gives the whole body, so "err" is no refusal; the comparison
// is case-sensitive, unlike isErrorText.
bool isLoginRefusal(std::string_view body) { return body.substr(0, 5) == "error"; }

std::vector<std::string_view> lines(std::string_view body)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < body.size()) {
        // A CR directly followed by LF is consumed below as one break, so "a\r\nb" gives "a" and
        // "b" with no empty line between them.
        std::size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            // This is the last line, with no break after it; a body ending in a break leaves the
            // loop through its condition, so no empty line is added.
            out.push_back(body.substr(start));
            break;
        }
        out.push_back(body.substr(start, end - start));
        start = end + 1;
        if (body[end] == '\r' && start < body.size() && body[start] == '\n')
            ++start;
    }
    return out;
}

bool hasRows(std::string_view body)
{
    // Stops counting at the second line instead of splitting a large body.
    std::size_t nl = body.find_first_of("\r\n");
    if (nl == std::string_view::npos)
        return false;
    std::size_t next = nl + 1;
    // A CR LF pair counts as one break, and a second line exists only if a byte follows it:
    // "h\r\n" gives false and "h\r\nx" gives true.
    if (body[nl] == '\r' && next < body.size() && body[next] == '\n')
        ++next;
    return next < body.size();
}

std::string scalarValue(std::string_view body)
{
    // Characters, not bytes: the header is Latin, the value may hold Chinese text.
    std::size_t pos = 0;
    // Steps over nine UTF-8 characters by their lead byte: below 0x80 is one byte, 0xF0 and above
    // four, 0xE0 and above three, anything else two. For "ABCDEFGHI42\n" pos ends at '4' and the
    // result is "42".
    for (int chars = 0; chars < 9 && pos < body.size(); ++chars) {
        auto c = static_cast<unsigned char>(body[pos]);
        pos += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    }
    // A body of nine characters or fewer holds no value, and the result is empty.
    if (pos >= body.size())
        return {};
    std::string_view v = body.substr(pos);
    // Only one final break is removed; earlier line breaks stay in the value.
    if (v.ends_with("\r\n"))
        v.remove_suffix(2);
    else if (v.ends_with('\n') || v.ends_with('\r'))
        v.remove_suffix(1);
    return std::string(v);
}

bool isCommitted(std::string_view body) { return body == "0"; }

std::optional<std::string> newNumber(std::string_view body)
{
    if (body.empty())
        return std::nullopt;
    // This is tested after emptiness, so an empty body stays nullopt and never throws.
    if (isErrorText(body))
        throw Error(shownText(body));
    return std::string(body);
}

bool isErrorText(std::string_view body)
{
    std::string_view head = body.substr(0, 5);
    // head is shorter than five only when the body is.
    if (head.size() < 5)
        return false;
    for (std::size_t i = 0; i < 5; ++i) {
        char c = head[i];
        // Only ASCII letters are folded to lower case, so "ERROR" and "Error" both match while
        // other bytes must equal the pattern exactly.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != "error"[i])
            return false;
    }
    return true;
}

std::string shownText(std::string_view body)
{
    // Every trailing CR and LF is stripped before the test, so the shown text never ends in a line
    // break.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.remove_suffix(1);
    if (!isErrorText(body))
        return std::string(body);
    std::string_view rest = body.substr(5);
    // Repeats until no separator matches, so any run of the listed separators after "error" is
    // removed in any order; for example "Error: : x" gives "x".
    for (bool more = true; more;) {
        more = false;
        for (std::string_view sep : {std::string_view(":"), std::string_view("\xEF\xBC\x9A"), std::string_view(" ")}) {
            if (rest.starts_with(sep)) {
                rest.remove_prefix(sep.size());
                more = true;
            }
        }
    }
    // When nothing follows the separators, the whole trimmed body is shown, so "error:" stays
    // "error:".
    return std::string(rest.empty() ? body : rest);
}

bool isSessionExpired(std::string_view body)
{
    // Only error text can mean an expired session; either phrase may stand anywhere in the body.
    return isErrorText(body) &&
           (body.find("未登录") != std::string_view::npos || body.find("登录已过期") != std::string_view::npos);
}

int Table::column(std::string_view name) const
{
    // An exact byte comparison; with duplicate names the first column wins.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name)
            return static_cast<int>(i);
    return -1;
}

Table table(std::string_view body)
{
    // The error check comes before parsing, so an error body never becomes a one-column table.
    if (isErrorText(body))
        throw Error(shownText(body));
    Table t;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    bool first = true;
    while (i < body.size()) {
        // One record: fields up to a line break outside quotes.
        record.clear();
        for (;;) {
            field.clear();
            // A quoted field reads up to its closing quote, taking commas and line breaks inside
            // it as text and "" as one quote. Bytes after the closing quote, up to the next comma
            // or break, are appended unquoted, so "ab"c reads as abc.
            if (i < body.size() && body[i] == '"') {
                ++i;
                while (i < body.size()) {
                    if (body[i] == '"') {
                        if (i + 1 < body.size() && body[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += body[i++];
                }
            }
            while (i < body.size() && body[i] != ',' && body[i] != '\r' && body[i] != '\n')
                field += body[i++];
            record.push_back(field);
            // A comma continues the record, so a trailing comma yields a final empty field.
            if (i < body.size() && body[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        // CR, LF or CR LF ends the record as one break. An empty line between rows becomes a row
        // of one empty field, later padded.
        if (i < body.size() && body[i] == '\r')
            ++i;
        if (i < body.size() && body[i] == '\n')
            ++i;
        if (first) {
            t.columns = record;
            first = false;
        } else {
            // Every row is padded with empty texts or cut to the header's width, so any index
            // returned by column() is valid in every row.
            record.resize(t.columns.size());
            t.rows.push_back(record);
        }
    }
    return t;
}

} // namespace vanta::server::reply
