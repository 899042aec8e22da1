/*
 * Guards a program folder with an exclusive, non-blocking flock on its lock file, in which the
 * holder's program, pid and host are written as key=value lines. When the lock is refused, the
 * constructor reads that text back, parses it into a LockHolder and throws the message
 * folderBusyMessage builds from it. release empties the file before unlocking, and a move hands
 * the descriptor over, leaving the source unheld.
 */
#include "localdb/folderlock.h"

#include "base/error.h"
#include "localdb/localdatabase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vanta::db {
namespace {

std::string hostName()
{
    char buf[256] = {};
    // The zeroed buffer and the size minus one keep a terminating zero even when a long name is
    // cut off.
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return buf;
}

// "program=...\npid=...\nhost=...\n"; fields that are missing stay empty.
LockHolder parseHolder(const std::string& text)
{
    // Lines without '=' and unknown keys are skipped, a later duplicate key wins, and a pid strtol
    // cannot read stays 0, which the caller treats as not yet written; "pid=42\n" alone gives pid
    // 42 with empty program and host.
    LockHolder h;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? text.size() : nl + 1;
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "program")
            h.program = value;
        else if (key == "pid")
            h.pid = std::strtol(value.c_str(), nullptr, 10);
        else if (key == "host")
            h.host = value;
    }
    return h;
}

std::string readHolderText(int fd)
{
    std::string text;
    char buf[512];
    ssize_t n = 0;
    off_t at = 0;
    // pread from an explicit offset leaves the descriptor's position alone; reading stops at end
    // of file, on an error, or once 4096 bytes or more are gathered.
    while ((n = ::pread(fd, buf, sizeof buf, at)) > 0 && text.size() < 4096) {
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

} // namespace

std::string folderBusyMessage(const LockHolder& h)
{
    std::string who = h.program.empty() ? std::string("另一个程序") : h.program;
    std::string detail;
    if (h.pid > 0)
        detail = "进程号 " + std::to_string(h.pid);
    if (!h.host.empty())
        detail += (detail.empty() ? "" : "，") + std::string("计算机 ") + h.host;
    if (!detail.empty())
        who += "（" + detail + "）";
    return "程序文件夹正在被 " + who + " 使用，同一时间只能有一个程序处理本地数据。请等它结束后再试。";
}

ProgramFolderLock::ProgramFolderLock(const std::string& programFolder, const std::string& program)
{
    const std::string path = programFolder + kLockFileName;
    // No O_TRUNC: the file is opened before the lock is known to be ours, and truncating would
    // wipe the current holder's text.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Error("无法锁定程序文件夹：无法打开文件 " + path + "（" + std::strerror(errno) + "）。");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err != EWOULDBLOCK) {
            ::close(fd);
            throw Error("无法锁定程序文件夹：" + path + "（" + std::strerror(err) + "）。");
        }
        // The holder writes its name right after taking the lock; give it a moment.
        LockHolder holder;
        // Up to 20 reads about 10 ms apart; if no positive pid shows up, the message is built from
        // whatever fields were read.
        for (int i = 0; i < 20; ++i) {
            holder = parseHolder(readHolderText(fd));
            if (holder.pid > 0)
                break;
            ::usleep(10000);
        }
        ::close(fd);
        throw Error(folderBusyMessage(holder));
    }
    const std::string text =
        "program=" + program + "\npid=" + std::to_string(::getpid()) + "\nhost=" + hostName() + "\n";
    // Truncating first drops a longer text a killed holder left behind; a short write counts as
    // failure.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        const int err = errno;
        ::close(fd);
        throw Error("无法锁定程序文件夹：无法写入文件 " + path + "（" + std::strerror(err) + "）。");
    }
    fd_ = fd;
}

ProgramFolderLock::~ProgramFolderLock() { release(); }

ProgramFolderLock::ProgramFolderLock(ProgramFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ProgramFolderLock& ProgramFolderLock::operator=(ProgramFolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void ProgramFolderLock::release()
{
    // Calling it again is harmless: a released or moved-from lock has fd_ -1.
    if (fd_ < 0)
        return;
    // The file stays: removing it would let a waiting program lock a name that is gone.
    if (::ftruncate(fd_, 0) != 0) {
    }
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

void removeLeftoverFiles(const std::string& programFolder)
{
    for (const std::string& name : ownTemporaryFiles())
        for (const char* suffix : {"", "-journal"})
            std::remove((programFolder + name + suffix).c_str());
}

} // namespace vanta::db
