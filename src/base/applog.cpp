#include "base/applog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vanta::applog {

namespace {
std::mutex mutex;
std::string path;
} // namespace

void setFile(const std::string& file)
{
    std::lock_guard lock(mutex);
    path = file;
}

void write(const std::string& line)
{
    std::lock_guard lock(mutex);
    if (path.empty())
        return;
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return; // a log that cannot be written must not stop the work
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(f, "%s %s\n", stamp, line.c_str());
    std::fclose(f);
}

} // namespace vanta::applog
