#pragma once
// Conversion of one value of a downloaded table text to the type of its local column.
#include <cstdint>
#include <string>
#include <string_view>

namespace vanta::server {

enum class ColumnType { Any, Integer, Real, Text, Date, Bool };

// The local type of a declared column type ("INTEGER", "REAL", "TEXT", "DATETIME", "BOOLEAN", ...).
ColumnType columnTypeOf(std::string_view declared);

// A plain decimal number ("12", "-3.50", "+1e3"); blanks around are allowed.
bool parseNumber(std::string_view text, double& value);

// The gateway's date forms ("2024/5/3", "2024-05-03 14:02:01", "2024/5/3 9:05:00.000") as ISO
// text: "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss". False when the text is no date.
bool isoDate(std::string_view text, std::string& out);

struct BoundValue {
    enum class Kind { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text; // into the input or the scratch string
};

// Converts a field: empty = Null, True/False = 1/0 for yes/no and number columns, numbers to numbers,
// dates to ISO text; text columns keep the text. A quoted value is text unless the column wants a
// number, a yes/no or a date. False when the value does not fit the column.
bool convertValue(std::string_view value, bool quoted, ColumnType type, BoundValue& out, std::string& scratch);

} // namespace vanta::server
