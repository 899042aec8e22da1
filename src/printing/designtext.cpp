/*
 * Converts report template text between the stored form the template reader uses and the shown
 * form an editor displays. splitTemplateText separates an optional header, recognised by its magic
 * first line, from the body and reads page settings from it; joinTemplateText writes changed
 * settings back while keeping the header's other lines. shownBody and storedBody run the body
 * through walk, which tracks whether the scan is inside a band, and rename placeholders and band
 * markers in opposite directions so that one undoes the other. shownMessage maps a reader
 * message's line number and names into the shown text's terms.
 */
#include "printing/designtext.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vanta::printing {
namespace {

constexpr std::string_view kMagic = "VantaReport 1";
constexpr std::string_view kBandMarker = "<!--band:";
constexpr std::string_view kStoredBandBegin = "<!--band:frDBDSD-->";
constexpr std::string_view kStoredBandEnd = "<!--/band-->";

// An all-blank string becomes empty: the first erase removes everything and the second then erases
// nothing.
std::string trim(std::string s)
{
    const char* ws = " \t\r\n";
    s.erase(0, s.find_first_not_of(ws));
    s.erase(s.find_last_not_of(ws) + 1);
    return s;
}

bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The name of a placeholder's inside and what stands around it: "  frDBDSM.金额 |2 " gives
// "  ", "frDBDSM.金额" and " |2 ".
struct Inner {
    std::string lead, name, rest;
};

Inner splitInner(const std::string& inner)
{
    Inner in;
    // lead holds leading blanks plus any bar code prefix, name ends before the first '|' with
    // trailing blanks trimmed, and rest keeps those blanks and the format part; with no '|' rest
    // is only the trailing blanks.
    std::size_t start = std::min(inner.find_first_not_of(" \t"), inner.size());
    // "条码:" in front prints the value as a bar code; the name follows it.
    if (inner.compare(start, std::string_view("条码:").size(), "条码:") == 0)
        start = std::min(inner.find_first_not_of(" \t", start + std::string_view("条码:").size()), inner.size());
    const std::size_t bar = std::min(inner.find('|', start), inner.size());
    std::size_t end = bar;
    while (end > start && (inner[end - 1] == ' ' || inner[end - 1] == '\t'))
        --end;
    in.lead = inner.substr(0, start);
    in.name = inner.substr(start, end - start);
    in.rest = inner.substr(end);
    return in;
}

// Walks a body the way the template reader does: band markers, then placeholders on one line;
// `convert` gives a placeholder's new name (the band state is the reader's at that point), and
// `marker` a band marker's new text.
template <typename Convert, typename Marker>
std::string walk(const std::string& text, Convert convert, Marker marker)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool inBand = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A band marker runs through its "-->", or to the end of the text if unclosed, and sets
        // inBand; the stored end marker clears it.
        if (text.compare(pos, kBandMarker.size(), kBandMarker) == 0) {
            const std::size_t close = text.find("-->", pos);
            const std::size_t end = close == std::string::npos ? text.size() : close + 3;
            out += marker(text.substr(pos, end - pos), true);
            inBand = true;
            pos = end;
        } else if (text.compare(pos, kStoredBandEnd.size(), kStoredBandEnd) == 0) {
            out += marker(std::string(kStoredBandEnd), false);
            inBand = false;
            pos += kStoredBandEnd.size();
        } else if (text.compare(pos, 2, "{{") == 0) {
            const std::size_t close = text.find("}}", pos + 2);
            const std::size_t nl = text.find('\n', pos);
            // A "{{" whose "}}" is missing or lies beyond the next newline is copied literally and
            // the scan resumes just after it, so placeholders never span lines.
            if (close == std::string::npos || (nl != std::string::npos && nl < close)) {
                out += "{{";
                pos += 2;
                continue;
            }
            Inner in = splitInner(text.substr(pos + 2, close - pos - 2));
            bool bandBegins = false, bandEnds = false;
            in.name = convert(in.name, in.rest, inBand, bandBegins, bandEnds);
            // When convert reports a band boundary, its return value replaces the whole
            // placeholder, braces included, and sets the band state.
            if (bandBegins || bandEnds) {
                out += in.name; // a marker in full
                inBand = bandBegins;
            } else {
                out += "{{" + in.lead + in.name + in.rest + "}}";
            }
            pos = close + 2;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

} // namespace

DesignParts splitTemplateText(const std::string& text)
{
    DesignParts parts;
    // A leading UTF-8 byte order mark is skipped before the first line is compared with kMagic.
    std::size_t pos = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    std::size_t eol = text.find('\n', pos);
    // Without the magic line the whole text is body and the page settings are left as constructed.
    if (trim(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos)) != kMagic) {
        parts.body = text;
        return parts;
    }
    int lines = 1;
    pos = eol == std::string::npos ? text.size() : eol + 1;
    while (pos < text.size()) {
        eol = text.find('\n', pos);
        const std::size_t next = eol == std::string::npos ? text.size() : eol + 1;
        const std::string line = trim(text.substr(pos, next - pos));
        ++lines;
        pos = next;
        // The first blank line ends the header and belongs to it; lines starting with '#' or
        // lacking '=' are skipped, and unknown keys are ignored.
        if (line.empty())
            break;
        const auto eq = line.find('=');
        if (line[0] == '#' || eq == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        const int v = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
        if (key == "PageWidth")
            parts.page.width = v;
        else if (key == "PageHeight")
            parts.page.height = v;
        else if (key == "Margin")
            parts.page.margin = v;
    }
    parts.header = text.substr(0, pos);
    parts.body = text.substr(pos);
    parts.headerLines = lines;
    return parts;
}

std::string joinTemplateText(const DesignParts& parts, const PageSetup& page, const std::string& body)
{
    // The header's own line ending is reused for every line written.
    const std::string nl = parts.header.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    auto setting = [&](const char* key, int value) { return std::string(key) + "=" + std::to_string(value) + nl; };
    // With no header a fresh one is written, always including Margin.
    if (parts.header.empty())
        return std::string(kMagic) + nl + setting("PageWidth", page.width) + setting("PageHeight", page.height) +
               setting("Margin", page.margin) + nl + body;

    std::string header;
    bool sawWidth = false, sawHeight = false, sawMargin = false, closed = false;
    // The settings the header lacked go before its empty line.
    auto missing = [&] {
        if (!sawWidth)
            header += setting("PageWidth", page.width);
        if (!sawHeight)
            header += setting("PageHeight", page.height);
        // Margin is only added when it differs from a default-constructed PageSetup's margin;
        // width and height are always added when absent.
        if (!sawMargin && page.margin != PageSetup{}.margin)
            header += setting("Margin", page.margin);
    };
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < parts.header.size()) {
        std::size_t eol = parts.header.find('\n', pos);
        const std::size_t next = eol == std::string::npos ? parts.header.size() : eol + 1;
        std::string line = parts.header.substr(pos, next - pos);
        pos = next;
        const std::string bare = trim(line);
        // The first blank line after the magic line closes the header; the missing settings go
        // before it.
        if (++lineNo > 1 && bare.empty()) {
            missing();
            header += line;
            closed = true;
            continue;
        }
        const auto eq = bare.find('=');
        if (lineNo > 1 && bare[0] != '#' && eq != std::string::npos) {
            const std::string key = trim(bare.substr(0, eq));
            const int old = static_cast<int>(std::strtol(trim(bare.substr(eq + 1)).c_str(), nullptr, 10));
            const int* now = key == "PageWidth"    ? &page.width
                             : key == "PageHeight" ? &page.height
                             : key == "Margin"     ? &page.margin
                                                   : nullptr;
            (key == "PageWidth" ? sawWidth : key == "PageHeight" ? sawHeight : sawMargin) |= now != nullptr;
            // Only a value that changed is rewritten, so untouched lines keep their spacing and
            // comments; the rewritten line gets the header's line ending.
            if (now && *now != old)
                line = setting(key.c_str(), *now);
        }
        header += line;
    }
    // A header that never reached a blank line gets one, after any missing settings, so the body
    // still starts after an empty line.
    if (!closed) {
        if (!header.empty() && header.back() != '\n')
            header += nl;
        missing();
        header += nl;
    }
    return header + body;
}

