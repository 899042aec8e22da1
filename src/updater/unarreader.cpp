#include "updater/unarreader.h"

#include "base/error.h"
#include "updater/childprocess.h"
#include "updater/stagingfiles.h"

#include <json/json.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace vanta::updater::unar {
namespace {

// Names without a stated encoding are GBK: the archives of this system come from Chinese Windows.
constexpr const char* kLegacyEncoding = "GB18030";
constexpr int kListTimeoutMs = 120000;
constexpr int kUnpackTimeoutMs = 600000;

bool flag(const Json::Value& item, const char* key)
{
    const Json::Value& v = item[key];
    return v.isNumeric() ? v.asInt64() != 0 : v.isBool() && v.asBool();
}

EntryType typeOf(const Json::Value& item)
{
    if (flag(item, "XADIsLink"))
        return EntryType::Symlink;
    if (flag(item, "XADIsHardLink"))
        return EntryType::HardLink;
    if (flag(item, "XADIsCharacterDevice") || flag(item, "XADIsBlockDevice"))
        return EntryType::Device;
    if (flag(item, "XADIsFIFO"))
        return EntryType::Fifo;
    if (item["XADPosixPermissions"].isNumeric()) {
        const auto kind = static_cast<unsigned>(item["XADPosixPermissions"].asUInt()) & S_IFMT;
        if (kind == S_IFLNK)
            return EntryType::Symlink;
        if (kind == S_IFCHR || kind == S_IFBLK)
            return EntryType::Device;
        if (kind == S_IFIFO)
            return EntryType::Fifo;
        if (kind == S_IFSOCK)
            return EntryType::Other;
    }
    if (flag(item, "XADIsDirectory"))
        return EntryType::Directory;
    return EntryType::File;
}

} // namespace

namespace {

// Runs lsar with the options and returns its JSON listing. Throws vanta::Error.
Json::Value lsarListing(const std::string& archivePath, bool test, int* exitCode = nullptr)
{
    std::vector<std::string> argv{"lsar", "-j", "-nr", "-e", kLegacyEncoding};
    if (test)
        argv.push_back("-t");
    argv.insert(argv.end(), {"--", archivePath});
    ProgramRun run = runProgram(argv, test ? kUnpackTimeoutMs : kListTimeoutMs);
    if (!run.started)
        throw Error("无法运行 lsar（请安装 unar 软件包）");
    // A test that finds a damaged file ends with status 1 and still gives the listing.
    if (run.timedOut || run.outputCut || (run.exitCode != 0 && !(test && run.exitCode == 1)))
        throw Error("lsar 无法读取升级文件");
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(run.output.data(), run.output.data() + run.output.size(), &root, &errors) ||
        !root.isObject() || !root["lsarContents"].isArray())
        throw Error(run.exitCode != 0 ? "升级文件已损坏（lsar 测试未通过）" : "lsar 的列表无法识别");
    // lsar lists what it could parse and ends well even when the archive's headers are damaged.
    if (root["lsarError"].isNumeric() && root["lsarError"].asInt() != 0)
        throw Error("升级文件已损坏（lsar 无法读取其目录）");
    if (exitCode)
        *exitCode = run.exitCode;
    return root;
}

} // namespace

ArchiveListing list(const std::string& archivePath, std::uint64_t maxBytes)
{
    const Json::Value root = lsarListing(archivePath, false);
    ArchiveListing listing;
    for (const Json::Value& item : root["lsarContents"]) {
        ArchiveEntry entry;
        if (item["XADFileName"].isString())
            entry.name = decodeEntryName(item["XADFileName"].asString());
        entry.type = typeOf(item);
        if (item["XADPosixPermissions"].isNumeric())
            entry.mode = item["XADPosixPermissions"].asUInt() & 07777;
        if (entry.type == EntryType::File && item["XADFileSize"].isNumeric())
            listing.bytes += item["XADFileSize"].asUInt64();
        listing.entries.push_back(std::move(entry));
    }
    if (listing.bytes > maxBytes) {
        listing.overLimit = true;
        return listing;
    }
    // Every file unpacked in memory and its checksum compared: a damaged or cut short archive is
    // refused here, before anything is written.
    int status = 0;
    const Json::Value tested = lsarListing(archivePath, true, &status);
    for (const Json::Value& item : tested["lsarContents"]) {
        if (!item.isObject())
            continue;
        // Links and other special entries are not tested (and are refused by the entry check).
        const Json::Value& result = item["lsarTestResult"];
        if (typeOf(item) == EntryType::File && !(result.isString() && result.asString() == "ok"))
            throw Error("升级文件已损坏（“" +
                        (item["XADFileName"].isString() ? decodeEntryName(item["XADFileName"].asString()) : std::string()) +
                        "”无法完整解压）");
    }
    if (status != 0)
        throw Error("升级文件已损坏（lsar 测试未通过）");
    return listing;
}

void extract(const std::string& archivePath, const std::string& staging)
{
    // -D: no containing folder; -nr: archives inside stay files; -k skip: no resource-fork files.
    ProgramRun run = runProgram({"unar", "-q", "-f", "-D", "-nr", "-k", "skip", "-e", kLegacyEncoding, "-o",
                                 staging, "--", archivePath},
                                kUnpackTimeoutMs, 1u << 20);
    if (!run.started)
        throw Error("无法运行 unar（请安装 unar 软件包）。");
    if (run.timedOut || run.exitCode != 0)
        throw Error("unar 解压升级文件失败。");
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root(staging);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st{};
        const std::string full = it->path().string();
        if (::lstat(full.c_str(), &st) != 0)
            throw Error("无法检查解压出的文件 " + full + "。");
        const std::string rel = it->path().lexically_relative(root).generic_string();
        if (S_ISDIR(st.st_mode)) {
            ::chmod(full.c_str(), stagedMode(rel, EntryType::Directory, st.st_mode));
        } else if (S_ISREG(st.st_mode)) {
            ::chmod(full.c_str(), stagedMode(rel, EntryType::File, st.st_mode));
        } else {
            throw Error("升级文件中的条目“" + rel + "”不是普通文件或文件夹。");
        }
    }
    if (ec)
        throw Error("无法检查解压出的文件（" + ec.message() + "）。");
}

} // namespace vanta::updater::unar
