#include "printing/ui_report.h"

#include "base/error.h"
#include "printing/barcode.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPageRanges>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

namespace vanta::printing {
namespace {

constexpr double kLayoutDpi = 96.0;

// Fixed layout resolution, whatever the screen: the same report breaks pages the same way on
// every machine and every device.
QPaintDevice* layoutDevice()
{
    static QImage image = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
        img.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));
        return img;
    }();
    return &image;
}

// Tenths of a millimetre to layout pixels.
double toLayout(int tenthsMm) { return tenthsMm / 254.0 * kLayoutDpi; }

// A report's text document: bar code images are drawn from their source text.
class ReportDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String(kBarcodeScheme)) {
            const QByteArray text = QByteArray::fromPercentEncoding(name.path().toLatin1());
            try {
                return barcodeImage(code128Widths(text.toStdString()));
            } catch (const Error&) {
                return {};
            }
        }
        return QTextDocument::loadResource(type, name);
    }

private:
    // Eight pixels a module, so the image scales down to any printer's dots without blurring a bar.
    static QImage barcodeImage(const std::vector<int>& widths)
    {
        constexpr int scale = 8;
        int modules = 2 * kBarcodeQuietModules;
        for (int w : widths)
            modules += w;
        QImage img(modules * scale, kBarcodeHeight * scale, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        int x = kBarcodeQuietModules * scale;
        bool bar = true;
        for (int w : widths) {
            if (bar)
                p.fillRect(x, 0, w * scale, img.height(), Qt::black);
            x += w * scale;
            bar = !bar;
        }
        return img;
    }
};

// Puts the report's own paper (a receipt: the roll's width and the computed height) on a
// printer, whatever paper a print dialog or the printer's defaults left there (Letter, A4). A
// printer that refuses the whole layout still gets the paper size.
void usePaper(QPrinter& printer, const PageSetup& page)
{
    const QPageLayout layout = pageLayoutOf(page);
    if (!printer.setPageLayout(layout)) {
        printer.setPageSize(layout.pageSize());
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setFullPage(true);
    }
}

} // namespace

QPageLayout pageLayoutOf(const PageSetup& page)
{
    const QPageSize size(QSizeF(page.width / 10.0, page.height / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    const double m = page.margin / 10.0;
    QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(m, m, m, m), QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode); // margins are kept by the painting itself
    return layout;
}

FilledReport buildReport(const ReportData& data, const std::string& templateFolder)
{
    return fillTemplate(loadTemplate(templateFolder + templateFileOf(data.kind)), data);
}

int paintReport(const FilledReport& report, QPagedPaintDevice* device, int maxPages)
{
    ReportDocument doc;
    doc.documentLayout()->setPaintDevice(layoutDevice());
    doc.setDocumentMargin(0);
    doc.setHtml(QString::fromStdString(report.html));
    const PageSetup& page = report.page;
    const QSizeF body(toLayout(page.width - 2 * page.margin), toLayout(page.height - 2 * page.margin));
    doc.setPageSize(body);
    int pages = doc.pageCount();
    if (maxPages > 0 && pages > maxPages)
        pages = maxPages;

    QPainter p;
    if (!p.begin(device))
        throw Error("无法输出报表：打印机或文件不可用！");
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double sx = device->logicalDpiX() / kLayoutDpi;
    const double sy = device->logicalDpiY() / kLayoutDpi;
    const double margin = toLayout(page.margin);
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !device->newPage())
            throw Error("无法输出报表：打印机或文件不可用！");
        p.save();
        p.scale(sx, sy);
        p.translate(margin, margin - i * body.height());
        doc.drawContents(&p, QRectF(QPointF(0, i * body.height()), body));
        p.restore();
    }
    if (!p.end())
        throw Error("无法输出报表：打印机或文件不可用！");
    return pages;
}

void renderReportToPdf(const ReportData& data, const std::string& templateFolder, const std::string& pdfPath)
{
    const FilledReport report = buildReport(data, templateFolder);
    QPdfWriter writer(QString::fromStdString(pdfPath));
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("VantaLedo"));
    if (auto it = data.variables.find("标题"); it != data.variables.end())
        writer.setTitle(QString::fromStdString(it->second));
    writer.setPageLayout(pageLayoutOf(report.page));
    try {
        paintReport(report, &writer);
    } catch (const Error&) {
        throw Error("无法写入文件：" + pdfPath);
    }
}

void printReport(const ReportData& data, const std::string& templateFolder)
{
    const FilledReport report = buildReport(data, templateFolder);
    if (QPrinterInfo::defaultPrinter().isNull())
        throw Error("没有可用的打印机！");
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(1);
    usePaper(printer, report.page);
    // Roll paper: the receipt and the shift report come out as one page of their own length.
    const bool firstPageOnly = data.kind == ReportKind::Receipt || data.kind == ReportKind::Shift;
    if (firstPageOnly) {
        QPageRanges ranges;
        ranges.addPage(1);
        printer.setPageRanges(ranges);
    }
    paintReport(report, &printer, firstPageOnly ? 1 : 0);
}

std::unique_ptr<QPrintPreviewDialog> makePreviewDialog(const ReportData& data, const std::string& templateFolder,
                                                       QWidget* parent)
{
    const FilledReport report = buildReport(data, templateFolder);
    auto dlg = std::make_unique<QPrintPreviewDialog>(parent);
    dlg->setWindowTitle(QStringLiteral("打印预览"));
    usePaper(*dlg->printer(), report.page);
    QObject::connect(dlg.get(), &QPrintPreviewDialog::paintRequested, dlg.get(), [report](QPrinter* printer) {
        // Every painting (the preview, printing or a PDF from it) is on the report's own paper:
        // the print dialog may have put the printer's default paper on the printer meanwhile.
        usePaper(*printer, report.page);
        try {
            paintReport(report, printer);
        } catch (const Error&) {
            // The preview shows nothing for a device it cannot paint on; printing from it reports
            // through the print system.
        }
    });
    return dlg;
}

void previewReport(const ReportData& data, const std::string& templateFolder, QWidget* parent)
{
    auto dlg = makePreviewDialog(data, templateFolder, parent);
    dlg->resize(900, 700);
    dlg->exec();
}

} // namespace vanta::printing
