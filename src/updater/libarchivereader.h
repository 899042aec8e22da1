#pragma once
// Reading upgrade archives in-process with libarchive: ZIP, 7z, RAR 4/5 (not solid RAR 4), tar.
#include "updater/archiveentry.h"

#include <string>
#include <vector>

namespace vanta::updater::libarchive {

// Lists every entry (names decoded, not yet checked), reading the data too so that a damaged or
// unsupported archive shows here. Throws vanta::Error saying why the archive cannot be read.
std::vector<ArchiveEntry> list(const std::string& archivePath);

// Unpacks the entries into staging (an empty folder, ending with '/'), each at its checked path;
// entries with no path (the top folder) are skipped. Every entry must have passed checkEntry.
// Throws vanta::Error on any read or write failure; what was written stays in staging.
void extract(const std::string& archivePath, const std::string& staging);

} // namespace vanta::updater::libarchive
