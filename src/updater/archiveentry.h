#pragma once
// What the updater knows of one archive entry, and the rule that decides whether it may be
// unpacked into the program folder: a plain relative path of files and folders, nothing else.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vanta::updater {

enum class EntryType { File, Directory, Symlink, HardLink, Device, Fifo, Other };

struct ArchiveEntry {
    std::string name;  // as stored, decoded to UTF-8
    std::string path;  // the relative path below the program folder ("a/b.frf"); empty when unsafe
    EntryType type = EntryType::File;
    unsigned mode = 0; // permission bits from the archive, 0 when it carries none
};

// What a reader found in an archive.
struct ArchiveListing {
    std::vector<ArchiveEntry> entries; // names decoded, not yet checked
    std::uint64_t bytes = 0;           // what the files unpack to, as far as they were counted
    bool overLimit = false;            // counting stopped once bytes passed the limit
};

// The staging folder inside the program folder, where an archive is unpacked before its files are
// moved into place.
inline constexpr const char* kStagingFolderName = ".Update.staging";

// An entry name's bytes as UTF-8: UTF-8 names stay, legacy GBK names (written by Chinese Windows
// archivers) are decoded. Empty when the bytes are neither.
std::string decodeEntryName(std::string_view raw);

// Fills entry.path from entry.name and returns the empty string when the entry may be unpacked;
// otherwise why not (the text names the entry). Refused: links, devices and other special entries,
// empty names, absolute paths, drive letters, ".." components, names of the staging folder.
// Backslashes count as separators, as Windows archivers write them.
std::string checkEntry(ArchiveEntry& entry);

// A message part without its closing full stop, so that texts joined into one sentence end once.
std::string withoutFullStop(std::string text);

} // namespace vanta::updater
