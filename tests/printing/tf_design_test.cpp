// The report designer as staff use it: every template shown in Chinese (the fields under their
// own names, the page in millimetres, captions, field list and help), saved back unchanged when
// nothing was changed; a field inserted from the list, text typed and the paper changed with
// the keys, the stored file printing what was designed; a fault named by the shown line.
#include "printing/reporttemplate.h"
#include "printing/tf_design.h"
#include "support/ui/scriptedmessages.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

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

// Latin letters staff would read: markup (tags, entities, the attribute examples the help gives),
// the Alt-key letters of captions and the till's own name POS left out.
QString latinOf(QString text)
{
    static const QRegularExpression markup(
        QStringLiteral("<[^>]*>|&[a-z]+;|\\(&[A-Z]\\)|[a-z-]+=\"[^\"]*\"|[a-z-]+:[0-9a-z]+|POS"));
    text.remove(markup);
    QString out;
    for (QChar c : text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            out += c;
    return out;
}

// Text typed as staff type it: Latin keys one by one, Chinese through the input method.
void type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(w, c.toLatin1());
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(w, &commit);
    }
}

} // namespace

TEST(Designer, EveryTemplateShownInChineseAndSavedUnchanged)
{
    for (ReportKind kind : {ReportKind::Goods, ReportKind::Money, ReportKind::Receipt, ReportKind::Shift}) {
        SCOPED_TRACE(templateFileOf(kind));
        test::TempFolder folder;
        const std::string file = shipped(templateFileOf(kind));
        folder.writeFile(templateFileOf(kind), file);
        test::ScriptedMessages sm;
        TF_Design design(folder.file(templateFileOf(kind)), sampleReportData(kind), sm);
        design.resize(1280, 760);
        design.show();
        QTest::qWait(50); // the markup is coloured after the text is in
        if (const QByteArray dir = qgetenv("VANTA_SCREENSHOT_DIR"); !dir.isEmpty())
            design.grab().save(QString::fromUtf8(dir) + "/designer-" + QString::number(int(kind)) + ".png");

        EXPECT_TRUE(design.L_Error->text().isEmpty()) << design.L_Error->text().toStdString();
        const PageSetup page = parseTemplate(file, "x").page;
        EXPECT_DOUBLE_EQ(design.NE_Width->value(), page.width / 10.0);
        EXPECT_DOUBLE_EQ(design.NE_Height->value(), page.height / 10.0);
        EXPECT_DOUBLE_EQ(design.NE_Margin->value(), page.margin / 10.0);
        EXPECT_TRUE(design.E_Template->toPlainText().contains(QStringLiteral("{{标题}}")));
        EXPECT_TRUE(design.E_Template->toPlainText().contains(QStringLiteral("{{明细开始}}")));

        // Markup in grey, fields in bold.
        const QTextBlock first = design.E_Template->document()->firstBlock();
        ASSERT_EQ(first.text(), QStringLiteral("<html>"));
        ASSERT_FALSE(first.layout()->formats().isEmpty());
        EXPECT_EQ(first.layout()->formats().front().format.foreground().color(), QColor(0x90, 0x90, 0x90));
        QTextBlock title = first;
        while (title.isValid() && !title.text().contains(QStringLiteral("{{标题}}")))
            title = title.next();
        ASSERT_TRUE(title.isValid());
        const int at = static_cast<int>(title.text().indexOf(QStringLiteral("{{标题}}")));
        bool boldTitle = false;
        for (const auto& range : title.layout()->formats())
            boldTitle |=
                range.start <= at && at + 6 <= range.start + range.length && range.format.fontWeight() == QFont::Bold;
        EXPECT_TRUE(boldTitle);

        QStringList shown{design.windowTitle(), design.E_Template->toPlainText(), design.TB_Help->toPlainText()};
        for (const QLabel* l : design.findChildren<QLabel*>())
            shown << l->text();
        for (const QPushButton* b : design.findChildren<QPushButton*>())
            shown << b->text();
        for (const QDoubleSpinBox* e : design.findChildren<QDoubleSpinBox*>())
            shown << e->suffix();
        for (int i = 0; i < design.LB_Fields->count(); ++i)
            shown << design.LB_Fields->item(i)->text();
        for (const QString& text : shown)
            EXPECT_TRUE(latinOf(text).isEmpty()) << text.toStdString();

        QTest::mouseClick(design.B_Save, Qt::LeftButton);
        EXPECT_EQ(folder.readFile(templateFileOf(kind)), file);
        EXPECT_FALSE(design.isModified());
        design.B_ExitClick();
        EXPECT_TRUE(sm.messages().empty());
    }
}

