/*
 * Keeps the log target in file-level state guarded by one mutex, so setFile, setRotation and write
 * may be called from any thread. Each write rotates the file first when it has reached maxBytes,
 * then opens it for appending, writes one stamped and cleaned line and closes it again.
 */
#include "base/applog.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>

#include <unistd.h>

namespace vanta::applog {

namespace {
std::mutex mutex;
std::string path;
std::string program;
std::uintmax_t maxBytes = kDefaultMaxBytes;
int keptFiles = kDefaultKeptFiles;

// One line per entry, and no password check value even if a caller slipped one in.
std::string clean(const std::string& line)
{
    std::string out;
    out.reserve(line.size());
    // E.g. "a\r\nb" and "a\nb" both become "a / b", because a CR LF pair counts as one break.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n')
                ++i;
            out += " / ";
        } else if (c == '$' && line.compare(i, 7, "$argon2") == 0) {
            out += "(hash hidden)";
            // The hash runs to the next blank or quote (it holds '$', '=' and ',' itself).
            while (i + 1 < line.size() && std::string_view(" \t\r\n'\"").find(line[i + 1]) == std::string_view::npos)
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void rotateIfLarge()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // A file that is missing or cannot be measured is left alone; rotation is checked before each
    // entry, so the file can pass maxBytes by one entry.
    if (ec || size < maxBytes)
        return;
    if (keptFiles < 1) {
        fs::remove(path, ec);
        return;
    }
    // With keptFiles 3: path.3 is removed, path.2 becomes path.3, path.1 becomes path.2 and path
    // becomes path.1; errors are ignored through ec.
    fs::remove(path + "." + std::to_string(keptFiles), ec);
    for (int i = keptFiles - 1; i >= 1; --i)
        fs::rename(path + "." + std::to_string(i), path + "." + std::to_string(i + 1), ec);
    fs::rename(path, path + ".1", ec);
}
} // namespace

void setFile(const std::string& file, const std::string& name)
{
    std::lock_guard lock(mutex);
    path = file;
    program = name;
}

void setRotation(std::uintmax_t bytes, int kept)
{
    std::lock_guard lock(mutex);
    maxBytes = bytes;
    keptFiles = kept;
}

void write(const std::string& line)
{
    std::lock_guard lock(mutex);
    if (path.empty())
        return;
    rotateIfLarge();
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return; // a log that cannot be written must not stop the work
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // Without a program name the line holds only the time and the text; otherwise the name and the
    // process ID follow the time.
    if (program.empty())
        std::fprintf(f, "%s %s\n", stamp, clean(line).c_str());
    else
        std::fprintf(f, "%s %s[%ld] %s\n", stamp, program.c_str(), static_cast<long>(::getpid()), clean(line).c_str());
    std::fclose(f);
}

std::string Timer::elapsed() const
{
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

} // namespace vanta::applog
