// TF_Business: printing the stored draft from the goods template (业务单.frf).
#include "documents/editor/tf_business.h"

#include "app/tdm.h"
#include "base/error.h"
#include "printing/reportprepare.h"
#include "printing/tf_design.h"
#include "printing/ui_report.h"

#include <QLabel>
#include <QLineEdit>

namespace vanta {

// The report is built from the draft stored under the shown number on a local connection that
// closes before printing. An error while preparing or while printing is shown as a message and
// ends the call.
void TF_Business::printDocument(bool preview)
{
    printing::ReportData data;
    try {
        db::Connection conn = tdm_.openLocal();
        data = printing::PrepareGoodsReport(conn, tdm_.session.branchStoreName, EP->text().toStdString(), "草稿",
                                            E_Code->text().toStdString());
    } catch (const Error& e) {
        tdm_.SM().error(QString::fromStdString(e.what()));
        return;
    }
    try {
        if (preview)
            printing::previewReport(data, tdm_.programFolder(), this);
        else
            printing::printReport(data, tdm_.programFolder());
    } catch (const Error& e) {
        tdm_.SM().error(QString::fromStdString(e.what()));
    }
}

void TF_Business::N_PrintClick()
{
    printDocument(false);
}

void TF_Business::N_PreviewClick()
{
    printDocument(true);
}

// Opens the designer for the goods template in the program folder, with no report data passed in.
void TF_Business::N_DesignClick()
{
    printing::designReport(tdm_.programFolder(), printing::ReportKind::Goods, nullptr, tdm_.SM(), this);
}

} // namespace vanta
