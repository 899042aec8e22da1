#pragma once
// The fallback for archives libarchive cannot unpack (solid RAR 4): the programs lsar and unar
// (Debian package unar), started without a shell. lsar lists the entries first so that they are
// checked before anything is written.
#include "updater/archiveentry.h"

#include <string>
#include <vector>

namespace vanta::updater::unar {

// Lists the entries with "lsar -j" (names not yet checked, sizes as listed); unless they add up
// to more than maxBytes, "lsar -t" then unpacks every file in memory and verifies it. Throws
// vanta::Error when lsar is missing, fails, finds the archive damaged or gives no listing.
ArchiveListing list(const std::string& archivePath, std::uint64_t maxBytes);

// Unpacks the archive into staging (an empty folder, ending with '/') with unar and checks what
// it wrote: only files and folders, with the modes the updater gives them. Throws vanta::Error.
void extract(const std::string& archivePath, const std::string& staging);

} // namespace vanta::updater::unar
