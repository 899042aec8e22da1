#pragma once
// The gateway's query string, read byte by byte: the client escapes GBK bytes, blanks and a few
// marks as %XX and "&"/"+" inside values as %26/%2B, so "+" is a plus sign, never a blank.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vanta::gateway {

// Decodes %XX escapes; nullopt on a broken escape ("%", "%4", "%G1").
std::optional<std::string> percentDecode(std::string_view raw);

// Splits "a=1&b=2" at "&" into name and raw (still escaped) value; a part without "=" has an
// empty value. Empty parts are skipped.
std::vector<std::pair<std::string, std::string>> splitQuery(std::string_view query);

} // namespace vanta::gateway
