#include "updater/upgradearchive.h"

#include "base/error.h"
#include "updater/libarchivereader.h"
#include "updater/unarreader.h"

#include <algorithm>

namespace vanta::updater {
namespace {

// Fills each entry's path; returns the first refusal.
std::string checkAll(std::vector<ArchiveEntry>& entries)
{
    for (auto& e : entries)
        if (std::string why = checkEntry(e); !why.empty())
            return why;
    return {};
}

} // namespace

std::string ArchiveCheck::problem() const
{
    if (reader == ArchiveReader::None)
        return "升级文件不是可以解压的压缩包：" + readError;
    if (!refusal.empty())
        return "升级文件已拒绝：" + refusal + "。";
    return {};
}

ArchiveCheck checkArchive(const std::string& archivePath)
{
    ArchiveCheck check;
    std::string libarchiveError;
    try {
        check.entries = libarchive::list(archivePath);
        check.reader = ArchiveReader::Libarchive;
    } catch (const Error& e) {
        libarchiveError = e.what();
    }
    if (check.reader == ArchiveReader::None) {
        try {
            check.entries = unar::list(archivePath);
            check.reader = ArchiveReader::Unar;
        } catch (const Error& e) {
            check.readError = libarchiveError + "；" + e.what();
            return check;
        }
    }
    check.refusal = checkAll(check.entries);
    if (check.refusal.empty() && std::none_of(check.entries.begin(), check.entries.end(), [](const ArchiveEntry& e) {
            return e.type == EntryType::File;
        }))
        check.refusal = "压缩包中没有任何文件";
    return check;
}

void unpackArchive(const std::string& archivePath, const ArchiveCheck& check, const std::string& staging)
{
    if (!check.usable())
        throw Error(check.problem());
    if (check.reader == ArchiveReader::Libarchive)
        libarchive::extract(archivePath, staging);
    else
        unar::extract(archivePath, staging);
}

} // namespace vanta::updater
