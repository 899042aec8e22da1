#pragma once
// An upgrade archive as a whole: which reader can read it, and whether every entry may be
// unpacked. libarchive is tried first; what it cannot read goes to lsar/unar.
#include "updater/archiveentry.h"

#include <string>
#include <vector>

namespace vanta::updater {

enum class ArchiveReader { None, Libarchive, Unar };

struct ArchiveCheck {
    ArchiveReader reader = ArchiveReader::None;
    std::vector<ArchiveEntry> entries; // checked: each has its path
    std::string refusal;               // why the archive is refused (an unsafe entry); empty when safe
    std::string readError;             // why no reader could read it

    bool usable() const { return reader != ArchiveReader::None && refusal.empty(); }
    // The one line that says why the archive cannot be used (empty when usable).
    std::string problem() const;
};

// Reads the whole archive (libarchive reads the data too) and checks every entry. The whole
// archive is refused when any entry is unsafe.
ArchiveCheck checkArchive(const std::string& archivePath);

// Unpacks a usable archive into staging (an empty folder, ending with '/') with the reader the
// check found. Throws vanta::Error; what was written stays in staging.
void unpackArchive(const std::string& archivePath, const ArchiveCheck& check, const std::string& staging);

} // namespace vanta::updater
