#pragma once
// Programs the tests and benchmarks start: standard output and error into a log file, standard
// input from /dev/null.
#include <string>
#include <sys/types.h>
#include <vector>

namespace vanta::test {

// Starts args[0] (a path) with the arguments; the log is appended to, or emptied first when
// truncate is set. Returns the child's pid.
pid_t startProgram(const std::vector<std::string>& args, const std::string& logPath, bool truncate = false);
// Waits for a started program; its exit status, or -1 when a signal ended it.
int waitProgram(pid_t pid);
// Starts a program and waits for it.
int runProgram(const std::vector<std::string>& args, const std::string& logPath);

} // namespace vanta::test
