// The gateway's statement splitter and dialect translator on any text: the batch splitter either
// refuses or gives closed, non-empty statements, translating keeps every string literal, and the
// values taken out of a PostgreSQL statement as parameters give the statement again when put back.
#include "dialect.h"

#include "fuzzcheck.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace vanta;

namespace {

bool blank(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// The closed string literals of a statement, in order: quoted names ("..." and [...]) are
// skipped, a doubled quote stays inside its literal. (An unclosed literal runs to the end of the
// text; a Limit added there may take its trailing blanks, and the statement fails anyway.)
std::vector<std::string_view> literals(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            const std::size_t start = i++;
            bool closed = false;
            while (i < s.size() && !closed) {
                if (s[i] == c && i + 1 < s.size() && s[i + 1] == c) {
                    i += 2;
                    continue;
                }
                closed = s[i] == c;
                ++i;
            }
            if (c == '\'' && closed)
                out.push_back(s.substr(start, i - start));
        } else if (c == '[') {
            const std::size_t end = s.find(']', i + 1);
            i = end == std::string_view::npos ? s.size() : end + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Every literal of the statement stands unchanged, in the same order, in the translation, and
// no line comment starts outside them.
void checkLiteralsKept(std::string_view statement, const std::string& translated)
{
    char quote = 0;
    for (std::size_t i = 0; i + 1 < translated.size(); ++i) {
        const char c = translated[i];
        if (quote || c == '\'' || c == '"')
            quote = !quote ? c : (c == quote ? 0 : quote);
        else
            FUZZ_CHECK(c != '-' || translated[i + 1] != '-', "a translation starts no line comment");
    }
    std::size_t from = 0;
    for (std::string_view literal : literals(statement)) {
        const std::size_t at = translated.find(literal, from);
        FUZZ_CHECK(at != std::string::npos, "text inside string literals is never changed");
        from = at + literal.size();
    }
}

// A value put back where its parameter stands: a string as a literal again ('' for a quote).
std::string literalOf(const std::string& value, char kind)
{
    if (kind != 't')
        return value;
    std::string out = "'";
    for (char c : value) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

void checkParametersPutBack(const std::string& statement)
{
    auto p = gateway::parameterize(statement);
    if (!p)
        return;
    FUZZ_CHECK(p->kinds.size() == p->values.size(), "every value has its kind");
    std::string back;
    char quote = 0; // inside a literal or quoted name kept as it stands
    for (std::size_t i = 0; i < p->text.size(); ++i) {
        const char c = p->text[i];
        if (quote || c == '\'' || c == '"') {
            quote = !quote ? c : (c == quote ? 0 : quote);
            back += c;
            continue;
        }
        if (c != '$' || i + 1 >= p->text.size() || !std::isdigit(static_cast<unsigned char>(p->text[i + 1]))) {
            back += c;
            continue;
        }
        std::size_t n = 0;
        while (i + 1 < p->text.size() && std::isdigit(static_cast<unsigned char>(p->text[i + 1])) && n <= p->values.size())
            n = n * 10 + static_cast<std::size_t>(p->text[++i] - '0');
        FUZZ_CHECK(n >= 1 && n <= p->values.size(), "a parameter names a value taken out");
        back += literalOf(p->values[n - 1], p->kinds[n - 1]);
    }
    FUZZ_CHECK(back == statement, "the values put back give the statement");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The gateway translates a table query whole, and splits a transaction's body first: the
    // parity of the first byte picks one ("Select ..." is a query, " Insert ..." a batch body).
    if (size > 0 && (data[0] & 1) != 0) {
        checkLiteralsKept(text, gateway::translate(text));
        return 0;
    }
    if (auto statements = gateway::splitBatch(text)) {
        for (const std::string& s : *statements) {
            FUZZ_CHECK(!blank(s), "a statement of a batch is never empty");
            checkLiteralsKept(s, gateway::translate(s));
            checkParametersPutBack(gateway::translate(s, gateway::Target::PostgreSQL));
            // A statement holds no separator of its own: splitting it again gives nothing closed.
            auto inner = gateway::splitBatch(s + " If @@Error>0 GoTo IsError");
            FUZZ_CHECK(inner && inner->size() == 1, "a split statement is one statement");
        }
    }
    return 0;
}
