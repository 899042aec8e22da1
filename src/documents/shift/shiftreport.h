#pragma once
// The shift report: a closed shift's record as report data for the template 交班报表.frf, printed
// on the receipt printer like the POS receipt (roll paper, one page of the report's length).
#include "documents/shift/shiftstore.h"
#include "printing/reportdata.h"

namespace vanta::shift {

// Height of the report's page before the counted-cash lines, and per line (tenths of a mm).
inline constexpr int kShiftReportHeight = 1500;
inline constexpr int kShiftReportLineHeight = 48;

// reprint marks a copy printed again from the list of past shifts.
printing::ReportData shiftReportData(const ShiftRecord& record, const std::string& storeName, bool reprint);

} // namespace vanta::shift
