// The report template parser on any file text, and filling what it accepts with the example data
// of a report kind: a template is either refused with vanta::Error or fills, and every value
// reaches the HTML escaped.
#include "base/error.h"
#include "printing/reportdata.h"
#include "printing/reporttemplate.h"

#include "fuzzcheck.h"

#include <cstdint>

using namespace vanta;
using namespace vanta::printing;

namespace {

// Example data whose values are made of the characters HTML needs escaped.
ReportData hostileData(ReportKind kind)
{
    ReportData data = sampleReportData(kind);
    for (auto& [column, value] : data.master)
        value = "<b>\"" + value + "\" & 'x'</b>";
    for (auto& row : data.detail)
        for (auto& [column, value] : row)
            value = "<i>" + value + "</i>";
    for (auto& [name, value] : data.variables)
        value = "<script>" + value;
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReportTemplate tpl;
    try {
        tpl = parseTemplate(text, "业务单.frf");
    } catch (const Error&) {
        return 0;
    }
    FUZZ_CHECK(tpl.page.width >= 100 && tpl.page.height >= 100 && 2 * tpl.page.margin < tpl.page.width,
               "an accepted page is printable");
    // One report kind per input, picked by its length.
    static const ReportData kData[] = {hostileData(ReportKind::Goods), hostileData(ReportKind::Money),
                                       hostileData(ReportKind::Receipt)};
    try {
        FilledReport filled = fillTemplate(tpl, kData[size % 3]);
        FUZZ_CHECK(filled.html.find("<script>") == std::string::npos || text.find("<script>") != std::string::npos,
                   "values reach the HTML escaped");
    } catch (const Error&) {
    }
    return 0;
}
