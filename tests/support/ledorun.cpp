/*
 * Runs the built ledo program as a child through startProgram and waitProgram, either in the
 * background or to its end with the output read back from a file.
 */
#include "support/ledorun.h"

#include "support/childprocess.h"

#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace vanta::test {

pid_t startLedo(const std::string& folder, const std::string& command, const std::string& outputFile,
                const std::string& user)
{
    const std::string exe = std::string(VANTA_BINARY_DIR) + "/src/ledo";
    const std::string pw = folder + "pw.txt";
    // The password file is FOLDER + "pw.txt", so folder must end in a separator, as
    // TempFolder::path does.
    std::vector<std::string> args = {exe, "--dir", folder, "--user", user, "--password-file", pw, command};
    return startProgram(args, outputFile, true);
}

int waitLedo(pid_t pid)
{
    return waitProgram(pid);
}

LedoRun runLedo(const std::string& folder, const std::string& command, const std::string& user)
{
    // The output file sits in the program folder under this process's pid and is removed once
    // read.
    const std::string out = folder + "ledo-" + std::to_string(::getpid()) + ".out";
    LedoRun r;
    r.status = waitLedo(startLedo(folder, command, out, user));
    std::ifstream in(out, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    r.output = ss.str();
    ::unlink(out.c_str());
    return r;
}

} // namespace vanta::test
