/*
 * Parses report template files into tokens, reads and saves them, and fills a parsed template with
 * ReportData to produce HTML and a page setup. parseHeader checks the magic line and the page
 * settings up to the first empty line; parseTemplate then splits the body into text, placeholder
 * and band tokens, throwing on any error with the file name and line. fillTemplate walks the
 * tokens once, escaping looked-up values or drawing them as bar code images, and repeats the
 * tokens between a band's begin and end for each detail row.
 */
#include "printing/reporttemplate.h"

#include "base/error.h"
#include "base/filewrite.h"
#include "base/number.h"
#include "printing/barcode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vanta::printing {
namespace {

constexpr std::string_view kMagic = "VantaReport 1";
constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
constexpr std::string_view kBandBegin = "<!--band:";
constexpr std::string_view kBandEnd = "<!--/band-->";
constexpr int kMinPage = 100;    // 1 cm
constexpr int kMaxPage = 50000;  // 5 m, a long receipt

// Every template error goes through here, so a message always names the file and a line counted
// from the file's first line.
[[noreturn]] void broken(const std::string& name, int line, const std::string& why)
{
    throw Error("报表模板有误：" + name + " 第" + std::to_string(line) + "行：" + why);
}

std::string trim(std::string s)
{
    const char* ws = " \t\r";
    s.erase(0, s.find_first_not_of(ws));
    s.erase(s.find_last_not_of(ws) + 1);
    return s;
}

// Header lines "Key=Value" up to the first empty line; returns the offset of the body.
std::size_t parseHeader(const std::string& text, const std::string& name, PageSetup& page, int& bodyLine)
{
    std::size_t pos = 0;
    int line = 0;
    bool sawMagic = false, sawWidth = false, sawHeight = false;
    // The loop runs while pos ≤ size so a last line without a newline is still read; pos is then
    // set to size + 1, which ends the loop and is brought back to size by the return.
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        std::string raw = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        ++line;
        pos = eol == std::string::npos ? text.size() + 1 : eol + 1;
        std::string l = trim(raw);
        // The first line, blanks trimmed, must be the magic line; the first empty line after it
        // ends the header, and lines starting with # are skipped.
        if (!sawMagic) {
            if (l != kMagic)
                broken(name, line, "缺少文件头“VantaReport 1”");
            sawMagic = true;
            continue;
        }
        if (l.empty())
            break;
        if (l[0] == '#')
            continue;
        auto eq = l.find('=');
        if (eq == std::string::npos)
            broken(name, line, "页面设置应写成“名称=数值”");
        std::string key = trim(l.substr(0, eq)), val = trim(l.substr(eq + 1));
        double v = 0;
        // The value must parse and be whole: 210.5 is rejected, 2100 passes.
        if (!number::parse(val, v) || v != std::floor(v))
            broken(name, line, "页面设置 " + key + " 的值不是整数");
        // A whole number beyond any page size is out of range, never an overflowing conversion.
        int iv = static_cast<int>(std::clamp(v, -1e6, 1e6));
        if (key == "PageWidth" || key == "PageHeight") {
            if (iv < kMinPage || iv > kMaxPage)
                broken(name, line, "页面设置 " + key + " 超出范围（100～50000）");
            (key == "PageWidth" ? page.width : page.height) = iv;
            (key == "PageWidth" ? sawWidth : sawHeight) = true;
        } else if (key == "Margin") {
            if (iv < 0 || iv > 1000)
                broken(name, line, "页面设置 Margin 超出范围（0～1000）");
            page.margin = iv;
        } else {
            broken(name, line, "未知的页面设置 " + key);
        }
    }
    if (!sawMagic)
        broken(name, 1, "缺少文件头“VantaReport 1”");
    if (!sawWidth || !sawHeight)
        broken(name, line, "缺少页面设置 PageWidth 或 PageHeight");
    // Margins on both sides must leave room: a width of 580 with a margin of 290 is rejected,
    // since 2 × 290 ≥ 580.
    if (2 * page.margin >= std::min(page.width, page.height))
        broken(name, line, "页边距太大");
    // The body starts on the line after the empty one; with no empty line the offset returned is
    // the text's end, and parseTemplate then reports an empty body.
    bodyLine = line + 1;
    return std::min(pos, text.size());
}

