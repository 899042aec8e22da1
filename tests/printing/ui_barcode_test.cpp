// The receipt's number as a bar code: the shipped receipt template prints it, and a bar code
// reader (zbarimg, from the printed page at 203 dpi, a thermal printer's resolution) reads the
// number back, a local number included.
#include "printing/barcode.h"
#include "printing/reportdata.h"
#include "printing/ui_report.h"
#include "support/ui/printedpage.h"
#include "support/setupneeds.h"
#include "support/tempfolder.h"
#include "base/error.h"

#include <QProcess>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::printing;

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("<failed: ") + QString::fromUtf8(p.readAllStandardError()) + ">";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

ReportData receipt(const std::string& number)
{
    ReportData d = sampleReportData(ReportKind::Receipt);
    d.master["单据编号"] = number;
    d.firstPageHeight = 720 + 48 * static_cast<int>(d.detail.size());
    return d;
}

} // namespace

TEST(Barcode, Code128SymbolsHaveTheirLengthAndTheLocalNumberItsBarcodeForm)
{
    // Start, one symbol per character, check, stop: 11 modules each, the stop 13.
    for (const std::string text : {"", "SO-20261216-0001", "SO-261216-L-001"}) {
        int modules = 0;
        for (int w : code128Widths(text))
            modules += w;
        EXPECT_EQ(modules, 11 * (static_cast<int>(text.size()) + 3) + 2) << text;
    }
    EXPECT_THROW(code128Widths("SO-本地"), Error);
    EXPECT_EQ(barcodeText("SO-261216-本地-001"), "SO-261216-L-001");
    EXPECT_EQ(barcodeText("SO-20261216-0001"), "SO-20261216-0001");
    EXPECT_EQ(numberFromBarcode(" SO-261216-L-001\r\n"), "SO-261216-本地-001");
    EXPECT_EQ(numberFromBarcode("SO-20261216-0001"), "SO-20261216-0001");
    EXPECT_EQ(numberFromBarcode("AB-L-1"), "AB-L-1") << "only a local number's form is turned back";
}

TEST(Barcode, ThePrintedReceiptIsReadBackByABarcodeReader)
{
    if (!test::barcodeReaderThere())
        VANTA_MISSING_FROM_SETUP("zbarimg or pdftoppm");
    test::TempFolder folder;
    for (const std::string number : {"SO-20261216-0042", "SO-261216-本地-007"}) {
        SCOPED_TRACE(number);
        const std::string pdf = folder.file("receipt.pdf");
        renderReportToPdf(receipt(number), std::string(VANTA_SOURCE_DIR) + "/data/", pdf);
        const QString read = test::readBarcodes(pdf, folder.file("receipt"));
        if (const char* shots = std::getenv("VANTA_SCREENSHOTS"))
            std::filesystem::copy_file(folder.file("receipt.png"), std::string(shots) + "/receipt-barcode.png",
                                       std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(read.toStdString(), barcodeText(number));
        EXPECT_EQ(numberFromBarcode(read.toStdString()), number);
        // The first page grew by the bar code: the receipt's last line is still on it.
        EXPECT_TRUE(
            run("pdftotext", {"-l", "1", QString::fromStdString(pdf), "-"}).contains(QStringLiteral("欢迎再次光临")));
    }
}
