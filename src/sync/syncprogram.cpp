/*
 * Builds the single argument for the Sync helper and starts it detached. The argument joins the
 * gateway address and the session parameters with no separator, then adds the branch store id and
 * three 0/1 flags. For branch 7 with flags true, false, true the text ends in " 7 1 0 1".
 */
#include "sync/syncprogram.h"

#include "updater/childprocess.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vanta::maintenance {

std::string syncParameterText(const SyncParameters& p)
{
    auto flag = [](bool set) { return set ? " 1" : " 0"; };
    return p.gatewayAddress + p.sessionParameters + " " + p.branchStoreId + flag(p.businessFilter) +
           flag(p.supplierFilter) + flag(p.supplierHidingFilter);
}

std::string syncProgramPath(const std::string& programFolder)
{
    // Sync is tried before Sync.exe, and the first one that is a regular file with execute
    // permission wins.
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
    // A missing program gives false without trying to start anything.
    if (path.empty())
        return false;
    return updater::startDetached(path, {parameterText}, programFolder);
}

} // namespace vanta::maintenance
