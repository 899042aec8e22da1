/*
 * Decides whether an upgrade archive can be installed, and unpacks it. checkArchive lists it with
 * libarchive first and turns to lsar only when libarchive did not call it damaged. It then checks
 * each entry, the size limit and that some file exists, and records the reader in ArchiveCheck.
 * unpackArchive later unpacks with that same reader, so it needs a check from checkArchive.
 * unpackLimit supplies the byte limit, and spaceProblem compares the unpacked size with free disk
 * space.
 */
#include "updater/upgradearchive.h"

#include "base/error.h"
#include "base/ini.h"
#include "updater/libarchivereader.h"
#include "updater/unarreader.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>

namespace vanta::updater {
namespace {

constexpr std::uint64_t kMB = 1024 * 1024;
// Room left on the disk after unpacking, for the log, the database and the renames.
constexpr std::uint64_t kSpaceMargin = 16 * kMB;

// Fills each entry's path; returns the first refusal.
std::string checkAll(std::vector<ArchiveEntry>& entries)
{
    for (auto& e : entries)
        if (std::string why = checkEntry(e); !why.empty())
            return why;
    return {};
}

std::string megabytes(std::uint64_t bytes)
{
    // Rounds up, so any part of a MB counts whole: 1 byte gives "1", and 1048577 bytes give "2".
    return std::to_string((bytes + kMB - 1) / kMB);
}

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

std::string ArchiveCheck::problem() const
{
    // With no reader, readError holds the reason; refusal only matters once some reader listed the
    // archive.
    if (reader == ArchiveReader::None)
        return withoutFullStop(readError) + "。";
    if (!refusal.empty())
        return "升级文件已拒绝：" + withoutFullStop(refusal) + "。";
    return {};
}

std::uint64_t unpackLimit(const std::string& programFolder)
{
    try {
        const auto value = IniFile::load(programFolder + "Set.ini").value("系统配置", kUnpackLimitKey);
        if (value && !value->empty()) {
            char* end = nullptr;
            const unsigned long long mb = std::strtoull(value->c_str(), &end, 10);
            // Trailing text such as "12x" leaves end on 'x' and is refused, as are 0 and empty
            // values; mb below 2^40 keeps mb * kMB under 2^60, so the product cannot overflow
            // uint64.
            if (*end == '\0' && mb > 0 && mb < (1ull << 40))
                return mb * kMB;
        }
    } catch (const Error&) {
        // No readable Set.ini: the default.
    }
    return kDefaultUnpackLimitMB * kMB;
}

ArchiveCheck checkArchive(const std::string& archivePath, std::uint64_t maxBytes)
{
    ArchiveCheck check;
    ArchiveListing listing;
    std::string libarchiveError;
    // Set only by PartlyRead; it decides whether the combined message calls the archive damaged or
    // says it is not an archive at all.
    bool knownFormat = false;
    try {
        listing = libarchive::list(archivePath, maxBytes);
        check.reader = ArchiveReader::Libarchive;
    } catch (const libarchive::Damaged& e) {
        check.readError = e.what();
        return check;
    } catch (const libarchive::PartlyRead& e) {
        libarchiveError = e.what();
        knownFormat = true;
    } catch (const Error& e) {
        libarchiveError = e.what();
    }
    // Still None here means libarchive threw PartlyRead or a plain Error, so lsar gets its turn.
    if (check.reader == ArchiveReader::None) {
        try {
            listing = unar::list(archivePath, maxBytes);
            check.reader = ArchiveReader::Unar;
        } catch (const Error& e) {
            // lsar knew the format and found the archive damaged: that is what happened.
            const std::string unarError = e.what();
            // lsar's own damage messages begin with this prefix; they are kept alone instead of
            // being joined with libarchive's reason.
            if (startsWith(unarError, "升级文件已损坏"))
                check.readError = unarError;
            else
                check.readError = (knownFormat ? "升级文件已损坏（" : "升级文件不是可以解压的压缩包（") +
                                  withoutFullStop(libarchiveError) + "；" + withoutFullStop(unarError) + "）";
            return check;
        }
    }
    check.entries = std::move(listing.entries);
    check.unpackedBytes = listing.bytes;
    // Refusals are tested in order, so an unsafe entry is reported before an over-limit size, and
    // that before an archive with no files.
    check.refusal = checkAll(check.entries);
    if (check.refusal.empty() && listing.overLimit)
        check.refusal = "解压后超过 " + megabytes(maxBytes) + " MB 的上限（Set.ini 中的“" + kUnpackLimitKey + "”）";
    // An archive holding only folders would install nothing, so it is refused too.
    if (check.refusal.empty() && std::none_of(check.entries.begin(), check.entries.end(), [](const ArchiveEntry& e) {
            return e.type == EntryType::File;
        }))
        check.refusal = "压缩包中没有任何文件";
    return check;
}

std::string spaceProblem(const std::string& folder, std::uint64_t bytes)
{
    struct statvfs fs{};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return {}; // unknown: the unpacking itself reports a full disk
    // f_bavail is the space an unprivileged process may use. Example: 100 MB free and 90 MB to
    // unpack leaves 10 MB, below the 16 MB margin, so the message asks for 106 MB.
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    // Comparing free >= bytes first keeps the subtraction from wrapping around.
    if (free >= bytes && free - bytes >= kSpaceMargin)
        return {};
    return "磁盘空间不足：升级文件解压后需要 " + megabytes(bytes + kSpaceMargin) + " MB，程序文件夹所在的磁盘只有 " +
           std::to_string(free / kMB) + " MB 可用";
}

void unpackArchive(const std::string& archivePath, const ArchiveCheck& check, const std::string& staging)
{
    if (!check.usable())
        throw Error(check.problem());
    // Only libarchive is given the checked byte count as a cap; unar runs without one.
    if (check.reader == ArchiveReader::Libarchive)
        libarchive::extract(archivePath, staging, check.unpackedBytes);
    else
        unar::extract(archivePath, staging);
}

} // namespace vanta::updater
