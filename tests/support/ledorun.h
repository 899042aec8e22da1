#pragma once
// Runs the built `ledo` on a program folder: to its end (exit status and output), or in the
// background for tests that run two at once or kill it.
#include <string>
#include <sys/types.h>

namespace vanta::test {

struct LedoRun {
    int status = -1;    // exit status; -1 when it did not exit normally
    std::string output; // stdout and stderr together
};

// "ledo --dir FOLDER --user USER --password-file FOLDER/pw.txt COMMAND" to its end.
LedoRun runLedo(const std::string& folder, const std::string& command, const std::string& user = "boss");

// The same started in the background with its output going to outputFile; returns its pid.
pid_t startLedo(const std::string& folder, const std::string& command, const std::string& outputFile,
                const std::string& user = "boss");

// Waits for a started ledo; its exit status, or -1 (killed by a signal).
int waitLedo(pid_t pid);

} // namespace vanta::test
