/*
 * Shared list operations over a Dataset: thin wrappers that open, reopen or requery on a
 * connection the caller supplies, a totals line and a record counter read from the rows, a
 * title-click sort, the red-row rule and a customer pick. The sort moves a single sort mark
 * between captions and sets the dataset's order. It reads the dataset's current sort text to
 * choose the direction, so each click follows whatever order the dataset has at that moment.
 */
#include "grid/gridops.h"

#include "base/number.h"

namespace vanta::lists {

void OpenDetached(db::Dataset& ds, db::Connection& conn, const std::string& sql,
                  const std::vector<db::Value>& params)
{
    ds.open(conn, sql, params);
}

void ReopenDetached(db::Dataset& ds, db::Connection& conn)
{
    ds.reopen(conn);
}

void RequeryKeepRow(db::Dataset& ds, db::Connection& conn)
{
    ds.requeryKeepRow(conn);
}

namespace {

// Both SumText overloads land here, and an empty rowSign counts every row as +1. Example:
// quantities 2 and 3 with signs +1 and -1 give 合计数量 -1.
std::string sumText(const db::Dataset& ds, const std::string& quantityField, const std::string& amountField,
                    const std::function<int(const db::RowView&)>& rowSign)
{
    double quantity = 0;
    double amount = 0;
    // An inactive or empty dataset gives zero totals, and the fields are not looked up.
    if (ds.active() && !ds.isEmpty()) {
        const int q = ds.requireField(quantityField);
        const int a = ds.requireField(amountField);
        // Rows are numbered from 1 to recordCount, as row() expects.
        for (int n = 1; n <= ds.recordCount(); ++n) {
            const auto row = ds.row(n);
            const double sign = rowSign ? rowSign(row) : 1;
            quantity += sign * db::valueAsDouble(row.value(q));
            amount += sign * db::valueAsDouble(row.value(a));
        }
    }
    // Money shows two decimals (a sum of many amounts would show its binary rounding otherwise).
    return "合计数量:" + number::general(quantity) + "    合计金额:" + number::fixed(amount, 2);
}

} // namespace

std::string SumText(const db::Dataset& ds, const std::string& quantityField, const std::string& amountField)
{
    return sumText(ds, quantityField, amountField, {});
}

std::string SumText(const db::Dataset& ds, const std::string& quantityField, const std::string& amountField,
                    const std::function<int(const db::RowView&)>& rowSign)
{
    return sumText(ds, quantityField, amountField, rowSign);
}

std::string RecordCounterText(const db::Dataset& ds)
{
    const int count = ds.active() ? ds.recordCount() : 0;
    // The cursor is read only when rows exist. Five rows with the cursor on the third give "第 3/5
    // 条记录", and no rows give "第 0/0 条记录".
    const int current = count == 0 ? 0 : ds.recNo();
    return "第 " + std::to_string(current) + "/" + std::to_string(count) + " 条记录";
}

namespace {

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Removes a caption's sort mark (a blank and one character at the end).
void dropMark(std::string& caption)
{
    // The descending mark is checked first, then the ascending one; whichever ends the caption is
    // cut off.
    for (const std::string mark : {kMarkDescending, kMarkAscending}) {
        if (endsWith(caption, mark)) {
            caption.resize(caption.size() - mark.size());
            return;
        }
    }
    // Any other caption is cut at its last blank. The only caller passes captions that contain a
    // blank, so rfind finds one.
    caption.resize(caption.rfind(' '));
}

} // namespace

void SortByColumn(std::vector<GridColumn>& columns, int clicked, db::Dataset& ds)
{
    if (clicked < 0 || clicked >= static_cast<int>(columns.size()))
        return;
    GridColumn& column = columns[static_cast<std::size_t>(clicked)];
    // The row-number column is never sorted, and its click leaves every mark in place.
    if (column.fieldName == kRowNumberField)
        return;
    // The first caption that contains a blank is taken as the marked one and stripped, so at most
    // one mark is expected at a time.
    for (auto& c : columns) {
        if (c.caption.find(' ') != std::string::npos) {
            dropMark(c.caption);
            break;
        }
    }
    // Any "DESC" in the sort text makes the next click ascending on the clicked field, whichever
    // field was sorted. So clicking a new column after a descending sort starts ascending.
    if (ds.sortText().find("DESC") != std::string::npos) {
        ds.setSort(column.fieldName, false);
        column.caption += kMarkAscending;
    } else {
        ds.setSort(column.fieldName, true);
        column.caption += kMarkDescending;
    }
}

bool isRedRow(RedRows rule, const db::RowView& row)
{
    switch (rule) {
    case RedRows::UploadedDraft: {
        // Null never counts. A text value counts only when it is exactly "0", and any other value
        // must read as 0.
        const auto& v = row.value("服务器");
        return !db::isNull(v) && db::valueAsDouble(v) == 0 &&
               (!std::holds_alternative<std::string>(v) || std::get<std::string>(v) == "0");
    }
    case RedRows::PostedDocument:
        return row.asDouble("过帐人ID") > 0;
    case RedRows::Never:
        break;
    }
    return false;
}

std::string PickCustomerName(CustomerChooser& picker)
{
    // currentName is read only after choose succeeds.
    return picker.choose() ? picker.currentName() : std::string();
}

} // namespace vanta::lists
