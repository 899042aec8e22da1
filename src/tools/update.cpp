// Update: the windowless updater. The client downloads "Update.rar" into its folder, starts this
// program and ends. It waits until the client has let go of the program folder, unpacks the
// archive over the folder (refusing it whole when any entry is unsafe, leaving the old program as
// it was when anything fails), writes what it did to "Update.log" and starts the client again in
// every case. No window, no settings; of the arguments only --version and --help are answered.
#include "app/installation.h"
#include "app/startup.h"
#include "base/error.h"
#include "base/version.h"
#include "localdb/folderlock.h"
#include "updater/childprocess.h"
#include "updater/upgradeinstall.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// How long the client may take to end after it started the updater.
constexpr auto kClientExitWait = std::chrono::seconds(60);

// Holds the program folder while the files are replaced, so a client started meanwhile is
// refused instead of running half-replaced files. Waits for the ending client to release it.
vanta::db::ProgramFolderLock waitForFolder(const std::string& folder, std::vector<std::string>& lines)
{
    const auto deadline = std::chrono::steady_clock::now() + kClientExitWait;
    std::string lastError;
    while (true) {
        try {
            return vanta::db::ProgramFolderLock(folder, "Update");
        } catch (const vanta::Error& e) {
            lastError = e.what();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    lines.push_back("等待客户端结束超时，仍然继续升级：" + lastError);
    return {};
}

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
                       "unsafe entry), appends what it did to Update.log and starts VantaLedo again.\n",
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
    std::vector<std::string> lines{"开始升级。"};
    {
        db::ProgramFolderLock lock = waitForFolder(folder, lines);
        try {
            updater::InstallResult result = updater::installUpgrade(folder);
            lines.insert(lines.end(), result.lines.begin(), result.lines.end());
        } catch (const std::exception& e) {
            lines.push_back(std::string("升级失败：") + e.what());
        }
    }
    const bool started = updater::startDetached(folder + "VantaLedo", {}, folder);
    lines.push_back(started ? "已启动 VantaLedo。" : "无法启动 VantaLedo。");
    updater::appendLog(folder, lines);
    return 0;
}
