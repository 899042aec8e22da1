/*
 * Installs the upgrade archive into the program folder and reports what happened. installUpgrade
 * checks the archive and disk space, unpacks into a staging folder inside the program folder,
 * lists what was staged and refuses on file/folder clashes. Until that point nothing in the folder
 * has changed. It then moves each staged file over its target with rename and removes staging.
 * leaveFailureNote writes or deletes the failure note, takeFailureNote reads it once and deletes
 * it, and appendLog adds timestamped lines.
 */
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
#include <iterator>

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
    // recursive_directory_iterator yields a folder before descending into it, so each parent
    // precedes its contents, and the install loop relies on that order to create folders before
    // renaming files into them.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st{};
        // lstat does not follow links, so a staged symlink or any special file stops the whole
        // install before anything moves.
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
        // A missing target cannot clash. Since lstat is used, a symlink at a folder's place counts
        // as a file.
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
    // Nothing was installed: the reason, logged and kept for the client's next start.
    const auto refuse = [&result](const std::string& why) {
        result.failure = "升级失败：" + withoutFullStop(why) + "。程序未作改动。";
        result.lines.push_back(withoutFullStop(why) + "。程序文件夹未作改动。");
    };
    const std::string archive = folder + kArchiveName;
    struct stat st{};
    if (::stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        refuse("没有找到升级文件 " + std::string(kArchiveName));
        return result;
    }
    ArchiveCheck check = checkArchive(archive, unpackLimit(folder));
    if (!check.usable()) {
        refuse(check.problem());
        return result;
    }
    if (std::string why = spaceProblem(folder, check.unpackedBytes); !why.empty()) {
        refuse(why);
        return result;
    }
    const std::string staging = folder + kStagingFolderName + "/";
    // Clears what a killed run left, so the mkdir below does not fail on an existing folder.
    removeStaging(staging, lines); // left by a run that was killed
    if (::mkdir(staging.c_str(), 0700) != 0) {
        refuse("无法创建临时文件夹 " + staging + "（" + std::strerror(errno) + "）");
        return result;
    }
    std::vector<StagedItem> items;
    try {
        unpackArchive(archive, check, staging);
        items = stagedItems(staging);
        checkConflicts(folder, items);
    } catch (const Error& e) {
        refuse(std::string("解压失败：") + e.what());
        removeStaging(staging, lines);
        return result;
    }
    lines.push_back(std::string("升级文件已解压（") + (check.reader == ArchiveReader::Unar ? "unar" : "libarchive") +
                    "），开始替换文件。");
    std::vector<std::string> failed;
    for (const auto& item : items) {
        const std::string target = folder + item.path;
        // Taken before the rename, so the log can tell a replaced file from a new one.
        const bool existed = ::lstat(target.c_str(), &st) == 0;
        if (item.folder) {
            // An existing target is left alone; checkConflicts has already refused one that is not
            // a folder.
            if (!existed && ::mkdir(target.c_str(), 0755) != 0) {
                lines.push_back("无法创建文件夹 " + item.path + "：" + std::strerror(errno));
                failed.push_back(item.path);
            }
            continue;
        }
        // rename replaces an existing file in one step. If a parent folder could not be created,
        // this rename fails and the file is counted as failed too.
        if (::rename((staging + item.path).c_str(), target.c_str()) != 0) {
            lines.push_back("无法替换 " + item.path + "：" + std::strerror(errno));
            failed.push_back(item.path);
        } else {
            lines.push_back((existed ? "已替换 " : "已新增 ") + item.path);
        }
    }
    // Files that failed to move are deleted along with staging.
    removeStaging(staging, lines);
    // installed stays true even after partial failures; with 3 failures the note names the count
    // 3, the first path and "等".
    result.installed = true;
    if (!failed.empty())
        result.failure = "升级失败：" + std::to_string(failed.size()) + " 个文件未能替换（" + failed.front() +
                         (failed.size() > 1 ? " 等" : "") + "），详见 " + kLogName + "。";
    return result;
}

void leaveFailureNote(const std::string& folder, const std::string& failure)
{
    const std::string path = folder + kFailureNoteName;
    // A run with no failure deletes the old note, so the client does not show a stale one.
    if (failure.empty()) {
        ::unlink(path.c_str());
        return;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << failure;
}

std::string takeFailureNote(const std::string& folder)
{
    const std::string path = folder + kFailureNoteName;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // The note is read and then deleted, so each failure is shown at most once.
    std::string text(std::istreambuf_iterator<char>(in), {});
    in.close();
    ::unlink(path.c_str());
    // A note is a line or two; anything longer is not ours to show whole.
    if (text.size() > 2000)
        text.resize(2000);
    // Trailing line breaks are stripped after the cut at 2000 bytes.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void appendLog(const std::string& folder, const std::vector<std::string>& lines)
{
    std::ofstream out(folder + kLogName, std::ios::app | std::ios::binary);
    // A log that cannot be opened is skipped without error.
    if (!out)
        return;
    // Every line of one call shares the same local-time stamp.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    for (const auto& line : lines)
        out << stamp << ' ' << line << '\n';
}

} // namespace vanta::updater
