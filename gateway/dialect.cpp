#include "dialect.h"

#include "text.h"

#include <cctype>
#include <charconv>
#include <deque>
#include <cstdint>
#include <cstring>

namespace vanta::gateway {
namespace {

bool isWordByte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '@' || c == '#' || c >= 0x80;
}

enum class Kind { Word, Number, Literal, Name, Space, Punct };

// A piece of the statement text; a [bracketed] name is its quoted form, kept in the owner's list.
struct Token {
    Kind kind;
    std::string_view text;
};

// Splits statement text into words, numbers, literals, quoted names, blanks and single
// punctuation characters. An unclosed literal runs to the end of the text. The tokens point into
// the text (and into names, for the quoted forms of bracketed names), which must outlive them.
std::vector<Token> tokenize(std::string_view s, std::deque<std::string>& names)
{
    std::vector<Token> out;
    out.reserve(s.size() / 3 + 4);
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
            out.push_back({q == '\'' ? Kind::Literal : Kind::Name, s.substr(start, i - start)});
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
            out.push_back({Kind::Name, names.emplace_back(std::move(quoted))});
            i = end + 1;
        } else if (std::isspace(c)) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Kind::Space, s.substr(start, i - start)});
        } else if (std::isdigit(c)) {
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            out.push_back({Kind::Number, s.substr(start, i - start)});
        } else if (isWordByte(c)) {
            while (i < s.size() && isWordByte(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Kind::Word, s.substr(start, i - start)});
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            // A line comment would hide the rest of a statement from the checks: keep it inert.
            out.push_back({Kind::Punct, "-"});
            out.push_back({Kind::Space, " "});
            i += 1;
        } else {
            out.push_back({Kind::Punct, s.substr(i, 1)});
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
    return i < t.size() && t[i].kind == Kind::Word && iequalsAscii(t[i].text, w);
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
        if (iequalsAscii(name, m.server))
            return target == Target::SQLite ? m.sqlite : m.postgres;
    return nullptr;
}

// PostgreSQL folds unquoted names to lower case and the tables are made with unquoted names, so
// a quoted name (the server's names ignore ASCII case) is given in lower case too.
std::string lowerQuotedName(std::string_view quoted)
{
    std::string out(quoted);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

namespace {

// Two dashes that dropping a piece brought together (-dbo.-) would start a line comment hiding
// the rest of the statement: outside literals and quoted names they are kept apart, as the
// statement's own dashes are.
std::string dashesKeptApart(const std::string& sql)
{
    if (sql.find("--") == std::string::npos)
        return sql;
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        out += c;
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '\'' || c == '"')
            quote = c;
        else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-')
            out += ' ';
    }
    return out;
}

} // namespace