TEST(Designer, FieldFromTheListTypedTextAndPaperChangedWithTheKeys)
{
    test::TempFolder folder;
    const std::string file = shipped(kReceiptTemplate);
    folder.writeFile(kReceiptTemplate, file);
    test::ScriptedMessages sm;
    TF_Design design(folder.file(kReceiptTemplate), sampleReportData(ReportKind::Receipt), sm);
    design.show();
    QApplication::setActiveWindow(&design);

    // To the start of the thanks line with the arrow keys, then a line of its own.
    const QStringList lines = design.E_Template->toPlainText().split(u'\n');
    int thanks = 0;
    while (!lines[thanks].contains(QStringLiteral("谢谢惠顾")))
        ++thanks;
    design.E_Template->setFocus();
    QTest::keyClick(design.E_Template, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < thanks; ++i)
        QTest::keyClick(design.E_Template, Qt::Key_Down);
    type(design.E_Template, QStringLiteral("<p>会员："));
    // The customer's name from the field list, by mouse.
    QListWidgetItem* customer = nullptr;
    for (int i = 0; i < design.LB_Fields->count() && !customer; ++i)
        if (design.LB_Fields->item(i)->text() == QStringLiteral("{{客户名称}}"))
            customer = design.LB_Fields->item(i);
    ASSERT_NE(customer, nullptr);
    QTest::mouseClick(design.LB_Fields->viewport(), Qt::LeftButton, {},
                      design.LB_Fields->visualItemRect(customer).center());
    QTest::mouseClick(design.B_Insert, Qt::LeftButton);
    EXPECT_TRUE(design.E_Template->hasFocus());
    QTest::keyClicks(design.E_Template, QStringLiteral("</p>"));
    QTest::keyClick(design.E_Template, Qt::Key_Return);
    EXPECT_EQ(design.E_Template->toPlainText().split(u'\n').value(thanks), QStringLiteral("<p>会员：{{客户名称}}</p>"));

    // 58 mm paper.
    design.NE_Width->setFocus();
    design.NE_Width->selectAll();
    QTest::keyClicks(design.NE_Width, QStringLiteral("58"));
    QTest::keyClick(design.NE_Width, Qt::Key_Return);
    QTest::qWait(500); // the typing pause
    EXPECT_TRUE(design.L_Error->text().isEmpty()) << design.L_Error->text().toStdString();
    ASSERT_TRUE(design.B_Save->isEnabled());
    QTest::mouseClick(design.B_Save, Qt::LeftButton);
    EXPECT_FALSE(design.isModified());

    // Stored: the stored field name, the new width, every other header line as it was.
    const std::string saved = folder.readFile(kReceiptTemplate);
    EXPECT_NE(saved.find("<p>会员：{{frDBDSM.客户名称}}</p>\n<p align=\"center\""), std::string::npos) << saved;
    std::string expected = file;
    expected.replace(expected.find("PageWidth=800"), 13, "PageWidth=580");
    expected.insert(expected.find("<p align=\"center\" style=\"margin-top:4px;\">"),
                    "<p>会员：{{frDBDSM.客户名称}}</p>\n");
    EXPECT_EQ(saved, expected);
    ReportData data = sampleReportData(ReportKind::Receipt);
    data.master["客户名称"] = "王先生";
    const FilledReport printed = fillTemplate(loadTemplate(folder.file(kReceiptTemplate)), data);
    EXPECT_EQ(printed.page.width, 580);
    EXPECT_NE(printed.html.find("<p>会员：王先生</p>"), std::string::npos);

    // A field no receipt has: named by the line staff see, and nothing can be saved.
    type(design.E_Template, QStringLiteral("{{客户电话}}"));
    QTest::qWait(500);
    EXPECT_EQ(design.L_Error->text(),
              QStringLiteral("报表模板有误：POS销售.frf 第%1行：没有字段 客户电话").arg(thanks + 2));
    EXPECT_FALSE(design.B_Save->isEnabled());
    sm.answer(true);
    QTest::mouseClick(design.B_Exit, Qt::LeftButton);
    EXPECT_FALSE(design.isVisible());
    EXPECT_EQ(sm.last(), QStringLiteral("报表模板已修改，是否放弃修改？"));
    EXPECT_EQ(folder.readFile(kReceiptTemplate), expected);
}
