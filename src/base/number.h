#pragma once
// Number writing in "general format": the shortest form with at most 15 significant digits.
#include <string>

namespace vanta::number {

// 3 -> "3", 12.5 -> "12.5", 0.1+0.2 -> "0.3", 1e20 -> "1E20", -0 -> "0".
std::string general(double value);
// Fixed decimals, as money is shown: fixed(0.3, 2) -> "0.30".
std::string fixed(double value, int decimals);
// Parses a decimal number; returns false on text that is not one (blanks around are allowed).
bool parse(const std::string& text, double& value);

} // namespace vanta::number
