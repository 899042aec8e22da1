/*
 * Gives staged entries their permission bits and creates the real folders above an entry's path.
 * stagedMode keeps only the 0777 bits of the archive's mode; makeParents walks the path one slash
 * at a time below root.
 */
#include "updater/stagingfiles.h"

#include "base/error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vanta::updater {

unsigned stagedMode(const std::string& path, EntryType type, unsigned archiveMode)
{
    // Masking drops set-id, sticky and type bits: archive mode 0104755 becomes 0755, and a mode of
    // 0 falls back to 0644 or 0755.
    unsigned mode = archiveMode & 0777;
    if (mode == 0)
        mode = type == EntryType::Directory ? 0755 : 0644;
    if (type == EntryType::File && (path == "VantaLedo" || path == "Update" || path == "Sync"))
        mode |= 0755;
    return mode;
}

void makeParents(const std::string& root, const std::string& path)
{
    std::size_t slash = 0;
    while ((slash = path.find('/', slash)) != std::string::npos) {
        const std::string dir = root + path.substr(0, slash);
        ++slash;
        if (::mkdir(dir.c_str(), 0755) == 0)
            continue;
        const int err = errno;
        struct stat st{};
        // An existing real folder is fine; an existing file or link is reported as ENOTDIR.
        if (err == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        throw Error("无法创建文件夹 " + dir + "（" + std::strerror(err == EEXIST ? ENOTDIR : err) + "）。");
    }
}

} // namespace vanta::updater
