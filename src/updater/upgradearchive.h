#pragma once
// An upgrade archive as a whole: which reader can read it, whether every entry may be unpacked,
// and what it unpacks to. libarchive is tried first; what it cannot read goes to lsar/unar.
#include "updater/archiveentry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanta::updater {

// The most an upgrade archive may unpack to, in MB, from the program folder's Set.ini.
inline constexpr const char* kUnpackLimitKey = "升级解压上限MB";
inline constexpr std::uint64_t kDefaultUnpackLimitMB = 512;

enum class ArchiveReader { None, Libarchive, Unar };

struct ArchiveCheck {
    ArchiveReader reader = ArchiveReader::None;
    std::vector<ArchiveEntry> entries; // checked: each has its path
    std::uint64_t unpackedBytes = 0;   // what the files unpack to
    std::string refusal;               // why the archive is refused (unsafe entry, too large); empty when safe
    std::string readError;             // why no reader could read it (damaged, cut short, not an archive)

    bool usable() const { return reader != ArchiveReader::None && refusal.empty(); }
    // The one sentence that says why the archive cannot be used (empty when usable).
    std::string problem() const;
};

// The unpack limit in bytes: "升级解压上限MB" of programFolder's Set.ini (ends with '/'), the
// default when the file or key is missing or not a positive number.
std::uint64_t unpackLimit(const std::string& programFolder);

// Reads the whole archive, every file's data to its end with checksums verified, and checks every
// entry. The whole archive is refused when any entry is unsafe or the files unpack to more than
// maxBytes (reading stops there).
ArchiveCheck checkArchive(const std::string& archivePath, std::uint64_t maxBytes);

// Why folder's file system cannot take bytes more (with a margin), empty when it can.
std::string spaceProblem(const std::string& folder, std::uint64_t bytes);

// Unpacks a usable archive into staging (an empty folder, ending with '/') with the reader the
// check found. Throws vanta::Error; what was written stays in staging.
void unpackArchive(const std::string& archivePath, const ArchiveCheck& check, const std::string& staging);

} // namespace vanta::updater
