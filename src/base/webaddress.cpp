#include "base/webaddress.h"

#include <cctype>

namespace vanta::web {

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isWebAddress(const std::string& address)
{
    const std::string a = lower(address);
    std::size_t start = 0;
    if (a.rfind("http://", 0) == 0)
        start = 7;
    else if (a.rfind("https://", 0) == 0)
        start = 8;
    else
        return false;
    return start < a.size() && a[start] != '/' && a[start] != '?' && a[start] != '#';
}

} // namespace vanta::web
