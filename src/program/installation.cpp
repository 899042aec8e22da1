#include "program/installation.h"

#include "program/startup.h"
#include "base/error.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vanta::startup {

namespace fs = std::filesystem;

namespace {

// What a fresh user folder starts with; everything else the program makes itself.
constexpr const char* kSeedFiles[] = {"Ledo.db", "Set.ini", "业务单.frf", "财务单.frf", "POS销售.frf"};

std::string withSeparator(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Copies source to target through a temporary file that is linked into place: a killed start
// leaves no half file, and a target that appeared meanwhile is kept.
void copyWhole(const fs::path& source, const fs::path& target)
{
    const fs::path temp = target.string() + ".part";
    std::error_code ec;
    fs::remove(temp, ec);
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing);
    // The installed files are read-only; the user's copies are the user's to change.
    fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    const int linked = ::link(temp.c_str(), target.c_str());
    const int err = errno;
    fs::remove(temp, ec);
    if (linked != 0 && err != EEXIST)
        throw std::system_error(err, std::generic_category(), target.string());
}

} // namespace

bool isPackageInstallation(const std::string& installFolder)
{
    std::error_code ec;
    return fs::is_regular_file(installFolder + kPackageMarker, ec);
}

bool isPackageInstallation()
{
    return isPackageInstallation(executableFolder());
}

std::string userProgramFolder()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && h[0] == '/')
            home = h;
        else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            home = pw->pw_dir;
        if (home.empty())
            throw Error("找不到用户的主目录，无法建立程序数据目录。");
        base = withSeparator(home) + ".local/share";
    }
    return withSeparator(base) + "VantaLedo/";
}

void fillUserFolder(const std::string& installFolder, const std::string& userFolder)
{
    try {
        fs::create_directories(userFolder);
        ::chmod(userFolder.c_str(), 0700);
        for (const char* name : kSeedFiles) {
            const fs::path source = installFolder + name;
            const fs::path target = userFolder + name;
            std::error_code ec;
            if (fs::exists(fs::symlink_status(target, ec)) || !fs::exists(source, ec))
                continue;
            copyWhole(source, target);
        }
        // The manual follows the installed release: a link, not a copy.
        for (const auto& entry : fs::directory_iterator(installFolder)) {
            const std::string name = entry.path().filename().string();
            std::error_code ec;
            const fs::path target = userFolder + name;
            if (name.rfind("桌面端操作说明.", 0) == 0 && !fs::exists(fs::symlink_status(target, ec)))
                fs::create_symlink(entry.path(), target, ec);
        }
    } catch (const std::exception& e) {
        throw Error("无法建立程序数据目录 " + userFolder + "：" + e.what());
    }
}

std::string programFolder()
{
    const std::string installed = executableFolder();
    if (!isPackageInstallation(installed))
        return installed;
    const std::string folder = userProgramFolder();
    fillUserFolder(installed, folder);
    return folder;
}

} // namespace vanta::startup