std::string shownBody(const std::string& stored, ReportKind kind)
{
    const auto& master = masterColumnsOf(kind);
    const auto& detail = detailColumnsOf(kind);
    const std::string masterLink = std::string(kMasterLink) + ".", detailLink = std::string(kDetailLink) + ".";
    auto reserved = [](const std::string& n) { return n == kShownLine || n == kShownBandBegin || n == kShownBandEnd; };
    return walk(
        stored,
        [&](const std::string& name, const std::string&, bool inBand, bool&, bool&) -> std::string {
            if (name == "Line")
                return kShownLine;
            if (startsWith(name, masterLink)) {
                const std::string col = name.substr(masterLink.size());
                // A master column stays bare only when storedBody would read it back as master:
                // inside a band a detail column of the same name would win, and reserved shown
                // names would be turned into markers or Line, so those get the kShownMaster
                // prefix.
                const bool plain = listed(master, col) && !(inBand && listed(detail, col)) && !reserved(col);
                return plain ? col : std::string(kShownMaster) + "." + col;
            }
            if (startsWith(name, detailLink)) {
                const std::string col = name.substr(detailLink.size());
                // Outside a band storedBody never reads a bare name as a detail column, so there
                // it always gets the kShownDetail prefix.
                const bool plain = inBand && listed(detail, col) && !reserved(col);
                return plain ? col : std::string(kShownDetail) + "." + col;
            }
            if (name.find('.') != std::string::npos)
                return name;
            // A plain variable is shown bare unless a master column, a band's detail column or a
            // reserved name would capture it on the way back; then kShownVariable marks it, which
            // storedBody strips.
            const bool plain = !listed(master, name) && !(inBand && listed(detail, name)) && !reserved(name);
            return plain ? name : std::string(kShownVariable) + "." + name;
        },
        [](const std::string& marker, bool begins) -> std::string {
            if (!begins)
                return std::string("{{") + kShownBandEnd + "}}";
            // Only the stored begin marker becomes a shown placeholder; other band markers are
            // kept verbatim, though walk still sets inBand for them.
            return marker == kStoredBandBegin ? std::string("{{") + kShownBandBegin + "}}" : marker;
        });
}

