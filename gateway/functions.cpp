/*
 * Decides which functions a statement may call, using one list of what a table query (a report)
 * may call and one of what no statement may call. For PostgreSQL text a scanner reads the
 * statement piece by piece. It skips blanks and comments, steps over literals, and remembers the
 * previous word or symbol. It then judges each word or quoted name by whether "(" follows it and
 * what stood before it.
 */
#include "functions.h"

#include "text.h"

#include <cctype>
#include <set>

namespace vanta::gateway {
namespace {

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// Bytes from 0x80 up count as word bytes, so a UTF-8 name such as F_客户价格 is read as one word.
bool isWordByte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// Words that may stand before "(" without calling a function.
bool keyword(const std::string& w)
{
    // The caller lower-cases the word before asking. A listed word followed by "(", such as In
    // (...) or Over (...), is read as syntax, not as a call.
    static const std::set<std::string> words = {
        "select", "from", "where", "and", "or", "not", "in", "exists", "any", "all", "some", "on", "join", "as",
        "values", "into", "set", "then", "else", "when", "case", "union", "intersect", "except", "using", "over",
        "filter", "within", "is", "like", "ilike", "between", "by", "having", "cast", "extract", "distinct", "limit",
        "offset", "returning", "with", "lateral", "row", "array", "only", "group", "order", "partition", "window",
        "desc", "asc", "end", "nulls", "first", "last", "inner", "outer", "cross", "full", "natural", "update",
        "delete", "insert", "default"};
    return words.count(w) > 0;
}

} // namespace

bool reportFunction(std::string_view name)
{
    // Aggregates, text, numbers, dates, Null handling, and the server functions the dialect
    // translates to (datediff, getdate, sql_left, sql_right, sql_text, F_客户价格, vanta_date).
    static const std::set<std::string> allowed = {
        "count", "sum", "avg", "min", "max", "total", "abs", "round", "floor", "ceil", "ceiling", "sign", "mod",
        "upper", "lower", "length", "char_length", "octet_length", "substr", "substring", "left", "right", "trim",
        "ltrim", "rtrim", "btrim", "replace", "instr", "strpos", "position", "coalesce", "ifnull", "nullif", "iif",
        "greatest", "least", "date", "time", "datetime", "julianday", "strftime", "to_char", "like", "glob",
        "datediff", "getdate", "sql_left", "sql_right", "sql_text", "vanta_date", "f_客户价格"};
    // Only ASCII is lower-cased, so F_客户价格 matches its entry while the Chinese part must be
    // spelled exactly.
    return allowed.count(lowerAscii(name)) > 0;
}

bool dangerousFunction(std::string_view name)
{
    const std::string n = lowerAscii(name);
    static const std::set<std::string> denied = {
        // SQLite: leaks a library address and registers a pointer of the caller's choosing.
        "fts3_tokenizer", "load_extension", "readfile", "writefile", "edit",
        // PostgreSQL: other sessions and backends, notifications, files, other databases.
        "pg_terminate_backend", "pg_cancel_backend", "pg_signal_backend", "pg_stat_get_activity",
        "pg_stat_get_backend_activity", "pg_notify", "pg_read_file", "pg_read_binary_file", "pg_ls_dir",
        "pg_stat_file", "lo_import", "lo_export", "lo_create", "lo_from_bytea", "lo_unlink", "query_to_xml",
        "query_to_xml_and_xmlschema", "query_to_xmlschema", "cursor_to_xml", "table_to_xml", "dblink", "dblink_exec"};
    // Advisory locks outlive the statement (session locks) or fill the cluster's lock table.
    return denied.count(n) > 0 || startsWith(n, "pg_advisory") || startsWith(n, "pg_try_advisory") ||
           startsWith(n, "dblink_");
}

std::string functionRefused(std::string_view name)
{
    return "语句中不能使用函数 " + std::string(name) + "。";
}

std::optional<std::string> refusedInPostgres(std::string_view sql, bool tableQuery)
{
    std::string previous; // the last word or symbol before the current one
    auto skipBlanks = [&](std::size_t i) {
        for (;;) {
            while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
                ++i;
            if (sql.compare(i, 2, "--") == 0) {
                while (i < sql.size() && sql[i] != '\n')
                    ++i;
            } else if (sql.compare(i, 2, "/*") == 0) {
                // PostgreSQL nests block comments.
                int depth = 0;
                do {
                    if (sql.compare(i, 2, "/*") == 0) {
                        ++depth;
                        i += 2;
                    } else if (sql.compare(i, 2, "*/") == 0) {
                        --depth;
                        i += 2;
                    } else {
                        ++i;
                    }
                } while (depth > 0 && i < sql.size());
            } else {
                return i;
            }
        }
    };
    // A name counts as a call when "(" follows it, except after "::", "as" or "into", where the
    // parentheses hold type modifiers or a column list. In sum(x)::numeric(10,2), sum is checked
    // as a call and numeric is not.
    auto check = [&](const std::string& name, std::size_t after) -> std::optional<std::string> {
        const std::string lower = lowerAscii(name);
        const std::size_t next = skipBlanks(after);
        const bool call = next < sql.size() && sql[next] == '(' && !keyword(lower) && previous != "::" &&
                          previous != "as" && previous != "into";
        if (call && (tableQuery ? !reportFunction(lower) : dangerousFunction(lower)))
            return functionRefused(name);
        // In a table query a catalog name is refused wherever it stands, called or not, such as
        // pg_class in a From clause.
        if (tableQuery && (startsWith(lower, "pg_") || lower == "information_schema"))
            return "查询中不能使用系统目录 " + name + "。";
        return std::nullopt;
    };
    for (std::size_t i = skipBlanks(0); i < sql.size(); i = skipBlanks(i)) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (c == '\'') {
            // E'…' takes backslash escapes; every other literal only doubled quotes.
            const bool escapes = previous == "e";
            // With escapes, a backslash skips the next byte, so \' does not close the literal.
            // Otherwise '' stands for one quote and any other ' ends it. The literal's text itself
            // is never checked.
            for (++i; i < sql.size(); ++i) {
                if (escapes && sql[i] == '\\') {
                    ++i;
                } else if (sql[i] == '\'') {
                    if (i + 1 < sql.size() && sql[i + 1] == '\'')
                        ++i;
                    else
                        break;
                }
            }
            ++i;
            previous = "'";
        } else if (c == '"') {
            std::string name;
            for (++i; i < sql.size(); ++i) {
                if (sql[i] == '"') {
                    if (i + 1 < sql.size() && sql[i + 1] == '"')
                        ++i;
                    else
                        break;
                }
                name += sql[i];
            }
            ++i;
            // A quoted name is checked like a word, since "pg_read_file"(...) calls the same
            // function. Its doubled quotes count once.
            if (auto refused = check(name, i))
                return refused;
            previous = lowerAscii(name);
        } else if (c == '$') {
            // Outside literals and quoted names, any $ refuses the whole statement.
            return std::string("语句中不能使用 $。");
        } else if (isWordByte(c)) {
            std::size_t j = i;
            while (j < sql.size() && isWordByte(static_cast<unsigned char>(sql[j])))
                ++j;
            const std::string word(sql.substr(i, j - i));
            // U&'…' and U&"…" spell characters by their code: a name could hide behind them.
            if (j + 1 < sql.size() && sql[j] == '&' && (word == "u" || word == "U") && (sql[j + 1] == '\'' || sql[j + 1] == '"'))
                return std::string("语句中不能使用 U& 写法。");
            // A literal directly after E (E'…') is an escape string.
            if (j < sql.size() && sql[j] == '\'' && (word == "e" || word == "E")) {
                // The E itself goes unchecked. Setting previous to "e" makes the next pass read
                // the literal with backslash escapes.
                previous = "e";
                i = j;
                continue;
            }
            // Words that start with a digit (10, 1e5) are numbers and skip the check, but they
            // still become previous.
            if (!std::isdigit(c))
                if (auto refused = check(word, j))
                    return refused;
            previous = lowerAscii(word);
            i = j;
        } else if (sql.compare(i, 2, "::") == 0) {
            // "::" is kept as one symbol so that the word after it is known to be a type, not a
            // call.
            previous = "::";
            i += 2;
        } else {
            previous = std::string(1, static_cast<char>(c));
            ++i;
        }
    }
    return std::nullopt;
}

} // namespace vanta::gateway
