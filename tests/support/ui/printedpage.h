#pragma once
// A printed PDF read back: the bar codes of its first page as a scanner reads them (the page
// rendered at 203 dpi, a thermal printer's resolution, by pdftoppm and read by zbarimg), and its
// text (pdftotext). The programs come from scripts/setup.sh; barcodeReaderThere says whether the
// bar code reader is installed.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <string>

namespace vanta::test {

inline bool barcodeReaderThere()
{
    return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// The texts of the bar codes found, one a line; "<failed: …>" when a program fails. The page
// image is left as pngStem + ".png".
// The standard output of a program, trimmed; "<failed: …>" when it fails.
inline QString printedPageTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<failed: ") + program + ' ' + QString::fromUtf8(p.readAllStandardError()) + '>';
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The text of the PDF's pages, in their layout.
inline QString pdfText(const std::string& pdf)
{
    return printedPageTool(QStringLiteral("pdftotext"),
                           {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
}

inline QString readBarcodes(const std::string& pdf, const std::string& pngStem)
{
    const auto run = printedPageTool;
    const QString rendered =
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-gray"), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), QString::fromStdString(pdf), QString::fromStdString(pngStem)});
    if (rendered.startsWith(QStringLiteral("<failed")))
        return rendered;
    return run(QStringLiteral("zbarimg"),
               {QStringLiteral("--raw"), QStringLiteral("-q"), QString::fromStdString(pngStem + ".png")});
}

} // namespace vanta::test
