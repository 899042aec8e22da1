#pragma once
// Reading upgrade archives in-process with libarchive: ZIP, 7z, RAR 4/5 (not solid RAR 4), tar.
#include "base/error.h"
#include "updater/archiveentry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanta::updater::libarchive {

// A format libarchive reads fully (ZIP, 7z, tar, RAR 5) found damaged or incomplete: no other
// reader is tried.
class Damaged : public Error {
public:
    using Error::Error;
};

// A format libarchive knows but reads only in part (RAR 4) could not be read: the archive may be
// damaged, or need the other reader.
class PartlyRead : public Error {
public:
    using Error::Error;
};

// Lists every entry, reading each file's data to its end so that a damaged, cut short or
// unsupported archive shows here (checksums are verified where the format has them; a ZIP must
// end with its complete central directory). Stops as soon as the data passes maxBytes.
// Throws Damaged, PartlyRead, or vanta::Error when the format is not known, saying why the
// archive cannot be read.
ArchiveListing list(const std::string& archivePath, std::uint64_t maxBytes);

// Unpacks the entries into staging (an empty folder, ending with '/'), each at its checked path;
// entries with no path (the top folder) are skipped. Every entry must have passed checkEntry, and
// the files together may not write more than maxBytes (what the check counted).
// Throws vanta::Error on any read or write failure; what was written stays in staging.
void extract(const std::string& archivePath, const std::string& staging, std::uint64_t maxBytes);

} // namespace vanta::updater::libarchive
