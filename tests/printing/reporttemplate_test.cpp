// Report templates: filling fields, variables and the line band, escaping, and clear errors for
// broken templates; the shipped templates fill with every kind's data.
#include "base/error.h"
#include "printing/reporttemplate.h"

#include <gtest/gtest.h>

using namespace vanta;
using namespace vanta::printing;

namespace {

const std::string kHeader = "VantaReport 1\nPageWidth=800\nPageHeight=720\nMargin=30\n\n";

// Names hold markup, an ampersand and both kinds of quote, and one amount is the non-number "x",
// to test escaping and decimal formatting.
ReportData receiptData()
{
    ReportData d;
    d.kind = ReportKind::Receipt;
    d.master = {{"单据编号", "SO-261215-本地-001"}, {"实收金额", "97"}};
    d.detail = {{{"商品名称", "A<b>"}, {"金额", "10.5"}}, {{"商品名称", "Tom & \"Jerry's\""}, {"金额", "x"}}};
    d.variables = {{"标题", "总店"}, {"大写金额", "玖拾柒元整"}, {"收现", "100"}, {"找零", "3"}};
    return d;
}

// Returns the message of the Error that parsing or filling throws, or "(no error)" if neither
// throws.
std::string errorOf(const std::string& body)
{
    try {
        fillTemplate(parseTemplate(kHeader + body, "POS销售.frf"), receiptData());
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(ReportTemplate, FillsFieldsVariablesAndOneBandRowPerLine)
{
    auto tpl = parseTemplate(kHeader + "<h1>{{标题}}</h1>{{ frDBDSM.单据编号 }} {{frDBDSM.实收金额|2}}\n"
                                       "<table><!--band:frDBDSD--><tr><td>{{Line}}</td><td>{{frDBDSD.商品名称}}</td>"
                                       "<td>{{frDBDSD.金额|2}}</td><td>{{frDBDSD.单位}}</td></tr><!--/band--></table>"
                                       "{{收现|2}}/{{找零}}",
                             "POS销售.frf");
    EXPECT_EQ(tpl.page.width, 800);
    EXPECT_EQ(tpl.page.height, 720);
    EXPECT_EQ(tpl.page.margin, 30);
    // {{Line}} numbers the band rows from 1; |2 gives two decimals (97 becomes 97.00, 10.5 becomes
    // 10.50) while "x" prints as it is; the 单位 column, absent from the rows, prints empty; blanks
    // inside the braces are ignored and the band markers leave no trace.
    FilledReport r = fillTemplate(tpl, receiptData());
    EXPECT_EQ(r.html, "<h1>总店</h1>SO-261215-本地-001 97.00\n<table>"
                      "<tr><td>1</td><td>A&lt;b&gt;</td><td>10.50</td><td></td></tr>"
                      "<tr><td>2</td><td>Tom &amp; &quot;Jerry&#39;s&quot;</td><td>x</td><td></td></tr>"
                      "</table>100.00/3");
}

TEST(ReportTemplate, FirstPageHeightOfTheDataWins)
{
    auto tpl = parseTemplate(kHeader + "x", "POS销售.frf");
    ReportData d = receiptData();
    // A firstPageHeight of zero keeps the template's 720; any other value replaces it.
    EXPECT_EQ(fillTemplate(tpl, d).page.height, 720);
    d.firstPageHeight = 864;
    EXPECT_EQ(fillTemplate(tpl, d).page.height, 864);
}

TEST(ReportTemplate, EscapesLineBreaksAndMarkup)
{
    // Both \r\n and a bare \n become <br>, and < and > are escaped.
    EXPECT_EQ(escapeHtml("a\r\nb\nc<script>"), "a<br>b<br>c&lt;script&gt;");
    // Of two blanks, the first stays a plain space and the second becomes &nbsp;, so HTML cannot
    // collapse them into one.
    EXPECT_EQ(escapeHtml("总店  销售单 x"), "总店 &nbsp;销售单 x"); // two blanks stay two
}

TEST(ReportTemplate, BrokenTemplatesNameFileLineAndFault)
{
    struct Case { std::string text; const char* message; };
    // Lines are counted from 1 over the whole file, header included; faults found only once the
    // header ends, such as a missing PageHeight or a margin that is too large, are reported at the
    // empty line that closes the header.
    const Case cases[] = {
        {"", "报表模板有误：POS销售.frf 第1行：缺少文件头“VantaReport 1”"},
        {"<html>{{标题}}</html>", "报表模板有误：POS销售.frf 第1行：缺少文件头“VantaReport 1”"},
        {"VantaReport 1\nPageWidth=800\n\nx", "报表模板有误：POS销售.frf 第3行：缺少页面设置 PageWidth 或 PageHeight"},
        {"VantaReport 1\nPageWidth=80o\nPageHeight=720\n\nx", "报表模板有误：POS销售.frf 第2行：页面设置 PageWidth 的值不是整数"},
        {"VantaReport 1\nPageWidth=800\nPageHeight=720\nColour=3\n\nx", "报表模板有误：POS销售.frf 第4行：未知的页面设置 Colour"},
        {"VantaReport 1\nPageWidth=800\nPageHeight=720\nMargin=400\n\nx", "报表模板有误：POS销售.frf 第5行：页边距太大"},
        {"VantaReport 1\nPageWidth=800\nPageHeight=720\n\n  \n", "报表模板有误：POS销售.frf 第5行：报表内容为空"},
        {kHeader + "a\n{{标题", "报表模板有误：POS销售.frf 第7行：占位符没有结束（缺少“}}”）"},
        {kHeader + "{{frDBDSX.商品名称}}", "报表模板有误：POS销售.frf 第6行：未知的数据集 frDBDSX"},
        {kHeader + "{{frDBDSD.商品名称}}", "报表模板有误：POS销售.frf 第6行：明细字段只能用在明细区内：frDBDSD.商品名称"},
        {kHeader + "\n<!--band:frDBDSD-->{{Line}}", "报表模板有误：POS销售.frf 第7行：明细区没有结束标记“<!--/band-->”"},
        {kHeader + "<!--/band-->", "报表模板有误：POS销售.frf 第6行：明细区结束标记前没有开始标记"},
        {kHeader + "<!--band:frDBDSD--><!--band:frDBDSD--><!--/band-->", "报表模板有误：POS销售.frf 第6行：明细区不能嵌套"},
        {kHeader + "{{frDBDSM.单据编号|9}}", "报表模板有误：POS销售.frf 第6行：小数位数应为 0～6：frDBDSM.单据编号|9"},
    };
    // Only parsing runs here; each case must fail before any data is filled in.
    for (const auto& c : cases) {
        std::string got;
        try {
            parseTemplate(c.text, "POS销售.frf");
            got = "(no error)";
        } catch (const Error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.message) << c.text;
    }
}

TEST(ReportTemplate, PageSettingsPastTheIntegerRangeAreOutOfRange)
{
    // Whole numbers too large for an int once went through an overflowing conversion.
    struct Case { const char* header; const char* message; };
    // 4294967396 is 2^32 + 100, which would wrap to an in-range 100 in a 32-bit conversion; 1e20
    // and -1e300 count as whole numbers and are reported as out of range, while 800.5 is reported
    // as not an integer.
    const Case cases[] = {
        {"VantaReport 1\nPageWidth=1e20\nPageHeight=2970\n\n<p>x</p>",
         "报表模板有误：POS销售.frf 第2行：页面设置 PageWidth 超出范围（100～50000）"},
        {"VantaReport 1\nPageWidth=800\nPageHeight=4294967396\n\n<p>x</p>",
         "报表模板有误：POS销售.frf 第3行：页面设置 PageHeight 超出范围（100～50000）"},
        {"VantaReport 1\nPageWidth=800\nPageHeight=720\nMargin=-1e300\n\n<p>x</p>",
         "报表模板有误：POS销售.frf 第4行：页面设置 Margin 超出范围（0～1000）"},
        {"VantaReport 1\nPageWidth=800.5\nPageHeight=720\n\n<p>x</p>",
         "报表模板有误：POS销售.frf 第2行：页面设置 PageWidth 的值不是整数"},
    };
    for (const auto& c : cases) {
        std::string got = "(no error)";
        try {
            parseTemplate(c.header, "POS销售.frf");
        } catch (const Error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.message) << c.header;
    }
}

TEST(ReportTemplate, UnknownNamesFailEvenWithoutLines)
{
    EXPECT_EQ(errorOf("\n{{frDBDSM.客户电话}}"), "报表模板有误：POS销售.frf 第7行：没有字段 frDBDSM.客户电话");
    EXPECT_EQ(errorOf("{{合计}}"), "报表模板有误：POS销售.frf 第6行：没有变量 合计");
    // A column of the kind that the data happens to lack prints empty; a typo in the band is
    // reported although the receipt has no lines.
    EXPECT_EQ(errorOf("{{frDBDSM.应付}}"), "(no error)");
    ReportData noLines = receiptData();
    noLines.detail.clear();
    auto tpl = parseTemplate(kHeader + "<!--band:frDBDSD-->{{frDBDSD.商品}}<!--/band-->", "POS销售.frf");
    // Band fields are checked even when the band repeats zero times.
    EXPECT_THROW(fillTemplate(tpl, noLines), Error);
}

TEST(ReportTemplate, ShippedTemplatesFillWithTheirKindsData)
{
    for (ReportKind kind : {ReportKind::Goods, ReportKind::Money, ReportKind::Receipt}) {
        const std::string path = std::string(VANTA_SOURCE_DIR) + "/data/" + templateFileOf(kind);
        FilledReport r;
        // Each shipped template must fill with its kind's sample data without an error, and its
        // output must contain the text 大写金额 and every line column name of its kind.
        ASSERT_NO_THROW(r = fillTemplate(loadTemplate(path), sampleReportData(kind))) << path;
        EXPECT_NE(r.html.find("大写金额"), std::string::npos) << path;
        for (const auto& c : detailColumnsOf(kind))
            EXPECT_NE(r.html.find(c), std::string::npos) << path << " lacks line column " << c;
    }
}

TEST(ReportTemplate, MissingFileIsNamed)
{
    try {
        loadTemplate("/nonexistent/业务单.frf");
        FAIL();
    } catch (const Error& e) {
        // The message names the path exactly as it was given.
        EXPECT_STREQ(e.what(), "找不到报表模板文件：/nonexistent/业务单.frf");
    }
}