std::string translate(std::string_view serverSql, Target target)
{
    std::deque<std::string> names;
    std::vector<Token> t = tokenize(serverSql, names);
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
        if (iequalsAscii(tok.text, "dbo") && isPunct(t, next, '.')) {
            i = next;
            continue;
        }
        if (!afterDot && (iequalsAscii(tok.text, "True") || iequalsAscii(tok.text, "False")) && !isPunct(t, next, '(')) {
            out += iequalsAscii(tok.text, "True") ? "1" : "0";
            continue;
        }
        if (iequalsAscii(tok.text, "Select")) {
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
                    limits.push_back({depth, std::string(t[n].text)});
                    i = n;
                }
            }
            continue;
        }
        if (!afterDot && isPunct(t, next, '(')) {
            if (iequalsAscii(tok.text, "DateDiff")) {
                // DateDiff(d, a, b): the unit becomes a literal for the registered function.
                std::size_t unit = nextSolid(t, next + 1);
                if (unit < t.size() && t[unit].kind == Kind::Word) {
                    out += "datediff(";
                    out += '\'';
                    out += t[unit].text;
                    out += '\'';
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
    return dashesKeptApart(out);
}

std::optional<std::vector<std::string>> splitBatch(std::string_view body)
{
    static constexpr std::string_view closer[] = {"If", "@@Error", ">", "0", "GoTo", "IsError"};
    std::deque<std::string> names;
    std::vector<Token> t = tokenize(body, names);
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
            if (!iequalsAscii(t[j].text, part)) {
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

namespace {

// Where a literal stands for a value and a parameter means the same: after an operator, an
// opening parenthesis, a comma or one of these words.
bool admitsParameter(const std::vector<Token>& t, std::size_t i)
{
    if (i > 0 && t[i - 1].kind == Kind::Word) // a prefix: E'..', N'..', B'..'
        return false;
    std::size_t p = prevSolid(t, i);
    if (p >= t.size())
        return false;
    if (t[p].kind == Kind::Punct)
        return std::strchr("(,=<>+-*/%|", t[p].text[0]) != nullptr;
    if (t[p].kind != Kind::Word)
        return false;
    for (const char* w : {"And", "Or", "Not", "Like", "ILike", "Then", "Else", "When", "Case", "Between", "Escape"})
        if (iequalsAscii(t[p].text, w))
            return true;
    return false;
}

// An opening parenthesis of a type's modifiers (numeric(10,2) after "As" or "::"): its numbers
// are part of the type, not values.
bool opensTypeModifier(const std::vector<Token>& t, std::size_t open)
{
    std::size_t p = prevSolid(t, open);
    if (p >= t.size() || t[p].kind != Kind::Word)
        return false;
    while (p < t.size() && t[p].kind == Kind::Word) {
        if (iequalsAscii(t[p].text, "As"))
            return true;
        p = prevSolid(t, p);
    }
    return p < t.size() && isPunct(t, p, ':');
}

// The value of a closed string literal ('' stands for one quote), or nullopt when it is not closed.
std::optional<std::string> literalValue(std::string_view quoted)
{
    std::string value;
    for (std::size_t i = 1; i < quoted.size(); ++i) {
        if (quoted[i] != '\'') {
            value += quoted[i];
            continue;
        }
        if (i + 1 == quoted.size())
            return value;
        if (quoted[i + 1] != '\'')
            return std::nullopt;
        value += '\'';
        ++i;
    }
    return std::nullopt;
}

// The type PostgreSQL gives a numeric literal: 'i' integer, 'l' bigint, 'n' numeric; 0 when the
// text is not a plain number (1e-5 arrives in pieces, 0x1F is no number here).
char numberKind(std::string_view n)
{
    std::size_t i = 0;
    while (i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])))
        ++i;
    const std::size_t digits = i;
    bool point = false, exponent = false;
    if (i < n.size() && n[i] == '.') {
        point = true;
        ++i;
        while (i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])))
            ++i;
    }
    if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
        exponent = true;
        std::size_t start = ++i;
        while (i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])))
            ++i;
        if (i == start)
            return 0;
    }
    if (i != n.size() || digits == 0)
        return 0;
    if (point || exponent)
        return 'n';
    long long v = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    if (ec != std::errc() || end != n.data() + n.size())
        return 'n';
    return v <= INT32_MAX ? 'i' : 'l';
}

} // namespace

std::optional<Parameterized> parameterize(std::string_view postgresSql)
{
    constexpr std::size_t kMaxValues = 1000;
    std::deque<std::string> names;
    std::vector<Token> t = tokenize(postgresSql, names);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (tok.kind == Kind::Word && iequalsAscii(tok.text, "By"))
            return std::nullopt; // Order By 1 names a column, a parameter would not
        if (tok.kind == Kind::Punct && (tok.text[0] == '$' || (tok.text[0] == '/' && isPunct(t, i + 1, '*'))))
            return std::nullopt;
        if (tok.kind == Kind::Literal && nextSolid(t, i + 1) < t.size() && t[nextSolid(t, i + 1)].kind == Kind::Literal)
            return std::nullopt; // 'a' 'b' on two lines is one literal
        if (tok.kind == Kind::Number && !numberKind(tok.text))
            return std::nullopt;
        // 'a'01 or 'a'b would run into its placeholder ($101, $1b) and mean something else.
        if ((tok.kind == Kind::Literal || tok.kind == Kind::Number) && i + 1 < t.size() &&
            (t[i + 1].kind == Kind::Word || t[i + 1].kind == Kind::Number || t[i + 1].kind == Kind::Name))
            return std::nullopt;
    }
    Parameterized out;
    out.text.reserve(postgresSql.size());
    std::vector<bool> inType{false};
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (isPunct(t, i, '('))
            inType.push_back(inType.back() || opensTypeModifier(t, i));
        else if (isPunct(t, i, ')') && inType.size() > 1)
            inType.pop_back();
        const bool value = (tok.kind == Kind::Literal || tok.kind == Kind::Number) && !inType.back() && admitsParameter(t, i);
        if (!value) {
            out.text += tok.text;
            continue;
        }
        if (tok.kind == Kind::Literal) {
            auto v = literalValue(tok.text);
            if (!v)
                return std::nullopt;
            out.values.push_back(std::move(*v));
            out.kinds += 't';
        } else {
            out.values.emplace_back(tok.text);
            out.kinds += numberKind(tok.text);
        }
        if (out.values.size() > kMaxValues)
            return std::nullopt;
        out.text += '$' + std::to_string(out.values.size());
    }
    return out;
}

} // namespace vanta::gateway
