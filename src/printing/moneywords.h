#pragma once
// Chinese upper-case money words (大写金额), as printed beside a document's amount.
#include <string>

namespace vanta {

// 1005 -> "壹仟零伍元整", 12.34 -> "壹拾贰元叁角肆分", 0 -> "整".
// The amount is rounded to whole fen first; a negative amount is written with a leading "负".
// Throws vanta::Error for amounts of 10^12 yuan or more (and for values that are not numbers),
// which have no unit words.
std::string MoneyToUpper(double amount);

} // namespace vanta
