#pragma once
// An INI file kept as its GBK lines: reading a key never changes the file, writing a key
// replaces that one line in place (or adds it to its section), every other line stays as it was.
#include <optional>
#include <string>
#include <vector>

namespace vanta {

class IniFile {
public:
    // Loads the file; throws vanta::Error when it cannot be read.
    static IniFile load(const std::string& path);
    // Parses GBK text as it would be read from a file.
    static IniFile fromBytes(const std::string& gbkBytes);

    // The value of a key (UTF-8), surrounding blanks removed; nullopt when the key is missing.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    // Replaces the key's line in place, or adds it at the end of its section (adding the section
    // at the end of the file when it is missing).
    void setValue(const std::string& section, const std::string& key, const std::string& value);

    std::string toBytes() const;
    // Writes the file through a temporary copy, so a failed write never leaves half a file.
    void save(const std::string& path) const;

private:
    struct Found {
        long sectionLine = -1;   // index of the [section] line
        long lastInSection = -1; // last non-blank line belonging to the section
        long keyLine = -1;
    };
    Found find(const std::string& sectionGbk, const std::string& keyGbk) const;

    std::vector<std::string> lines_; // GBK bytes, without line endings
    bool bom_ = false; // the file began with a UTF-8 byte order mark, written back as it was
    std::string eol_ = "\r\n";
    bool finalEol_ = true;
};

} // namespace vanta
