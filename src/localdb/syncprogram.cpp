#include "localdb/syncprogram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vanta::maintenance {

std::string syncParameterText(const SyncParameters& p)
{
    auto flag = [](bool set) { return set ? " 1" : " 0"; };
    return p.gatewayAddress + p.sessionParameters + " " + p.branchStoreId + flag(p.businessFilter) +
           flag(p.supplierFilter) + flag(p.supplierHidingFilter);
}

std::string syncProgramPath(const std::string& programFolder)
{
    for (const char* name : {"Sync", "Sync.exe"}) {
        const std::string path = programFolder + name;
        struct stat st{};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

bool startSyncProgram(const std::string& programFolder, const std::string& parameterText)
{
    const std::string path = syncProgramPath(programFolder);
    if (path.empty())
        return false;
    // Everything the children touch is prepared before fork: they only call async-signal-safe
    // functions (the keep-alive worker may hold locks in this process).
    std::vector<char> program(path.begin(), path.end());
    program.push_back('\0');
    std::vector<char> argument(parameterText.begin(), parameterText.end());
    argument.push_back('\0');
    char* argv[] = {program.data(), argument.data(), nullptr};
    std::string folder = programFolder.empty() ? std::string(".") : programFolder;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The intermediate child starts the program and ends at once, so the program is adopted
        // by init and never left as a zombie of ours.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            if (::chdir(folder.c_str()) != 0) {
                // Runs from wherever it was started.
            }
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vanta::maintenance
