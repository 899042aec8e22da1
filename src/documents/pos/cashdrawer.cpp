/*
 * Turns the drawer command setting into bytes and writes them to the configured port in one pass.
 * It opens the port, switches it back to blocking and writes until every byte is out, then closes
 * it. Any step that fails ends in the single drawer error, thrown only after the descriptor is
 * closed.
 */
#include "documents/pos/cashdrawer.h"

#include "base/error.h"
#include "base/gbk.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vanta {

const char* const kDrawerFailedText = "钱箱打开失败！请查看钱箱端口、指令。";

std::string drawerCommandBytes(const std::string& command)
{
    if (command == "0")
        return std::string("\x1B\x70\x00\x3C\xFF", 5);
    if (command == "1")
        return std::string("\x1B\x70\x00\x64\x64", 5);
    try {
        return gbk::fromUtf8(command);
    } catch (const Error&) {
        throw Error(kDrawerFailedText);
    }
}

void openCashDrawer(const std::string& port, const std::string& command)
{
    if (port.empty())
        return;
    // The bytes are worked out before the port is opened, so a command with no GBK form throws
    // without touching the port.
    const std::string bytes = drawerCommandBytes(command);
    // Non-blocking open so that a serial line without carrier cannot hang the till; the writes
    // themselves block as usual. No controlling terminal is taken over.
    int fd = ::open(port.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Error(kDrawerFailedText);
    bool ok = true;
    if (int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        ok = false;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried; a write of 0 bytes counts as failure, so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        throw Error(kDrawerFailedText);
}

} // namespace vanta