// The inner text is an optional 条码: prefix, a name and an optional |d with one digit from 0 to 6,
// so {{条码: frDBDSM.单据编号 |0}} becomes a header bar code field with 0 decimals.
TemplateToken placeholder(const std::string& inner, const std::string& name, int line, bool inBand)
{
    TemplateToken t;
    t.line = line;
    std::string spec = trim(inner);
    const std::string barcodeMark = "条码:";
    if (spec.rfind(barcodeMark, 0) == 0) {
        t.barcode = true;
        spec = trim(spec.substr(barcodeMark.size()));
    }
    if (auto bar = spec.find('|'); bar != std::string::npos) {
        std::string d = trim(spec.substr(bar + 1));
        if (d.size() != 1 || d[0] < '0' || d[0] > '6')
            broken(name, line, "小数位数应为 0～6：" + inner);
        t.decimals = d[0] - '0';
        spec = trim(spec.substr(0, bar));
    }
    if (spec.empty())
        broken(name, line, "空的占位符");
    if (spec == "Line") {
        if (!inBand)
            broken(name, line, "{{Line}} 只能用在明细区内");
        t.type = TemplateToken::Type::LineNumber;
        return t;
    }
    // A dot marks a field: the text before the first dot is the link and the rest, dots included,
    // the column.
    if (auto dot = spec.find('.'); dot != std::string::npos) {
        t.type = TemplateToken::Type::Field;
        t.link = spec.substr(0, dot);
        t.column = spec.substr(dot + 1);
        if (t.link != kMasterLink && t.link != kDetailLink)
            broken(name, line, "未知的数据集 " + t.link);
        if (t.link == kDetailLink && !inBand)
            broken(name, line, "明细字段只能用在明细区内：" + spec);
        if (t.column.empty())
            broken(name, line, "缺少字段名：" + spec);
        return t;
    }
    t.type = TemplateToken::Type::Variable;
    t.text = spec;
    return t;
}

void addText(std::vector<TemplateToken>& tokens, const std::string& text, int line)
{
    if (text.empty())
        return;
    TemplateToken t;
    t.text = text;
    t.line = line;
    tokens.push_back(std::move(t));
}

std::string formatValue(const std::string& value, int decimals)
{
    double v = 0;
    // A value is rounded only when decimals is nonnegative and the text parses as a number; other
    // texts print unchanged.
    if (decimals >= 0 && number::parse(value, v))
        return number::fixed(v, decimals);
    return value;
}

} // namespace

ReportTemplate parseTemplate(const std::string& source, const std::string& name)
{
    std::string text = source;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    ReportTemplate tpl;
    tpl.name = name;
    int bodyLine = 1;
    const std::size_t body = parseHeader(text, name, tpl.page, bodyLine);

    if (text.find_first_not_of(" \t\r\n", body) == std::string::npos)
        broken(name, bodyLine, "报表内容为空");
    bool inBand = false;
    int bandLine = 0;
    std::size_t pos = body, textStart = body, counted = body;
    int line = bodyLine;
    // The scan moves one byte at a time until it meets {{, a band start or a band end; the text
    // between markers becomes one Text token.
    while (pos < text.size()) {
        const bool atOpen = text.compare(pos, kOpen.size(), kOpen) == 0;
        const bool atBand = text.compare(pos, kBandBegin.size(), kBandBegin) == 0;
        const bool atBandEnd = text.compare(pos, kBandEnd.size(), kBandEnd) == 0;
        if (!atOpen && !atBand && !atBandEnd) {
            ++pos;
            continue;
        }
        // Newlines are counted only over the span since the last marker, so line numbering takes
        // one pass over the text in all.
        line += static_cast<int>(std::count(text.begin() + static_cast<long>(counted), text.begin() + static_cast<long>(pos), '\n'));
        counted = pos;
        addText(tpl.tokens, text.substr(textStart, pos - textStart), line);
        if (atOpen) {
            auto close = text.find(kClose, pos + kOpen.size());
            auto nl = text.find('\n', pos);
            // A placeholder must close on its own line; a }} found only after a newline counts as
            // unclosed.
            if (close == std::string::npos || (nl != std::string::npos && nl < close))
                broken(name, line, "占位符没有结束（缺少“}}”）");
            tpl.tokens.push_back(placeholder(text.substr(pos + kOpen.size(), close - pos - kOpen.size()), name, line, inBand));
            pos = close + kClose.size();
        } else if (atBand) {
            auto close = text.find("-->", pos);
            if (close == std::string::npos)
                broken(name, line, "明细区标记没有结束");
            std::string link = trim(text.substr(pos + kBandBegin.size(), close - pos - kBandBegin.size()));
            if (inBand)
                broken(name, line, "明细区不能嵌套");
            // Only the line link may open a band, and bands cannot nest, so every BandBegin is
            // followed by exactly one BandEnd before any other BandBegin.
            if (link != kDetailLink)
                broken(name, line, "明细区只能绑定 frDBDSD：" + link);
            TemplateToken t;
            t.type = TemplateToken::Type::BandBegin;
            t.link = link;
            t.line = line;
            tpl.tokens.push_back(t);
            inBand = true;
            bandLine = line;
            pos = close + 3;
        } else {
            if (!inBand)
                broken(name, line, "明细区结束标记前没有开始标记");
            TemplateToken t;
            t.type = TemplateToken::Type::BandEnd;
            t.line = line;
            tpl.tokens.push_back(t);
            inBand = false;
            pos += kBandEnd.size();
        }
        textStart = pos;
    }
    if (inBand)
        broken(name, bandLine, "明细区没有结束标记“<!--/band-->”");
    addText(tpl.tokens, text.substr(std::min(textStart, text.size())), 0);
    return tpl;
}

std::string readTemplateText(const std::string& path)
{
    struct stat st {};
    // Anything that is not a regular file, a directory for one, is reported as not found.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Error("找不到报表模板文件：" + path);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    // Reading to the end sets eof; only a failure without eof counts as a read error.
    if (!in.good() && !in.eof())
        throw Error("无法读取报表模板文件：" + path);
    return out.str();
}

