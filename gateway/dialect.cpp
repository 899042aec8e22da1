#include "dialect.h"

#include <cctype>
#include <cstring>

namespace vanta::gateway {
namespace {

bool isWordByte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '@' || c == '#' || c >= 0x80;
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

enum class Kind { Word, Number, Literal, Name, Space, Punct };

struct Token {
    Kind kind;
    std::string text;
};

// Splits statement text into words, numbers, literals, quoted names, blanks and single
// punctuation characters. An unclosed literal runs to the end of the text.
std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t start = i;
        if (c == '\'' || c == '"') {
            char q = static_cast<char>(c);
            ++i;
            while (i < s.size()) {
                if (s[i] == q) {
                    if (i + 1 < s.size() && s[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({q == '\'' ? Kind::Literal : Kind::Name, std::string(s.substr(start, i - start))});
        } else if (c == '[') {
            std::size_t end = s.find(']', i + 1);
            if (end == std::string_view::npos) // an unclosed name runs to the end of the text
                end = s.size();
            std::string name(s.substr(i + 1, end - i - 1));
            std::string quoted = "\"";
            for (char ch : name) {
                if (ch == '"')
                    quoted += '"';
                quoted += ch;
            }
            quoted += '"';
            out.push_back({Kind::Name, quoted});
            i = end + 1;
        } else if (std::isspace(c)) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Kind::Space, std::string(s.substr(start, i - start))});
        } else if (std::isdigit(c)) {
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            out.push_back({Kind::Number, std::string(s.substr(start, i - start))});
        } else if (isWordByte(c)) {
            while (i < s.size() && isWordByte(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Kind::Word, std::string(s.substr(start, i - start))});
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            // A line comment would hide the rest of a statement from the checks: keep it inert.
            out.push_back({Kind::Punct, "-"});
            out.push_back({Kind::Space, " "});
            i += 1;
        } else {
            out.push_back({Kind::Punct, std::string(1, static_cast<char>(c))});
            ++i;
        }
    }
    return out;
}

// Index of the next token that is not a blank, or tokens.size().
std::size_t nextSolid(const std::vector<Token>& t, std::size_t i)
{
    while (i < t.size() && t[i].kind == Kind::Space)
        ++i;
    return i;
}

std::size_t prevSolid(const std::vector<Token>& t, std::size_t i)
{
    while (i > 0) {
        --i;
        if (t[i].kind != Kind::Space)
            return i;
    }
    return t.size();
}

bool isPunct(const std::vector<Token>& t, std::size_t i, char c)
{
    return i < t.size() && t[i].kind == Kind::Punct && t[i].text[0] == c;
}

bool isWord(const std::vector<Token>& t, std::size_t i, std::string_view w)
{
    return i < t.size() && t[i].kind == Kind::Word && iequals(t[i].text, w);
}

// Function names the server knows under another name in the target.
const char* renamedFunction(std::string_view name, Target target)
{
    static const struct {
        const char* server;
        const char* sqlite;
        const char* postgres;
    } map[] = {{"IsNull", "ifnull", "coalesce"}, {"Len", "length", "length"}, {"Left", "sql_left", "left"},
               {"Right", "sql_right", "right"},   {"CStr", "sql_text", "sql_text"}, {"Str", "sql_text", "sql_text"}};
    for (const auto& m : map)
        if (iequals(name, m.server))
            return target == Target::SQLite ? m.sqlite : m.postgres;
    return nullptr;
}

// PostgreSQL folds unquoted names to lower case and the tables are made with unquoted names, so
// a quoted name (the server's names ignore ASCII case) is given in lower case too.
std::string lowerQuotedName(const std::string& quoted)
{
    std::string out = quoted;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

std::string translate(std::string_view serverSql, Target target)
{
    std::vector<Token> t = tokenize(serverSql);
    struct Pending {
        int depth;
        std::string limit;
    };
    std::vector<Pending> limits;
    std::string out;
    out.reserve(serverSql.size() + 16);
    int depth = 0;
    auto closeLimits = [&](int atDepth) {
        while (!limits.empty() && limits.back().depth >= atDepth) {
            while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
                out.pop_back();
            out += " LIMIT " + limits.back().limit;
            limits.pop_back();
        }
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (tok.kind == Kind::Punct) {
            char c = tok.text[0];
            if (c == '(')
                ++depth;
            if (c == ')') {
                closeLimits(depth);
                --depth;
            }
            if (c == ';')
                closeLimits(depth);
            out += tok.text;
            continue;
        }
        if (tok.kind == Kind::Name && target == Target::PostgreSQL) {
            out += lowerQuotedName(tok.text);
            continue;
        }
        if (tok.kind != Kind::Word) {
            out += tok.text;
            continue;
        }
        std::size_t prev = prevSolid(t, i);
        bool afterDot = prev < t.size() && isPunct(t, prev, '.');
        std::size_t next = nextSolid(t, i + 1);
        // dbo.Name -> Name
        if (iequals(tok.text, "dbo") && isPunct(t, next, '.')) {
            i = next;
            continue;
        }
        if (!afterDot && (iequals(tok.text, "True") || iequals(tok.text, "False")) && !isPunct(t, next, '(')) {
            out += iequals(tok.text, "True") ? "1" : "0";
            continue;
        }
        if (iequals(tok.text, "Select")) {
            out += tok.text;
            std::size_t j = next;
            if (isWord(t, j, "Distinct") || isWord(t, j, "All"))
                j = nextSolid(t, j + 1);
            if (isWord(t, j, "Top")) {
                std::size_t n = nextSolid(t, j + 1);
                if (n < t.size() && t[n].kind == Kind::Number) {
                    // Copy what stands between Select and Top (a Distinct), drop "Top n".
                    for (std::size_t k = i + 1; k < j; ++k)
                        out += t[k].text;
                    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
                        out.pop_back();
                    limits.push_back({depth, t[n].text});
                    i = n;
                }
            }
            continue;
        }
        if (!afterDot && isPunct(t, next, '(')) {
            if (iequals(tok.text, "DateDiff")) {
                // DateDiff(d, a, b): the unit becomes a literal for the registered function.
                std::size_t unit = nextSolid(t, next + 1);
                if (unit < t.size() && t[unit].kind == Kind::Word) {
                    out += "datediff(";
                    out += "'" + t[unit].text + "'";
                    ++depth;
                    i = unit;
                    continue;
                }
            }
            if (const char* renamed = renamedFunction(tok.text, target)) {
                out += renamed;
                continue;
            }
        }
        out += tok.text;
    }
    closeLimits(0);
    return out;
}

std::optional<std::vector<std::string>> splitBatch(std::string_view body)
{
    static constexpr std::string_view closer[] = {"If", "@@Error", ">", "0", "GoTo", "IsError"};
    std::vector<Token> t = tokenize(body);
    std::vector<std::string> statements;
    std::string current;
    bool hasSolid = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Does the closer start here?
        std::size_t j = i;
        bool match = true;
        for (std::string_view part : closer) {
            j = nextSolid(t, j);
            if (j >= t.size()) {
                match = false;
                break;
            }
            if (!iequals(t[j].text, part)) {
                match = false;
                break;
            }
            ++j;
        }
        if (match && t[i].kind != Kind::Space) {
            if (!hasSolid)
                return std::nullopt;
            statements.push_back(current);
            current.clear();
            hasSolid = false;
            i = j - 1;
            continue;
        }
        current += t[i].text;
        if (t[i].kind != Kind::Space)
            hasSolid = true;
    }
    if (hasSolid)
        return std::nullopt;
    return statements;
}

} // namespace vanta::gateway
