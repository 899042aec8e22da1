// Rendering reports: a goods document to PDF read back as text, the receipt's first page size,
// clear errors for missing or broken templates, the preview window and the designer.
#include "base/error.h"
#include "printing/reporttemplate.h"
#include "printing/tf_design.h"
#include "printing/ui_report.h"
#include "support/ui/scriptedmessages.h"
#include "support/tempfolder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vanta;
using namespace vanta::printing;

namespace {

std::string shipped(const char* name)
{
    std::ifstream in(std::string(VANTA_SOURCE_DIR) + "/data/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text extracted from a PDF names some CJK glyphs by their compatibility characters (radicals);
// compatibility folding gives the characters that were printed.
std::string folded(const std::string& text)
{
    return QString::fromUtf8(text).normalized(QString::NormalizationForm_KC).toStdString();
}

// The output of a command (poppler's pdftotext and pdfinfo read the files back).
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The first page size of a PDF in points, as pdfinfo reports it (whole points); 0 x 0 when unread.
std::pair<double, double> pdfPageSize(const std::string& path)
{
    const std::string info = run("pdfinfo '" + path + "'");
    double width = 0, height = 0;
    const auto at = info.find("Page size:");
    if (at == std::string::npos || std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &width, &height) != 2)
        ADD_FAILURE() << info;
    return {width, height};
}

class ReportRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {kGoodsTemplate, kMoneyTemplate, kReceiptTemplate})
            folder.writeFile(name, shipped(name));
    }

    static ReportData goodsDocument()
    {
        ReportData d;
        d.kind = ReportKind::Goods;
        d.master = {{"单据编号", "XS-261215-0007"}, {"单据日期", "2026/12/15"}, {"客户名称", "王<先生>"},
                    {"实收金额", "1005"}, {"制单人姓名", "张收银"}};
        d.detail = {{{"仓库名称", "门店仓"}, {"商品名称", "无线鼠标"}, {"单位", "个"}, {"数量", "2"}, {"单价", "500"}, {"金额", "1000"}},
                    {{"仓库名称", "门店仓"}, {"商品名称", "鼠标垫"}, {"单位", "张"}, {"数量", "1"}, {"单价", "5"}, {"金额", "5"}}};
        d.variables = {{"标题", "总店  销售单"}, {"大写金额", "壹仟零伍元整"}};
        return d;
    }

    static ReportData receipt(int lines)
    {
        ReportData d;
        d.kind = ReportKind::Receipt;
        d.master = {{"单据编号", "SO-261215-本地-001"}, {"实收金额", "97"}};
        for (int i = 0; i < lines; ++i)
            d.detail.push_back({{"商品名称", "商品" + std::to_string(i + 1)}, {"数量", "1"}, {"金额", "10"}});
        d.variables = {{"标题", "总店"}, {"大写金额", "玖拾柒元整"}, {"收现", "100"},
                       {"找零", "3"}, {"应收标题", "应收"}, {"找零标题", "找零"}};
        d.firstPageHeight = 720 + 48 * lines;
        return d;
    }

    std::string errorOf(const ReportData& data)
    {
        try {
            renderReportToPdf(data, folder.path(), folder.file("out.pdf"));
        } catch (const Error& e) {
            return e.what();
        }
        return "(no error)";
    }

    test::TempFolder folder;
};

} // namespace

