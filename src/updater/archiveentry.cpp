/*
 * Turns raw archive entry names into UTF-8 and decides for each entry whether it may be unpacked.
 * decodeEntryName tries UTF-8, then GBK, and otherwise gives an empty name, which checkEntry then
 * refuses. checkEntry must run before entry.path is read, since it clears the path and fills it
 * only when it accepts the entry.
 */
#include "updater/archiveentry.h"

#include "base/gbk.h"

#include <cctype>
#include <vector>

namespace vanta::updater {
namespace {

bool isUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte fixes the sequence length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3,
        // 11110xxx 4; a lone continuation byte or 0xF8 and above gives 0 and fails. Two-byte leads
        // below 0xC2 could only spell characters below 0x80, so they fail too.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size() || (len == 2 && c < 0xC2))
            return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

const char* typeRefusal(EntryType type)
{
    switch (type) {
    case EntryType::File:
    case EntryType::Directory:
        return nullptr;
    case EntryType::Symlink:
        return "是符号链接";
    case EntryType::HardLink:
        return "是硬链接";
    case EntryType::Device:
        return "是设备文件";
    case EntryType::Fifo:
        return "是管道文件";
    case EntryType::Other:
        break;
    }
    return "不是普通文件或文件夹";
}

} // namespace

std::string decodeEntryName(std::string_view raw)
{
    if (isUtf8(raw))
        return std::string(raw);
    if (gbk::isValid(raw))
        return gbk::toUtf8(raw);
    return {};
}

std::string checkEntry(ArchiveEntry& entry)
{
    // Cleared first, so a refused entry never keeps a path from an earlier check.
    entry.path.clear();
    const std::string quoted = "条目“" + entry.name + "”";
    if (const char* why = typeRefusal(entry.type))
        return quoted + why;
    if (entry.name.empty())
        return "条目的名称为空或无法识别";
    if (entry.name.find('\0') != std::string::npos)
        return quoted + "的名称含有空字符";
    std::string name = entry.name;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.front() == '/')
        return quoted + "是绝对路径";
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return quoted + "带有盘符";
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= bound also visits the part after a trailing separator; empty and "." parts are
    // dropped. Example: "./x\\y//" gives the parts x and y, and the path x/y.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return quoted + "含有“..”，会写到程序文件夹之外";
        parts.push_back(std::move(part));
    }
    // A name made only of separators and dots, such as "./", passes for a folder with an empty
    // path, which callers skip; a file with such a name is refused.
    if (parts.empty())
        return entry.type == EntryType::Directory ? std::string() : quoted + "没有文件名";
    if (parts.front() == kStagingFolderName)
        return quoted + "使用了升级程序的临时文件夹名";
    for (const auto& p : parts) {
        if (!entry.path.empty())
            entry.path += '/';
        entry.path += p;
    }
    return {};
}

std::string withoutFullStop(std::string text)
{
    static const std::string stop = "。";
    // Every trailing full stop goes, then any ASCII dots and spaces: "x。。" and "x. ." both become
    // "x".
    while (text.size() >= stop.size() && text.compare(text.size() - stop.size(), stop.size(), stop) == 0)
        text.resize(text.size() - stop.size());
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace vanta::updater