std::string storedBody(const std::string& shown, ReportKind kind)
{
    const auto& master = masterColumnsOf(kind);
    const auto& detail = detailColumnsOf(kind);
    const std::string shownMaster = std::string(kShownMaster) + ".", shownDetail = std::string(kShownDetail) + ".",
                      shownVariable = std::string(kShownVariable) + ".";
    return walk(
        shown,
        [&](const std::string& name, const std::string& rest, bool inBand, bool& begins, bool& ends) -> std::string {
            // A band placeholder with a '|' format part is treated as an ordinary field, not a
            // marker.
            if (rest.find('|') == std::string::npos && (name == kShownBandBegin || name == kShownBandEnd)) {
                begins = name == kShownBandBegin;
                ends = !begins;
                return std::string(begins ? kStoredBandBegin : kStoredBandEnd);
            }
            if (name == kShownLine)
                return "Line";
            if (startsWith(name, shownMaster))
                return std::string(kMasterLink) + "." + name.substr(shownMaster.size());
            if (startsWith(name, shownDetail))
                return std::string(kDetailLink) + "." + name.substr(shownDetail.size());
            if (startsWith(name, shownVariable))
                return name.substr(shownVariable.size());
            if (name.find('.') != std::string::npos || name == "Line")
                return name;
            // Bare names resolve detail-first inside a band, then master, else stay variables,
            // matching the choices shownBody makes.
            if (inBand && listed(detail, name))
                return std::string(kDetailLink) + "." + name;
            if (listed(master, name))
                return std::string(kMasterLink) + "." + name;
            return name;
        },
        [](const std::string& marker, bool) { return marker; });
}

std::string shownMessage(const std::string& message, int headerLines)
{
    std::string out = message;
    // "… 第12行：…": the line of the file becomes the line of the shown text.
    if (const auto at = out.find("第"); at != std::string::npos) {
        const std::size_t digits = at + std::string_view("第").size();
        std::size_t end = digits;
        while (end < out.size() && out[end] >= '0' && out[end] <= '9')
            ++end;
        if (end > digits && out.compare(end, std::string_view("行").size(), "行") == 0) {
            // With headerLines 5, "第12行" becomes "第7行"; a result below 1 leaves the number as it
            // was, and only the first "第" is looked at.
            const int line = std::atoi(out.substr(digits, end - digits).c_str()) - headerLines;
            if (line >= 1)
                out.replace(digits, end - digits, std::to_string(line));
        }
    }
    const std::pair<std::string, std::string> names[] = {
        {std::string(kMasterLink) + ".", std::string(kShownMaster) + "."},
        {std::string(kDetailLink) + ".", std::string(kShownDetail) + "."},
        {"{{Line}}", std::string("{{") + kShownLine + "}}"},
        {std::string(kStoredBandEnd), std::string("{{") + kShownBandEnd + "}}"},
        {"没有变量 ", "没有字段 "},
    };
    // Each search resumes after the inserted text, so a replacement is never scanned again.
    for (const auto& [from, to] : names)
        for (std::size_t p = out.find(from); p != std::string::npos; p = out.find(from, p + to.size()))
            out.replace(p, from.size(), to);
    return out;
}

} // namespace vanta::printing
