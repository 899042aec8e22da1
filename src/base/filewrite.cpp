/*
 * Gives both file-replacing calls the same POSIX steps: write or open the new file, fsync it,
 * close it, rename it over the target and fsync the target's folder.
 */
#include "base/filewrite.h"

#include "base/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vanta {
namespace {

std::string folderOf(const std::string& path)
{
    // The trailing slash is kept: "conf/Set.ini" gives "conf/", and a bare file name gives ".".
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Flushes the folder, so a rename inside it survives a power cut; a folder that cannot be opened
// for it (some file systems) is left as it is.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write cut short by a signal is retried, a partial write continues from where it
        // stopped, and a zero or failed write gives false.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

void replaceFile(const std::string& path, const std::string& bytes, const std::string& failureText)
{
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Error(failureText);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // The temporary file is removed on every failure after it was created, so the target keeps its
    // old content.
    if (!written || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw Error(failureText);
    }
    syncFolder(folderOf(path));
}

void moveFileIntoPlace(const std::string& from, const std::string& to)
{
    const int fd = ::open(from.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw Error("无法写入文件 " + from + "：" + std::strerror(errno));
    const bool synced = ::fsync(fd) == 0;
    // errno is saved before close, which may change it, so the message gives the reason fsync
    // failed.
    const int err = errno;
    ::close(fd);
    if (!synced)
        throw Error("无法写入文件 " + from + "：" + std::strerror(err));
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw Error("无法替换文件 " + to + "：" + std::strerror(errno));
    syncFolder(folderOf(to));
}

} // namespace vanta
