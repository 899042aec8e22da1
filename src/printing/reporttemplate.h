#pragma once
// Report templates (*.frf): a small header with the page size, then an HTML body with
// placeholders for fields and variables and a detail band repeated once per line.
// docs/reports.md describes the format.
#include "printing/reportdata.h"

#include <string>
#include <vector>

namespace vanta::printing {

// Page size and margin in tenths of a millimetre.
struct PageSetup {
    int width = 2100;
    int height = 2970;
    int margin = 100;
};

struct TemplateToken {
    enum class Type { Text, Field, Variable, LineNumber, BandBegin, BandEnd };
    Type type = Type::Text;
    std::string text; // literal HTML, or the variable name
    std::string link; // data link of a field
    std::string column;
    int decimals = -1;    // fixed decimals for numbers, -1 as stored
    bool barcode = false; // {{条码:…}}: the value printed as a Code 128 bar code
    int line = 0;         // line of the file, for messages
};

struct ReportTemplate {
    std::string name; // file name, for messages
    PageSetup page;
    std::vector<TemplateToken> tokens;
};

// A filled report: HTML ready for layout and the page size it prints on.
struct FilledReport {
    PageSetup page;
    std::string html;
};

// Parses template text. Throws vanta::Error ("报表模板有误：…") on a broken template.
ReportTemplate parseTemplate(const std::string& text, const std::string& name);
// Reads and parses a template file. Throws vanta::Error when it is missing, unreadable or broken.
ReportTemplate loadTemplate(const std::string& path);
// Reads a template file's text. Throws vanta::Error when it is missing or unreadable.
std::string readTemplateText(const std::string& path);
// Writes a template file's text through a temporary copy. Throws vanta::Error on failure.
void saveTemplateText(const std::string& path, const std::string& text);

// Puts the data into the template: every value HTML-escaped, the band repeated per line, and
// the first page height of the data (when set) applied. Throws vanta::Error when the template
// names a field or variable that the data lacks.
FilledReport fillTemplate(const ReportTemplate& tpl, const ReportData& data);

// The image a bar code placeholder puts into the HTML: its source names the text
// ("code128:" + the text, percent-encoded), its width is one layout pixel per module with quiet
// zones. Text a bar code cannot carry is put in as plain text.
std::string barcodeHtml(const std::string& text);
inline constexpr const char* kBarcodeScheme = "code128";
inline constexpr int kBarcodeQuietModules = 10;
inline constexpr int kBarcodeHeight = 36;          // layout pixels (96 per inch)
inline constexpr int kBarcodeHeightTenthsMm = 100; // what it takes on the page, with its line

// &, <, >, " and ' as entities; line breaks as <br>; blanks after a blank as &nbsp;.
std::string escapeHtml(const std::string& text);

} // namespace vanta::printing
