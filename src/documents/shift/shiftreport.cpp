/*
 * Builds the report data for one closed shift. The title and reprint mark go in as variables, and
 * each stored figure becomes a master field formatted by formatCents. The counted-cash breakdown
 * is parsed back from the record's count text into detail lines, and the page grows with them.
 */
#include "documents/shift/shiftreport.h"

#include <sstream>

namespace vanta::shift {
namespace {

std::string shownTime(std::string iso)
{
    // The dashes at the fifth and eighth characters become slashes. The text is then cut to 16
    // characters (date plus hours and minutes); shorter text is returned whole.
    if (iso.size() >= 10 && iso[4] == '-' && iso[7] == '-') {
        iso[4] = '/';
        iso[7] = '/';
    }
    return iso.substr(0, 16);
}

} // namespace

printing::ReportData shiftReportData(const ShiftRecord& r, const std::string& storeName, bool reprint)
{
    printing::ReportData data;
    data.kind = printing::ReportKind::Shift;
    data.variables["标题"] = storeName.empty() ? std::string("交班报表") : storeName + " 交班报表";
    data.variables["补打"] = reprint ? "（补打）" : "";
    const ShiftFigures& f = r.figures;
    auto& m = data.master;
    m["交班编号"] = std::to_string(r.id);
    m["收银台"] = r.till;
    m["职员姓名"] = r.userName;
    m["开始时间"] = shownTime(r.start);
    m["结束时间"] = shownTime(r.end);
    m["数据来源"] = r.source;
    m["销售笔数"] = std::to_string(f.sales);
    m["退货笔数"] = std::to_string(f.refunds);
    m["收款笔数"] = std::to_string(f.receipts);
    m["付款笔数"] = std::to_string(f.payments);
    m["销售总额"] = formatCents(f.grossSales);
    m["优惠金额"] = formatCents(f.discounts);
    m["附加收入"] = formatCents(f.extraIncome);
    m["退货金额"] = formatCents(f.refundAmount);
    m["收款金额"] = formatCents(f.receiptAmount);
    m["付款金额"] = formatCents(f.paymentAmount);
    m["收入现金"] = formatCents(f.cashIn);
    m["支出现金"] = formatCents(f.cashOut);
    m["增往来"] = formatCents(f.onAccount);
    m["减定金"] = formatCents(f.fromDeposit);
    m["期初备用金"] = formatCents(f.openingFloat);
    m["应有现金"] = formatCents(f.expectedCash);
    m["实点现金"] = formatCents(r.counted);
    m["差额"] = formatCents(r.difference);
    m["留存备用金"] = formatCents(r.nextFloat);

    // The count by denomination ("100×3 0.5×2"); a count typed as one sum has no lines.
    std::istringstream in(r.countDetail);
    std::string item;
    // Items without "×", or with an unreadable face or count, are skipped. Both parts go through
    // parseCents, so the count comes back ×100 and is divided again: "0.5×2" gives face 50, count
    // 200 / 100 = 2, amount "1.00".
    while (in >> item) {
        const auto x = item.find("×");
        if (x == std::string::npos)
            continue;
        const std::string face = item.substr(0, x);
        const std::string pieces = item.substr(x + std::string("×").size());
        const auto faceCents = parseCents(face);
        const auto count = parseCents(pieces);
        if (!faceCents || !count)
            continue;
        data.detail.push_back({{"面额", face}, {"张数", pieces}, {"金额", formatCents(*faceCents * (*count / 100))}});
    }
    // Example: three detail lines give a page height of 1500 + 3 × 48 = 1644.
    data.firstPageHeight = kShiftReportHeight + kShiftReportLineHeight * static_cast<int>(data.detail.size());
    return data;
}

} // namespace vanta::shift
