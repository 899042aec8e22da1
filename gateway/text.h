#pragma once
// The gateway's one way of comparing names, keywords and paths without regard to case: ASCII
// letters only, never the locale's rules, so the bytes of a Chinese name (GBK or UTF-8) always stay
// as they are.
#include <string>
#include <string_view>

namespace vanta::gateway {

inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

inline bool iequalsAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

inline bool iendsWithAscii(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && iequalsAscii(s.substr(s.size() - suffix.size()), suffix);
}

inline bool istartsWithAscii(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && iequalsAscii(s.substr(0, prefix.size()), prefix);
}

// The first word of a statement (its letters after any blanks): Select, Insert, ...
std::string firstWord(std::string_view s);

} // namespace vanta::gateway
