/*
 * Holds an INI file as a vector of GBK lines. fromBytes records three things: a leading BOM, the
 * line-ending style and whether the last line ended in a newline. toBytes then writes the lines
 * back in that same form. Every lookup goes through find, which rescans the lines for the first
 * matching section and key, comparing names without regard to ASCII case. value and setValue
 * convert their UTF-8 arguments to GBK first, so either one can throw vanta::Error on text that
 * GBK cannot hold or decode.
 */
#include "base/ini.h"

#include "base/error.h"
#include "base/filewrite.h"
#include "base/gbk.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vanta {
namespace {

// Only spaces and tabs count as blanks, so a line of blanks alone trims to empty.
std::string trim(const std::string& s)
{
    const char* blanks = " \t";
    auto b = s.find_first_not_of(blanks);
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Shifts 'A'..'Z' by 32 to 'a'..'z' and leaves every other byte unchanged, including bytes 0x80
// and above.
unsigned char asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// ASCII case-insensitive comparison of GBK bytes (the system's INI keys ignore ASCII case); the
// C locale's case tables play no part.
bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        // A pair of bytes is folded only when both are ASCII; when either byte is 0x80 or above,
        // the two must be exactly equal.
        if (x < 0x80 && y < 0x80) {
            if (asciiLower(x) != asciiLower(y))
                return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

IniFile IniFile::load(const std::string& path)
{
    // The file is opened in binary mode so that CR bytes reach fromBytes, which sets the
    // line-ending style from them.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("无法读取文件 " + path + "。");
    std::ostringstream ss;
    ss << in.rdbuf();
    return fromBytes(ss.str());
}

IniFile IniFile::fromBytes(const std::string& bytes)
{
    IniFile f;
    std::string data = bytes;
    // A UTF-8 byte order mark is not part of the first line.
    if (data.rfind("\xEF\xBB\xBF", 0) == 0) {
        data.erase(0, 3);
        f.bom_ = true;
    }
    // CRLF is chosen when any CRLF appears or when there is no newline at all; only a file with LF
    // endings and no CRLF keeps "\n".
    f.eol_ = data.find("\r\n") != std::string::npos || data.find('\n') == std::string::npos ? "\r\n" : "\n";
    size_t start = 0;
    while (start < data.size()) {
        size_t nl = data.find('\n', start);
        // Each line is stored without its '\n' and without one trailing '\r', so "a\r\nb\n" gives
        // the lines "a" and "b".
        std::string line = data.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        f.lines_.push_back(line);
        // A last line with no newline clears finalEol_, and toBytes then writes it without one.
        // Data that ends in a newline adds no empty last line, because the loop stops at the end
        // of the data.
        if (nl == std::string::npos) {
            f.finalEol_ = false;
            break;
        }
        start = nl + 1;
    }
    return f;
}

IniFile::Found IniFile::find(const std::string& sectionGbk, const std::string& keyGbk) const
{
    Found r;
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string t = trim(lines_[i]);
        // A line whose trimmed text begins with '[' is a section header. Its name is what lies
        // between '[' and the first ']', or the rest of the line when there is no ']', trimmed.
        if (!t.empty() && t.front() == '[') {
            auto close = t.find(']');
            std::string name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (inSection)
                break; // the first matching section is the one that counts
            if (sameName(name, sectionGbk)) {
                inSection = true;
                r.sectionLine = static_cast<long>(i);
                r.lastInSection = static_cast<long>(i);
            }
            continue;
        }
        if (!inSection)
            continue;
        // lastInSection follows the last non-blank line, comments included, so a new key goes in
        // ahead of the blank lines that separate sections.
        if (!t.empty())
            r.lastInSection = static_cast<long>(i);
        if (t.empty() || t[0] == ';')
            continue;
        auto eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the first matching key is taken; value and setValue leave any later duplicate in
        // the section alone.
        if (r.keyLine < 0 && sameName(trim(t.substr(0, eq)), keyGbk))
            r.keyLine = static_cast<long>(i);
    }
    return r;
}

std::optional<std::string> IniFile::value(const std::string& section, const std::string& key) const
{
    Found r = find(gbk::fromUtf8(section), gbk::fromUtf8(key));
    if (r.keyLine < 0)
        return std::nullopt;
    const std::string& line = lines_[static_cast<size_t>(r.keyLine)];
    std::string v = trim(line.substr(line.find('=') + 1));
    // One pair of matching double or single quotes around the value is removed, so key="a b" reads
    // as a b.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    return gbk::toUtf8(v);
}

void IniFile::setValue(const std::string& section, const std::string& key, const std::string& value)
{
    std::string sectionGbk = gbk::fromUtf8(section);
    std::string keyGbk = gbk::fromUtf8(key);
    std::string line = keyGbk + "=" + gbk::fromUtf8(value);
    Found r = find(sectionGbk, keyGbk);
    if (r.keyLine >= 0) {
        lines_[static_cast<size_t>(r.keyLine)] = line;
    } else if (r.sectionLine >= 0) {
        // Example: with [S] at index 2, k=1 at index 3 and a blank line at index 4, the new line
        // goes to index 4, ahead of the blank.
        lines_.insert(lines_.begin() + r.lastInSection + 1, line);
    } else {
        // A missing section is appended after one blank separator line. finalEol_ is then set so
        // the file ends with a newline after the new key.
        if (!lines_.empty() && !trim(lines_.back()).empty())
            lines_.push_back("");
        lines_.push_back("[" + sectionGbk + "]");
        lines_.push_back(line);
        finalEol_ = true;
    }
}

std::string IniFile::toBytes() const
{
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        // Every line except the last gets eol_; the last line gets it only when finalEol_ is set.
        if (i + 1 < lines_.size() || finalEol_)
            out += eol_;
    }
    return out;
}

void IniFile::save(const std::string& path) const
{
    replaceFile(path, toBytes(), "无法写入文件 " + path + "。");
}

} // namespace vanta
