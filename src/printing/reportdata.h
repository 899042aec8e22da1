#pragma once
// The data one report prints: the document header (data link frDBDSM), its lines (frDBDSD)
// and the report variables, all as display text. The print routines fill it from the local
// database; windows may fill it from their own datasets.
#include <map>
#include <string>
#include <vector>

namespace vanta::printing {

// Data-link names the templates refer to.
inline constexpr const char* kMasterLink = "frDBDSM";
inline constexpr const char* kDetailLink = "frDBDSD";

// Template files in the program folder.
inline constexpr const char* kGoodsTemplate = "业务单.frf";
inline constexpr const char* kMoneyTemplate = "财务单.frf";
inline constexpr const char* kReceiptTemplate = "POS销售.frf";
inline constexpr const char* kShiftTemplate = "交班报表.frf";

// Shift: the shift report of a till's close, on the receipt printer.
enum class ReportKind { Goods, Money, Receipt, Shift };

using ReportRow = std::map<std::string, std::string>; // column -> text

struct ReportData {
    ReportKind kind = ReportKind::Goods;
    ReportRow master;              // every master column, empty texts when there is no header
    std::vector<ReportRow> detail; // lines in stored order
    std::map<std::string, std::string> variables; // 标题, 大写金额, 收现, 找零, 应收标题, 找零标题 (shift: 标题, 补打)
    // Height of the first page in tenths of a millimetre; 0 keeps the template's own.
    int firstPageHeight = 0;
};

// The template file of a kind.
const char* templateFileOf(ReportKind kind);
// The column names of the header and of the lines that the template of a kind may use.
const std::vector<std::string>& masterColumnsOf(ReportKind kind);
const std::vector<std::string>& detailColumnsOf(ReportKind kind);
// The variable names every report carries (the receipt adds 收现 and 找零, and the captions of
// what is due and given back, 应收标题 and 找零标题).
std::vector<std::string> variableNamesOf(ReportKind kind);

// Example data for designing a template: every field shows its own name, with two lines.
ReportData sampleReportData(ReportKind kind);

} // namespace vanta::printing