TEST_F(ReportRendering, GoodsDocumentPdfHoldsTitleLinesAndAmountInWords)
{
    renderReportToPdf(goodsDocument(), folder.path(), folder.file("out.pdf"));
    if (const QByteArray dir = qgetenv("VANTA_SCREENSHOT_DIR"); !dir.isEmpty())
        std::filesystem::copy_file(folder.file("out.pdf"), dir.toStdString() + "/goods.pdf",
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string text = folded(run("pdftotext -raw '" + folder.file("out.pdf") + "' -"));
    EXPECT_NE(text.find("总店 销售单"), std::string::npos) << text;
    EXPECT_NE(text.find("XS-261215-0007"), std::string::npos) << text;
    EXPECT_NE(text.find("王<先生>"), std::string::npos) << text; // escaped, so shown as typed
    EXPECT_NE(text.find("无线鼠标"), std::string::npos) << text;
    EXPECT_NE(text.find("鼠标垫"), std::string::npos) << text;
    EXPECT_NE(text.find("1000.00"), std::string::npos) << text;
    EXPECT_NE(text.find("大写金额:壹仟零伍元整"), std::string::npos) << text;
    EXPECT_NE(run("pdfinfo '" + folder.file("out.pdf") + "'").find("Pages:           1"), std::string::npos);
}

TEST_F(ReportRendering, ReceiptFirstPageGrowsWithItsLines)
{
    // 964 tenths of a millimetre (720 + 3 x 48, and 100 for the number's bar code) are 273.3
    // points, the 80 mm roll 226.8 points; the PDF gives whole points.
    renderReportToPdf(receipt(3), folder.path(), folder.file("out.pdf"));
    if (const QByteArray dir = qgetenv("VANTA_SCREENSHOT_DIR"); !dir.isEmpty())
        std::filesystem::copy_file(folder.file("out.pdf"), dir.toStdString() + "/receipt.pdf",
                                   std::filesystem::copy_options::overwrite_existing);
    const auto [width, height] = pdfPageSize(folder.file("out.pdf"));
    EXPECT_NEAR(width, 800 / 254.0 * 72, 0.6);
    EXPECT_NEAR(height, 964 / 254.0 * 72, 0.6);
    EXPECT_NE(run("pdftotext '" + folder.file("out.pdf") + "' -").find("商品3"), std::string::npos);
}

TEST_F(ReportRendering, LongDocumentsBreakOntoMorePages)
{
    ReportData d = goodsDocument();
    for (int i = 0; i < 80; ++i)
        d.detail.push_back(d.detail[0]);
    renderReportToPdf(d, folder.path(), folder.file("out.pdf"));
    const std::string info = run("pdfinfo '" + folder.file("out.pdf") + "'");
    EXPECT_EQ(info.find("Pages:           1\n"), std::string::npos) << info;
}

TEST_F(ReportRendering, MissingOrBrokenTemplateIsAClearError)
{
    std::filesystem::remove(folder.file(kGoodsTemplate));
    EXPECT_EQ(errorOf(goodsDocument()), "找不到报表模板文件：" + folder.file(kGoodsTemplate));
    folder.writeFile(kGoodsTemplate, "<html>{{标题}}</html>");
    EXPECT_EQ(errorOf(goodsDocument()), "报表模板有误：业务单.frf 第1行：缺少文件头“VantaReport 1”");
    folder.writeFile(kGoodsTemplate, "VantaReport 1\nPageWidth=2100\nPageHeight=1400\n\n{{frDBDSM.电话}}");
    EXPECT_EQ(errorOf(goodsDocument()), "报表模板有误：业务单.frf 第5行：没有字段 frDBDSM.电话");
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.pdf")));
}

TEST_F(ReportRendering, UnwritablePdfIsAnError)
{
    EXPECT_THROW(renderReportToPdf(goodsDocument(), folder.path(), folder.file("no/such/folder/out.pdf")), Error);
}

TEST_F(ReportRendering, PreviewShowsTheReportPages)
{
    auto dlg = makePreviewDialog(receipt(3), folder.path(), nullptr);
    dlg->resize(700, 800);
    dlg->show();
    QTest::qWait(50);
    const QImage shot = dlg->grab().toImage();
    if (const QByteArray dir = qgetenv("VANTA_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromUtf8(dir) + "/receipt_preview.png");
    // The page is drawn: a good share of the window is paper white and some of it is text.
    int white = 0, dark = 0;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) {
            const int g = qGray(shot.pixel(x, y));
            white += g > 245;
            dark += g < 100;
        }
    EXPECT_GT(white, 1000);
    EXPECT_GT(dark, 50);
    dlg->close();
    EXPECT_THROW(makePreviewDialog(receipt(3), folder.path() + "missing/", nullptr), Error);
}

// What the print dialog leaves on the preview's printer (its default paper, a PDF file chosen as
// the printer) does not change the paper: the preview and what is printed or saved from it are
// on the receipt's own width and computed height.
TEST_F(ReportRendering, ThePreviewPrintsAReceiptOnItsOwnPaper)
{
    auto dlg = makePreviewDialog(receipt(3), folder.path(), nullptr);
    QPrinter* printer = dlg->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(folder.file("from-preview.pdf")));
    printer->setPageSize(QPageSize(QPageSize::Letter));
    dlg->show();
    QTest::qWait(50);
    const QSizeF shown = printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
    EXPECT_NEAR(shown.width(), 80, 0.1);
    EXPECT_NEAR(shown.height(), 96.4, 0.1); // 72 mm, 3 lines of 4.8 mm and 10 mm of bar code

    printer->setPageSize(QPageSize(QPageSize::Letter));
    auto* preview = dlg->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    preview->print();
    const auto [width, height] = pdfPageSize(folder.file("from-preview.pdf"));
    EXPECT_NEAR(width, 800 / 254.0 * 72, 0.6);
    EXPECT_NEAR(height, 964 / 254.0 * 72, 0.6);
    dlg->close();
}

TEST_F(ReportRendering, DesignerPreviewsEditsAndSavesOnlySoundTemplates)
{
    test::ScriptedMessages sm;
    const std::string path = folder.file(kReceiptTemplate);
    {
        TF_Design design(path, sampleReportData(ReportKind::Receipt), sm);
        design.show();
        if (const QByteArray dir = qgetenv("VANTA_SCREENSHOT_DIR"); !dir.isEmpty())
            design.grab().save(QString::fromUtf8(dir) + "/designer.png");
        EXPECT_TRUE(design.L_Error->text().isEmpty());
        EXPECT_TRUE(design.B_Save->isEnabled());
        const QString shown = design.E_Template->toPlainText();

        design.E_Template->setPlainText(QString(shown).replace("{{标题}}", "{{标题"));
        design.refreshPreview();
        EXPECT_TRUE(design.L_Error->text().startsWith("报表模板有误：POS销售.frf"));
        EXPECT_FALSE(design.B_Save->isEnabled());

        design.E_Template->setPlainText(QString(shown).replace("谢谢惠顾", "欢迎下次"));
        design.refreshPreview();
        EXPECT_TRUE(design.B_Save->isEnabled());
        QTest::mouseClick(design.B_Save, Qt::LeftButton);
        EXPECT_FALSE(design.isModified());
        EXPECT_NE(folder.readFile(kReceiptTemplate).find("欢迎下次"), std::string::npos);

        // Leaving with unsaved changes asks first; No keeps the window open.
        design.E_Template->appendPlainText("<p>x</p>");
        sm.answer(false);
        design.B_ExitClick();
        EXPECT_TRUE(design.isVisible());
        EXPECT_EQ(sm.last(), "报表模板已修改，是否放弃修改？");
        sm.answer(true);
        design.B_ExitClick();
        EXPECT_FALSE(design.isVisible());
    }
    EXPECT_EQ(folder.readFile(kReceiptTemplate).find("<p>x</p>"), std::string::npos);
    EXPECT_THROW(TF_Design(folder.file("nothing.frf"), sampleReportData(ReportKind::Receipt), sm), Error);
}
