#include "updater/upgradeinstall.h"

#include "base/error.h"
#include "updater/upgradearchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace vanta::updater {
namespace {

namespace fs = std::filesystem;

struct StagedItem {
    std::string path; // relative, '/'-separated
    bool folder = false;
};

// What unpacking left in staging, parents before their contents.
std::vector<StagedItem> stagedItems(const std::string& staging)
{
    std::vector<StagedItem> items;
    std::error_code ec;
    const fs::path root(staging);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            throw Error("解压出的条目“" + it->path().lexically_relative(root).generic_string() + "”不是普通文件或文件夹");
        items.push_back({it->path().lexically_relative(root).generic_string(), S_ISDIR(st.st_mode)});
    }
    if (ec)
        throw Error("无法检查解压出的文件（" + ec.message() + "）");
    return items;
}

// Refuses before anything moves when a file would replace a folder or a folder a file.
void checkConflicts(const std::string& folder, const std::vector<StagedItem>& items)
{
    for (const auto& item : items) {
        struct stat st{};
        if (::lstat((folder + item.path).c_str(), &st) != 0)
            continue;
        if (item.folder && !S_ISDIR(st.st_mode))
            throw Error("程序文件夹中的“" + item.path + "”是文件，升级包中却是文件夹");
        if (!item.folder && S_ISDIR(st.st_mode))
            throw Error("程序文件夹中的“" + item.path + "”是文件夹，升级包中却是文件");
    }
}

void removeStaging(const std::string& staging, std::vector<std::string>& lines)
{
    std::error_code ec;
    fs::remove_all(fs::path(staging), ec);
    if (ec)
        lines.push_back("无法删除临时文件夹 " + staging + "：" + ec.message());
}

} // namespace

InstallResult installUpgrade(const std::string& folder)
{
    InstallResult result;
    auto& lines = result.lines;
    const std::string archive = folder + kArchiveName;
    struct stat st{};
    if (::stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        lines.push_back("没有找到升级文件 " + std::string(kArchiveName) + "，程序文件夹未作改动。");
        return result;
    }
    ArchiveCheck check = checkArchive(archive);
    if (!check.usable()) {
        lines.push_back(check.problem() + "程序文件夹未作改动。");
        return result;
    }
    const std::string staging = folder + kStagingFolderName + "/";
    removeStaging(staging, lines); // left by a run that was killed
    if (::mkdir(staging.c_str(), 0700) != 0) {
        lines.push_back("无法创建临时文件夹 " + staging + "（" + std::strerror(errno) + "），程序文件夹未作改动。");
        return result;
    }
    std::vector<StagedItem> items;
    try {
        unpackArchive(archive, check, staging);
        items = stagedItems(staging);
        checkConflicts(folder, items);
    } catch (const Error& e) {
        lines.push_back(std::string("解压失败：") + e.what() + "。程序文件夹未作改动。");
        removeStaging(staging, lines);
        return result;
    }
    lines.push_back(std::string("升级文件已解压（") + (check.reader == ArchiveReader::Unar ? "unar" : "libarchive") +
                    "），开始替换文件。");
    for (const auto& item : items) {
        const std::string target = folder + item.path;
        const bool existed = ::lstat(target.c_str(), &st) == 0;
        if (item.folder) {
            if (!existed && ::mkdir(target.c_str(), 0755) != 0)
                lines.push_back("无法创建文件夹 " + item.path + "：" + std::strerror(errno));
            continue;
        }
        if (::rename((staging + item.path).c_str(), target.c_str()) != 0)
            lines.push_back("无法替换 " + item.path + "：" + std::strerror(errno));
        else
            lines.push_back((existed ? "已替换 " : "已新增 ") + item.path);
    }
    removeStaging(staging, lines);
    result.installed = true;
    return result;
}

void appendLog(const std::string& folder, const std::vector<std::string>& lines)
{
    std::ofstream out(folder + kLogName, std::ios::app | std::ios::binary);
    if (!out)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    for (const auto& line : lines)
        out << stamp << ' ' << line << '\n';
}

} // namespace vanta::updater
