#pragma once
// Starting other programs without a shell: the arguments go to the program as they stand.
#include <string>
#include <vector>

namespace vanta::updater {

struct ProgramRun {
    bool started = false; // false when the program is missing or could not be executed
    bool timedOut = false;
    int exitCode = -1;    // the exit status, -1 when it did not exit normally
    std::string output;   // its standard output (at most the limit given)
    bool outputCut = false;
};

// Runs argv[0] (looked up in PATH, before the fork, when it has no slash) with the arguments, waits at most
// timeoutMs and kills it then. Standard output is collected up to maxOutput bytes; standard input
// and error go to /dev/null.
ProgramRun runProgram(const std::vector<std::string>& argv, int timeoutMs, std::size_t maxOutput = 64u << 20);

// Starts program (a path) with the arguments in folder, detached from this process (it outlives
// it, in its own session, its output discarded) and not waited for. True only when the program
// was really executed: false when it is missing, not executable or could not be started.
bool startDetached(const std::string& program, const std::vector<std::string>& args, const std::string& folder);

} // namespace vanta::updater
