#pragma once
// The program's log file: technical details (a network library's own error text, for example)
// that help a technician but must not stand in a message to shop staff. One line per entry,
// with the time. Nothing is written until a file is set. Never log passwords or session data.
#include <string>

namespace vanta::applog {

void setFile(const std::string& path);
void write(const std::string& line);

} // namespace vanta::applog
