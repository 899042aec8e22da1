/*
 * Runs other programs through fork and execv, with the program path and argv prepared before the
 * fork so the child only redirects descriptors, executes and reports. runProgram and startDetached
 * both learn whether exec succeeded from a close-on-exec pipe: a successful exec closes its write
 * end and the parent reads end of file, while a failed one writes errno into it first. runProgram
 * also collects standard output under a deadline and reaps the child; startDetached hands its
 * program to a short-lived intermediate process and returns once exec has succeeded or failed.
 */
#include "updater/childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace vanta::updater {
namespace {

// argv as the exec calls take it; prepared before fork, so the child only calls async-signal-safe
// functions.
struct Argv {
    explicit Argv(const std::vector<std::string>& args)
    {
        for (const auto& a : args)
            storage.emplace_back(a.begin(), a.end()), storage.back().push_back('\0');
        // Pointers are taken only after storage is complete, so no later growth moves the strings
        // they point into.
        for (auto& s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::vector<char>> storage;
    std::vector<char*> pointers;
};

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // Reset to -1, so a second call on the same descriptor closes nothing.
    fd = -1;
}

// The program's path: as given when it names a folder, else the first executable of that name
// in PATH; empty when there is none. Resolved before fork, so the child needs no lookup.
std::string resolveProgram(const std::string& name)
{
    // A name with a slash is not searched for; it only has to be executable.
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // An empty PATH element means the current folder, and the <= bound also visits the element
    // after a trailing colon: with "/bin:", /bin/name is tried, then ./name.
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        std::string dir = dirs.substr(start, colon - start);
        start = colon + 1;
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

int waitFor(pid_t pid)
{
    int status = 0;
    // Retries after signals; returns the raw status for the W macros, or -1 on any other error.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

} // namespace

ProgramRun runProgram(const std::vector<std::string>& args, int timeoutMs, std::size_t maxOutput)
{
    ProgramRun run;
    if (args.empty())
        return run;
    std::vector<std::string> resolved = args;
    resolved[0] = resolveProgram(args[0]);
    if (resolved[0].empty())
        return run;
    Argv argv(resolved);
    int out[2] = {-1, -1};
    int report[2] = {-1, -1}; // the child writes errno here when exec fails
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        closeFd(out[0]);
        closeFd(out[1]);
        return run;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int* fd : {&out[0], &out[1], &report[0], &report[1]})
            closeFd(*fd);
        return run;
    }
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 2);
        }
        ::dup2(out[1], 1);
        ::execv(argv.pointers[0], argv.pointers.data());
        const int err = errno;
        if (::write(report[1], &err, sizeof err) < 0) {
        }
        ::_exit(127);
    }
    // The parent's write ends must close before the reads below: the report read ends only once
    // every write end is gone, and the output read reaches end of file only when the child's
    // standard output closes.
    closeFd(out[1]);
    closeFd(report[1]);
    int err = 0;
    ssize_t n = 0;
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    closeFd(report[0]);
    // Zero bytes means exec closed the pipe; the bytes of an errno mean it failed.
    run.started = n == 0;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[65536];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // Waits at most the time left, so a silent child is caught by the deadline check at the
        // top of the loop.
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        const ssize_t got = ::read(out[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Output past maxOutput is still read and dropped, so the child never blocks on a full
        // pipe.
        if (run.output.size() < maxOutput)
            run.output.append(buf, std::min<std::size_t>(static_cast<std::size_t>(got), maxOutput - run.output.size()));
        else
            run.outputCut = true;
    }
    closeFd(out[0]);
    const int status = waitFor(pid);
    if (!run.timedOut && status >= 0 && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    // A failed exec exits with 127; forcing -1 keeps that apart from a program's own exit status.
    if (!run.started)
        run.exitCode = -1;
    return run;
}

bool startDetached(const std::string& program, const std::vector<std::string>& args, const std::string& folder)
{
    // No PATH lookup here: program must already be a path to an executable.
    if (program.empty() || ::access(program.c_str(), X_OK) != 0)
        return false;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    Argv argv(all);
    const std::string dir = folder.empty() ? std::string(".") : folder;
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        closeFd(report[0]);
        closeFd(report[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate child starts the program and ends at once, so the program is adopted
        // by init and never left as a zombie of ours.
        ::setsid();
        // The grandchild inherits the new session made by setsid.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            // Signals ignored here would stay ignored in the program.
            ::signal(SIGPIPE, SIG_DFL);
            if (::chdir(dir.c_str()) != 0) {
                // Runs from wherever it was started.
            }
            ::execv(argv.pointers[0], argv.pointers.data());
            const int err = errno;
            if (::write(report[1], &err, sizeof err) < 0) {
            }
            ::_exit(127);
        }
        // A failed fork is reported like a failed exec, so the parent returns false.
        if (grandchild < 0) {
            const int err = errno;
            if (::write(report[1], &err, sizeof err) < 0) {
            }
        }
        ::_exit(0);
    }
    closeFd(report[1]);
    // The intermediate ends right after its fork, so this wait is short; it also reaps it.
    waitFor(child);
    // The write end closes when the program is executed (close-on-exec) or its starter gave up.
    int err = 0;
    ssize_t n = 0;
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    closeFd(report[0]);
    // The read gives 0 only after the grandchild executed, or its starter ended without writing;
    // an errno or a read error gives false.
    return n == 0;
}

} // namespace vanta::updater
