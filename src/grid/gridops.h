#pragma once
// Operations every list and picker shares: opening datasets detached, the totals line, the
// record counter, title-click sorting with its sort marks, red row numbers and the customer
// name pick of the lists' customer filter.
#include "localdb/dataset.h"

#include <functional>
#include <string>
#include <vector>

namespace vanta::lists {

// The row-number column is bound to this name, which no dataset has.
inline constexpr const char* kRowNumberField = "Num";
inline constexpr const char* kMarkDescending = " ▽";
inline constexpr const char* kMarkAscending = " △";

// The caller opens the local connection around these and closes it afterwards.
void OpenDetached(db::Dataset& ds, db::Connection& conn, const std::string& sql,
                  const std::vector<db::Value>& params = {});
void ReopenDetached(db::Dataset& ds, db::Connection& conn);
// Reopens and returns to the same row number (the last row when the list got shorter); the
// filter stays in force.
void RequeryKeepRow(db::Dataset& ds, db::Connection& conn);

// "合计数量:" + quantity sum + "    合计金额:" + amount sum over the rows the filter lets
// through, the quantity in general format, the amount with two decimals; the cursor stays where
// it was.
std::string SumText(const db::Dataset& ds, const std::string& quantityField, const std::string& amountField);
// The same, each row counted with the sign rowSign gives it (+1 or -1).
std::string SumText(const db::Dataset& ds, const std::string& quantityField, const std::string& amountField,
                    const std::function<int(const db::RowView&)>& rowSign);

// "第 n/m 条记录"; n is 0 when there are no rows.
std::string RecordCounterText(const db::Dataset& ds);

// One column of a grid as the sorting sees it.
struct GridColumn {
    std::string fieldName;
    std::string caption;
};

// A click on column `clicked`'s title: the row-number column does nothing; otherwise the first
// marked caption loses its mark, and the rows are sorted by the clicked field, ascending when the
// current order is descending (whichever field) and descending otherwise, with the matching mark.
void SortByColumn(std::vector<GridColumn>& columns, int clicked, db::Dataset& ds);

// Lists whose row numbers are drawn in red for marked rows.
enum class RedRows {
    Never,
    UploadedDraft,  // the draft's upload mark 服务器 reads "0"
    PostedDocument, // 过帐人ID above 0
};
bool isRedRow(RedRows rule, const db::RowView& row);

// The customer picker as the lists' customer filter field uses it.
class CustomerChooser {
public:
    virtual ~CustomerChooser() = default;
    // Shows the picker modally; true when the user chose a customer.
    virtual bool choose() = 0;
    // 名称 of the picker's current customer row.
    virtual std::string currentName() const = 0;
};

// The chosen customer's name, or empty text when the user chose none.
std::string PickCustomerName(CustomerChooser& picker);

} // namespace vanta::lists
