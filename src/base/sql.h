#pragma once
// The one helper that writes a value into statement text.
#include <string>
#include <string_view>

namespace vanta::sql {

// A single-quoted literal with embedded single quotes doubled: O'Neil -> 'O''Neil'.
std::string quote(std::string_view text);

} // namespace vanta::sql
