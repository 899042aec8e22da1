#pragma once
// The money editor's work that needs no window: reading a stored receipt or payment draft into
// the header values and the account line slots.
#include "localdb/dataset.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vanta::documents {

inline constexpr const char* kDeleteAccountQuestion = "是否要删除当前的账户？";

// A stored money draft's header as the editor shows it.
struct MoneyDraftHeader {
    std::string date;                      // yyyy-mm-dd
    std::int64_t customerId = -1;          // -1 when none is stored
    std::string customerName;
    std::optional<std::int64_t> handlerId; // 收款人ID; none when not stored
    std::string brief;
    std::int64_t makerId = 0;
    double amount = 0;                     // 收款金额
    std::string typeName;                  // 单据类型
    bool uploaded = false;                 // 服务器 reads 0
};

// Reads the header of a stored money draft; nullopt when there is no such draft.
std::optional<MoneyDraftHeader> readMoneyDraftHeader(db::Connection& conn, const std::string& number);

// Copies the stored lines of a money draft, in stored order, into the account line slots from the
// first on (appending rows when there are more lines than slots). The dataset's handlers run, so
// the kind's running total ends as the sum of the loaded lines. Every stored line is loaded: a
// line whose account is no longer in 现金银行 keeps its stored account name and shows no account
// number, so the lines shown are always the lines stored. The cursor ends on the first slot.
void loadMoneyDraftLines(db::Connection& conn, const std::string& number, db::Dataset& lines);

// Removes the current account line when the dataset holds more than one row (its amount leaves
// the running total through the dataset's handler); a stored line's id is appended to the
// deleted-line list (",12,15"). False when nothing was removed.
bool deleteAccountLine(db::Dataset& lines, std::string& deletedLines);

} // namespace vanta::documents
