#pragma once
// The one exception type of the core: it carries the text shown to the user.
#include <stdexcept>
#include <string>

namespace vanta {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& userText) : std::runtime_error(userText) {}
};

} // namespace vanta
