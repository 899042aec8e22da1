#pragma once
// The data of the customer information window: the customers with a QQ number (Q_QQ), this
// calendar month's documents per customer (Q_KHJL), the customer card text and the window's
// filter by customer and document family.
#include "localdb/connection.h"
#include "localdb/dataset.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace vanta::customers {

struct CalendarMonth {
    int year = 0;
    int month = 0; // 1..12
    bool operator==(const CalendarMonth&) const = default;
};

// The calendar month of a point in time in the local time zone (a shop's month ends at its own
// midnight, not at midnight UTC).
CalendarMonth localMonthOf(std::time_t when);
CalendarMonth currentLocalMonth();
// "yyyy-mm-01" of the month and of the month after it.
std::string firstDay(CalendarMonth m);
std::string firstDayOfNext(CalendarMonth m);

// Q_QQ: every customer with a non-empty QQ number and the name of its category.
std::string qqCustomersStatement();
// Opens Q_QQ detached, with an index on QQ for the lookups.
void openQqCustomers(db::Dataset& qq, db::Connection& conn);
// Gives Q_QQ its statement, compact storage and the QQ index without reading it (reopen reads it).
void prepareQqCustomers(db::Dataset& qq);

// Q_KHJL: goods documents (BillType "YW") and money documents ("CW", 收款金额 as 合计金额,
// 收款人姓名 as 业务员姓名) whose 单据日期 lies in the month. Two parameters: firstDay and
// firstDayOfNext.
std::string customerRecordsStatement();
void openCustomerRecords(db::Dataset& records, db::Connection& conn, CalendarMonth month);

// Moves Q_QQ to the first customer whose QQ equals the text exactly; false when none has it.
bool locateQq(db::Dataset& qq, const std::string& text);

// The customer card of a Q_QQ row, lines broken with "\r\n"; Null columns give empty text.
std::string customerCardText(const db::RowView& customer);

// The window's filter: the rows of the customer in one family ("YW" goods, "CW" money).
db::Dataset::Predicate customerRecordsFilter(std::int64_t customerId, const std::string& family);
// The family shown on a tab of the window (0 goods, 1 money).
const char* familyOfTab(int tab);

} // namespace vanta::customers
