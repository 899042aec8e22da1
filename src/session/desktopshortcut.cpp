#include "session/desktopshortcut.h"

#include "base/error.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vanta {

namespace fs = std::filesystem;

namespace {

// A value of a desktop entry on one line: line breaks and other control characters dropped.
std::string oneLine(const std::string& s)
{
    std::string out;
    for (unsigned char c : s)
        if (c >= 0x20 && c != 0x7f)
            out += static_cast<char>(c);
    return out;
}

// An argument of the Exec key: quoted, with the reserved characters escaped, and "%" doubled
// (field codes). The entry format then escapes backslashes once more.
std::string execArgument(const std::string& s)
{
    std::string quoted = "\"";
    for (char c : oneLine(s)) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string desktopFolder()
{
    if (const char* xdg = std::getenv("XDG_DESKTOP_DIR"); xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : ".") / "Desktop").string();
}

std::string desktopEntry(const std::string& programPath, const std::string& programFolder,
                         const std::string& description)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=ArdunVanta桌面端\n"
           "Comment=" + oneLine(description) + "\n"
           "Exec=" + execArgument(programPath) + "\n"
           "Path=" + oneLine(programFolder) + "\n"
           "Terminal=false\n";
}

std::string createDesktopShortcut(const std::string& desktopDir, const std::string& programPath,
                                  const std::string& programFolder, const std::string& description)
{
    std::error_code ec;
    fs::create_directories(desktopDir, ec);
    fs::path target = fs::path(desktopDir) / ShortcutFileName;
    fs::path temp = target;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << desktopEntry(programPath, programFolder, description);
        if (!out)
            throw Error("无法创建桌面快捷方式：" + target.string());
    }
    fs::permissions(temp, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    fs::rename(temp, target, ec);
    if (ec)
        throw Error("无法创建桌面快捷方式：" + target.string());
    return target.string();
}

} // namespace vanta
