#pragma once
// The program's log file: technical details (a network library's own error text, for example)
// that help a technician but must not stand in a message to shop staff, and the course of a run
// (start, login, online state, downloads, uploads). One line per entry, with the time and the
// program's name; the file is rotated by size. Nothing is written until a file is set. Never
// log passwords, password hashes or session parameters.
#include <chrono>
#include <cstdint>
#include <string>

namespace vanta::applog {

// The name of the log file in the program folder (the client and ledo share it; the folder
// lock keeps them from writing at the same time).
inline constexpr const char* kFileName = "VantaLedo.log";
inline constexpr std::uintmax_t kDefaultMaxBytes = 1024 * 1024;
inline constexpr int kDefaultKeptFiles = 3;

// Starts logging to path (empty: stop); program names the writer on every line.
void setFile(const std::string& path, const std::string& program = {});
// Past maxBytes the file becomes path.1 (path.1 becomes path.2, ... up to keptFiles old files).
void setRotation(std::uintmax_t maxBytes, int keptFiles);
// Appends one entry; line breaks inside it become " / ". Anything shaped like a password hash
// is hidden. A log that cannot be written never stops the work.
void write(const std::string& line);

// Measures a piece of work for its log line.
class Timer {
public:
    Timer() : start_(std::chrono::steady_clock::now()) {}
    // The time since the start, e.g. "1.25 s".
    std::string elapsed() const;

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace vanta::applog
