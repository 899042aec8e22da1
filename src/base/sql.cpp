/*
 * Builds a SQL string literal, doubling each single quote so the text cannot end the literal
 * early.
 */
#include "base/sql.h"

namespace vanta::sql {

std::string quote(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    for (char c : text) {
        if (c == '\'')
            out.push_back('\'');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

} // namespace vanta::sql
