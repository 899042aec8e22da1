#pragma once
// A template as staff edit it in the designer: the page settings apart from the text, and the
// placeholders under the names staff know ({{客户名称}}, {{明细开始}} … {{明细结束}}, {{行号}}).
// Converting the shown text back gives the stored text exactly, so a template opened and saved
// unchanged is the same file, and printing reads what it always read.
#include "printing/reportdata.h"
#include "printing/reporttemplate.h"

#include <string>

namespace vanta::printing {

// Names of the shown text.
inline constexpr const char* kShownMaster = "表头";        // a header field named in full: {{表头.金额}}
inline constexpr const char* kShownDetail = "明细";        // a line field named in full: {{明细.金额}}
inline constexpr const char* kShownVariable = "变量";      // a variable whose name a field also has
inline constexpr const char* kShownLine = "行号";          // {{Line}}
inline constexpr const char* kShownBandBegin = "明细开始"; // <!--band:frDBDSD-->
inline constexpr const char* kShownBandEnd = "明细结束";   // <!--/band-->

// A template file split for the designer.
struct DesignParts {
    std::string header;  // the file's header up to and with its empty line; empty when the file has none
    PageSetup page;      // the header's page settings (defaults for what it lacks)
    std::string body;    // the stored body
    int headerLines = 0; // lines before the body, for messages
};

DesignParts splitTemplateText(const std::string& text);
// The file text of a header with the given page settings and a stored body. Settings that did
// not change keep their lines as they stand; a missing header is written new.
std::string joinTemplateText(const DesignParts& parts, const PageSetup& page, const std::string& body);

// The stored body as staff see it, and back ({{条码:…}} keeps its mark in front of the name). A field is shown by its column name alone where
// that name says which it is: inside the line band a line column, else a header column, else a
// variable; otherwise with 表头., 明细. or 变量. in front.
std::string shownBody(const std::string& stored, ReportKind kind);
std::string storedBody(const std::string& shown, ReportKind kind);

// A template message about the whole file, as staff read it beside the shown text: the line
// counted from the text's first line and the placeholders under their shown names.
std::string shownMessage(const std::string& message, int headerLines);

} // namespace vanta::printing
