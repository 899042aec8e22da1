// The designer's text: placeholders under the names staff know and back to the stored form
// exactly, the page settings written into the header without touching the rest, and template
// messages counted in the lines the designer shows.
#include "printing/designtext.h"

#include "base/error.h"
#include "printing/reporttemplate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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

} // namespace

TEST(DesignText, ShippedTemplatesShowNoStoredNamesAndComeBackUnchanged)
{
    for (ReportKind kind : {ReportKind::Goods, ReportKind::Money, ReportKind::Receipt, ReportKind::Shift}) {
        const std::string file = shipped(templateFileOf(kind));
        ASSERT_FALSE(file.empty()) << templateFileOf(kind);
        const DesignParts parts = splitTemplateText(file);
        const std::string shown = shownBody(parts.body, kind);
        // Words outside the markup are Chinese: no stored link names, no English comment.
        const std::string words = std::regex_replace(shown, std::regex("<[^>]*>|&[a-z]+;|POS"), "");
        EXPECT_FALSE(std::regex_search(words, std::regex("[A-Za-z]"))) << templateFileOf(kind) << "\n" << words;
        EXPECT_NE(shown.find("{{明细开始}}"), std::string::npos);
        EXPECT_EQ(storedBody(shown, kind), parts.body) << templateFileOf(kind);
        EXPECT_EQ(joinTemplateText(parts, parts.page, storedBody(shown, kind)), file);
        // Comments in Chinese (POS is the till's own name).
        const std::string comments = std::regex_replace(parts.header, std::regex("POS|(^|\n)[^#][^\n]*"), "");
        EXPECT_FALSE(std::regex_search(comments, std::regex("[A-Za-z]"))) << comments;
    }
}

TEST(DesignText, EachFieldShownByTheNameThatSaysWhichItIs)
{
    struct Case {
        const char* stored;
        const char* shown;
    };
    // Money documents: 金额 is a header column and a line column.
    const Case cases[] = {
        {"{{frDBDSM.金额|2}}", "{{金额|2}}"},
        {"<!--band:frDBDSD-->{{frDBDSD.金额|2}}<!--/band-->", "{{明细开始}}{{金额|2}}{{明细结束}}"},
        {"<!--band:frDBDSD-->{{frDBDSM.金额}}{{Line}}<!--/band-->", "{{明细开始}}{{表头.金额}}{{行号}}{{明细结束}}"},
        {"<!--band:frDBDSD-->{{frDBDSM.客户名称}}<!--/band-->", "{{明细开始}}{{客户名称}}{{明细结束}}"},
        {"{{ frDBDSM.客户名称 | 2 }}", "{{ 客户名称 | 2 }}"},
        {"{{条码:frDBDSM.单据编号}}{{ 条码: frDBDSM.金额 }}", "{{条码:单据编号}}{{ 条码: 金额 }}"},
        {"{{标题}}{{大写金额}}", "{{标题}}{{大写金额}}"},
        // Names the stored form cannot have plain: a variable named like a column, a line column
        // outside the band, a reserved word, an unknown data link.
        {"{{客户名称}}{{行号}}{{明细开始}}", "{{变量.客户名称}}{{变量.行号}}{{变量.明细开始}}"},
        {"{{frDBDSD.备注}}", "{{明细.备注}}"},
        {"{{frDBDSM.电话}}{{abc.def}}", "{{表头.电话}}{{abc.def}}"},
        {"<!-- band: frDBDSD -->x<!--/band-->", "<!-- band: frDBDSD -->x{{明细结束}}"},
        {"{{标题\n}}", "{{标题\n}}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownBody(c.stored, ReportKind::Money), c.shown) << c.stored;
        EXPECT_EQ(storedBody(c.shown, ReportKind::Money), c.stored) << c.shown;
    }
    // Typed by staff: the stored form passes as it is; a qualified name is taken at its word.
    EXPECT_EQ(storedBody("{{frDBDSM.金额}}{{明细.金额}}{{变量.标题}}", ReportKind::Money),
              "{{frDBDSM.金额}}{{frDBDSD.金额}}{{标题}}");
}

TEST(DesignText, PageSettingsRewriteOnlyTheirOwnLines)
{
    const std::string file = "VantaReport 1\r\n# 小票\r\nPageWidth = 800\r\nPageHeight=720\r\n\r\n<p>x</p>";
    DesignParts parts = splitTemplateText(file);
    EXPECT_EQ(parts.page.width, 800);
    EXPECT_EQ(parts.page.height, 720);
    EXPECT_EQ(parts.page.margin, 100);
    EXPECT_EQ(parts.headerLines, 5);
    EXPECT_EQ(parts.body, "<p>x</p>");
    EXPECT_EQ(joinTemplateText(parts, {800, 720, 100}, parts.body), file);
    EXPECT_EQ(joinTemplateText(parts, {580, 720, 30}, "<p>y</p>"),
              "VantaReport 1\r\n# 小票\r\nPageWidth=580\r\nPageHeight=720\r\nMargin=30\r\n\r\n<p>y</p>");
    const std::string saved = joinTemplateText(parts, {580, 720, 30}, "<p>y</p>");
    EXPECT_EQ(parseTemplate(saved, "x.frf").page.margin, 30);

    // A file without a header gets one; a header without its empty line gets it.
    parts = splitTemplateText("<p>x</p>");
    EXPECT_TRUE(parts.header.empty());
    EXPECT_EQ(joinTemplateText(parts, {800, 720, 30}, parts.body),
              "VantaReport 1\nPageWidth=800\nPageHeight=720\nMargin=30\n\n<p>x</p>");
    parts = splitTemplateText("VantaReport 1\nPageWidth=800");
    EXPECT_EQ(joinTemplateText(parts, {800, 720, 100}, "b"), "VantaReport 1\nPageWidth=800\nPageHeight=720\n\nb");
}

TEST(DesignText, MessagesCountTheShownLinesAndNameTheShownFields)
{
    const std::string file = "VantaReport 1\n# 说明\nPageWidth=800\nPageHeight=720\n\n<p>\n{{frDBDSM.电话}}</p>";
    std::string message;
    try {
        fillTemplate(parseTemplate(file, "POS销售.frf"), sampleReportData(ReportKind::Receipt));
    } catch (const Error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "报表模板有误：POS销售.frf 第7行：没有字段 frDBDSM.电话");
    EXPECT_EQ(shownMessage(message, splitTemplateText(file).headerLines),
              "报表模板有误：POS销售.frf 第2行：没有字段 表头.电话");
    EXPECT_EQ(shownMessage("报表模板有误：a.frf 第9行：没有变量 客户电话", 5),
              "报表模板有误：a.frf 第4行：没有字段 客户电话");
    EXPECT_EQ(shownMessage("报表模板有误：a.frf 第3行：明细区没有结束标记“<!--/band-->”", 5),
              "报表模板有误：a.frf 第3行：明细区没有结束标记“{{明细结束}}”");
    EXPECT_EQ(shownMessage("报表模板有误：a.frf 第6行：{{Line}} 只能用在明细区内", 5),
              "报表模板有误：a.frf 第1行：{{行号}} 只能用在明细区内");
}
