#pragma once
// The POS sale window's own rules: the cash collection (change, cash received, change given),
// the cash keys of the collection dialog, the limits of a line.
#include "documents/cashplan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vanta {
class Session;
}

namespace vanta::documents {

inline constexpr const char* kPosTypeName = "销售单";
inline constexpr const char* kPosKind = "SO";
inline constexpr const char* kCashShort = "实收现金小于应收现金！";
inline constexpr const char* kSaleCollectedView = "此销售单已收款，只能查看和打印。";
// The largest quantity one POS line takes (exclusive); a quantity is always above 0.
inline constexpr double kPosQuantityLimit = 100000;
inline constexpr const char* kPosQuantityRange = "数量必须大于 0 且小于 100000。";
// The highest unit price a POS line takes (exclusive); a price is never below 0.
inline constexpr double kPosPriceLimit = 10000000;
inline constexpr const char* kPosPriceRange = "单价必须在 0 到 9999999.99 之间。";

// The collection dialog's state: the due amount set by the caller, the change last worked out
// and whether the dialog closed by collecting.
struct CashCollection {
    double due = 0;
    double change = 0;
    bool collected = false;

    // Cash minus due, in whole cents, so that exact cash never falls short by a rounding rest.
    void computeChange(double cash);
    // When the cash covers the due amount: keeps cash received and change given (whole cents) in
    // the session, sets the collected flag and returns true. Otherwise records nothing and
    // returns false (the dialog warns kCashShort); a due amount below 0 is never collected.
    bool collect(double cash, Session& session);
};

// The number the cash field's text reads as; 0 for text that is not a number.
double cashValue(const std::string& text);
// The text a cash key puts into the field: the value with two decimals ("10.00").
std::string cashText(double value);

} // namespace vanta::documents
