// Update: the windowless updater. The client downloads "Update.rar" into its folder, starts this
// program and ends. It waits until the client has let go of the program folder, unpacks the
// archive over the folder (refusing it whole when any entry is unsafe, too large for the limit or
// the disk, leaving the old program as it was when anything fails), writes what it did to
// "Update.log", leaves "Update.failed" for the client to show when it could not install, and
// starts the client again, unless the client never let go of the folder. No window; of Set.ini
// only the unpack limit is read; of the arguments only --version and --help are answered.
#include "program/installation.h"
#include "program/startup.h"
#include "base/error.h"
#include "base/version.h"
#include "updater/updaterun.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// How long the client may take to end after it started the updater.
constexpr auto kClientExitWait = std::chrono::seconds(60);

} // namespace

int main(int argc, char** argv)
{
    using namespace vanta;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Update %s\n", version());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("Usage: Update [--version | --help]\n"
                       "\n"
                       "The updater of the VantaLedo client, started by 软件升级: waits until the client has\n"
                       "ended, unpacks Update.rar over its own program folder (refusing an archive with any\n"
                       "unsafe entry or one that unpacks to more than Set.ini's 升级解压上限MB or the free space),\n"
                       "appends what it did to Update.log and starts VantaLedo again. When it cannot install,\n"
                       "Update.failed keeps the reason, which VantaLedo shows at its next start.\n",
                       stdout);
            return 0;
        }
    }
    const std::string folder = startup::executableFolder();
    // The files of a package installation belong to the package manager.
    if (startup::isPackageInstallation(folder)) {
        std::fprintf(stderr, "Update: %s\n", startup::kPackageUpgradeNotice);
        return 1;
    }
    return updater::runUpdate(folder, kClientExitWait);
}
