#include "support/ledorun.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vanta::test {

pid_t startLedo(const std::string& folder, const std::string& command, const std::string& outputFile,
                const std::string& user)
{
    const std::string exe = std::string(VANTA_BINARY_DIR) + "/src/ledo";
    const std::string pw = folder + "pw.txt";
    std::vector<std::string> args = {exe, "--dir", folder, "--user", user, "--password-file", pw, command};
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int waitLedo(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LedoRun runLedo(const std::string& folder, const std::string& command, const std::string& user)
{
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
