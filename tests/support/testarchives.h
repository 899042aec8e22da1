#pragma once
// Small upgrade archives built in the test: stored ZIP files with full control over the raw entry
// names (legacy GBK bytes or UTF-8), the host (Windows archivers carry no Unix modes) and the
// entry types; tar archives (through libarchive) for links and devices.
#include <cstdint>
#include <string>
#include <vector>

namespace vanta::test {

struct ZipItem {
    std::string name{};       // raw bytes as stored
    std::string data{};
    unsigned unixMode = 0;    // with the type bits (S_IFREG|0755, S_IFLNK|0777); 0: a DOS-host entry
    bool directory = false;
    bool utf8Flag = false;    // general purpose bit 11
    std::uint32_t claimedSize = 0; // when set, the size the headers claim instead of the data's
};

// A stored (uncompressed) ZIP archive of the items.
std::string zipArchive(const std::vector<ZipItem>& items);
// Shorthand: files (UTF-8 names, no Unix modes) with their contents.
std::string zipFiles(const std::vector<std::pair<std::string, std::string>>& files);

// A deflated ZIP (written by libarchive) of one file of the given number of zero bytes: a small
// archive that unpacks to much more.
std::string zipOfZeros(const std::string& name, std::uint64_t zeros);

enum class TarType { File, Directory, Symlink, HardLink, CharDevice, Fifo };
struct TarItem {
    std::string name;
    TarType type = TarType::File;
    std::string data{};       // contents of a file
    std::string linkTarget{}; // for links
};
// A ustar/pax archive of the items.
std::string tarArchive(const std::vector<TarItem>& items);

// The GBK bytes of a UTF-8 text.
std::string gbkBytes(const std::string& utf8);

} // namespace vanta::test
