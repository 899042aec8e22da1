/*
 * Forks test programs with their output sent into a log file, and reaps them; runProgram chains
 * the two.
 */
#include "support/childprocess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vanta::test {

pid_t startProgram(const std::vector<std::string>& args, const std::string& logPath, bool truncate)
{
    const pid_t pid = ::fork();
    // Only the child runs this. If the log cannot be opened, it keeps the parent's output and
    // error.
    if (pid == 0) {
        const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND), 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs the null-terminated array and does no PATH search, so args[0] must be a
        // path; a failed exec exits 127.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int waitProgram(pid_t pid)
{
    int status = 0;
    // A signal interrupting the wait makes waitpid fail with EINTR, so it is retried.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(const std::vector<std::string>& args, const std::string& logPath)
{
    return waitProgram(startProgram(args, logPath));
}

} // namespace vanta::test