ReportTemplate loadTemplate(const std::string& path)
{
    // The name is the part after the last slash; with no slash, npos + 1 wraps to 0 and the whole
    // path is the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    return parseTemplate(readTemplateText(path), name);
}

void saveTemplateText(const std::string& path, const std::string& text)
{
    replaceFile(path, text, "无法保存报表模板文件：" + path);
}

std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (char c = text[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\r':
            // A \r\n pair gives one <br>, as does a lone \r or \n.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "<br>";
            break;
        case '\n': out += "<br>"; break;
        case ' ':
            // HTML would fold a run of blanks into one; the texts print as they stand.
            out += i > 0 && text[i - 1] == ' ' ? "&nbsp;" : " ";
            break;
        default: out += c;
        }
    }
    return out;
}

std::string barcodeHtml(const std::string& text)
{
    if (text.empty())
        return {};
    const std::string printed = barcodeText(text);
    std::vector<int> widths;
    try {
        widths = code128Widths(printed);
    } catch (const Error&) {
        // Text the bar code cannot encode is shown as escaped text instead of failing the print.
        return escapeHtml(text);
    }
    // The image width is in modules: the quiet zone on both sides plus every bar and space width.
    int modules = 2 * kBarcodeQuietModules;
    for (int w : widths)
        modules += w;
    static const char hex[] = "0123456789ABCDEF";
    std::string source = std::string(kBarcodeScheme) + ":";
    // Letters, digits, -, _ and . are kept; any other byte becomes %XX in upper-case hex, so a
    // blank becomes %20.
    for (unsigned char c : printed) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            source += static_cast<char>(c);
        } else {
            source += '%';
            source += hex[c >> 4];
            source += hex[c & 15];
        }
    }
    return "<img src=\"" + source + "\" width=\"" + std::to_string(modules) + "\" height=\"" +
           std::to_string(kBarcodeHeight) + "\">";
}

FilledReport fillTemplate(const ReportTemplate& tpl, const ReportData& data)
{
    FilledReport out;
    out.page = tpl.page;
    if (data.firstPageHeight > 0)
        out.page.height = data.firstPageHeight;

    // A variable missing from the data is an error; a field missing from its row is an error only
    // when the column is not in the kind's list, and otherwise prints empty.
    auto lookup = [&](const TemplateToken& t, const ReportRow* row) -> std::string {
        if (t.type == TemplateToken::Type::Variable) {
            auto it = data.variables.find(t.text);
            if (it == data.variables.end())
                broken(tpl.name, t.line, "没有变量 " + t.text);
            return formatValue(it->second, t.decimals);
        }
        // row is dereferenced only for line fields, which the parser allows only inside a band,
        // where a row is always passed.
        const ReportRow& source = t.link == kMasterLink ? data.master : *row;
        const auto& known = t.link == kMasterLink ? masterColumnsOf(data.kind) : detailColumnsOf(data.kind);
        auto it = source.find(t.column);
        if (it == source.end()) {
            if (std::find(known.begin(), known.end(), t.column) == known.end())
                broken(tpl.name, t.line, "没有字段 " + t.link + "." + t.column);
            return {};
        }
        return formatValue(it->second, t.decimals);
    };
    auto emit = [&](const TemplateToken& t, const ReportRow* row, int lineNo) {
        switch (t.type) {
        case TemplateToken::Type::Text: out.html += t.text; break;
        case TemplateToken::Type::LineNumber: out.html += std::to_string(lineNo); break;
        default:
            if (!t.barcode) {
                out.html += escapeHtml(lookup(t, row));
            } else {
                // Each bar code printed adds kBarcodeHeightTenthsMm to a receipt's first page, so
                // one inside the band adds it once per line.
                out.html += barcodeHtml(lookup(t, row));
                // A receipt's first page grows by the bar code, so nothing below it is cut off.
                if (data.firstPageHeight > 0)
                    out.page.height += kBarcodeHeightTenthsMm;
            }
            break;
        }
    };

    const auto& tokens = tpl.tokens;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].type != TemplateToken::Type::BandBegin) {
            emit(tokens[i], nullptr, 0);
            continue;
        }
        std::size_t end = i + 1;
        // The parser guarantees a BandEnd after every BandBegin, so this search stays inside the
        // token list.
        while (tokens[end].type != TemplateToken::Type::BandEnd)
            ++end;
        // Names are checked even when there are no lines, so a typo never passes unnoticed.
        static const ReportRow noLine;
        for (std::size_t k = i + 1; k < end; ++k)
            if (tokens[k].type == TemplateToken::Type::Field || tokens[k].type == TemplateToken::Type::Variable)
                lookup(tokens[k], &noLine);
        int lineNo = 0;
        for (const ReportRow& row : data.detail) {
            ++lineNo;
            for (std::size_t k = i + 1; k < end; ++k)
                emit(tokens[k], &row, lineNo);
        }
        // i is set to the BandEnd token so the loop's ++i moves past it without emitting it.
        i = end;
    }
    return out;
}

} // namespace vanta::printing
