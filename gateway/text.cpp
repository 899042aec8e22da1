/*
 * Returns a statement's leading keyword: it skips blanks, then takes only ASCII letters, so "
 * Select*" gives "Select".
 */
#include "text.h"

#include <cctype>

namespace vanta::gateway {

std::string firstWord(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    std::size_t j = i;
    while (j < s.size() && ((s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= 'a' && s[j] <= 'z')))
        ++j;
    return std::string(s.substr(i, j - i));
}

} // namespace vanta::gateway
