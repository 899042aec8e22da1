#pragma once
// Puts a filled report on paper, into a PDF or into a preview: the HTML is laid out once at a
// fixed 96 dots per inch and painted page by page, scaled to the device.
#include "printing/reportdata.h"
#include "printing/reporttemplate.h"

#include <QPageLayout>
#include <memory>
#include <string>

class QPagedPaintDevice;
class QPrintPreviewDialog;
class QWidget;

namespace vanta::printing {

// The page of a filled report: exact size, equal margins, in millimetres.
QPageLayout pageLayoutOf(const PageSetup& page);

// Loads the template of the data's kind from the folder (ending in a separator) and fills it.
// Throws vanta::Error when the template is missing or broken.
FilledReport buildReport(const ReportData& data, const std::string& templateFolder);

// Paints the report onto a device whose page layout is already set; maxPages 0 paints all.
// Returns the number of pages painted. Throws vanta::Error when the device cannot be painted on.
int paintReport(const FilledReport& report, QPagedPaintDevice* device, int maxPages = 0);

// Writes the report as a PDF file. Throws vanta::Error on a template or file failure.
void renderReportToPdf(const ReportData& data, const std::string& templateFolder, const std::string& pdfPath);

// Prints on the current printer without a dialog, one copy; a receipt prints its first page only.
void printReport(const ReportData& data, const std::string& templateFolder);

// A preview window (not yet shown) from which the user may print or save a PDF.
std::unique_ptr<QPrintPreviewDialog> makePreviewDialog(const ReportData& data, const std::string& templateFolder,
                                                       QWidget* parent);
// Shows the preview modally.
void previewReport(const ReportData& data, const std::string& templateFolder, QWidget* parent);

} // namespace vanta::printing
