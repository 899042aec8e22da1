#include "updater/updaterun.h"

#include "base/error.h"
#include "localdb/folderlock.h"
#include "updater/archiveentry.h"
#include "updater/childprocess.h"
#include "updater/upgradeinstall.h"

#include <optional>
#include <thread>
#include <vector>

namespace vanta::updater {
namespace {

// Holds the program folder while the files are replaced, so a client started meanwhile is
// refused instead of running half-replaced files. Waits for the ending client to release it;
// empty (and why in lastError) when it is still held after the wait.
std::optional<db::ProgramFolderLock> waitForFolder(const std::string& folder, std::chrono::milliseconds wait,
                                                   std::string& lastError)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        try {
            return db::ProgramFolderLock(folder, "Update");
        } catch (const Error& e) {
            lastError = e.what();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

} // namespace

int runUpdate(const std::string& folder, std::chrono::milliseconds clientExitWait)
{
    std::vector<std::string> lines{"开始升级。"};
    std::string heldBy;
    std::optional<db::ProgramFolderLock> lock = waitForFolder(folder, clientExitWait, heldBy);
    if (!lock) {
        // The client (or ledo) still runs on the folder: nothing is replaced under it, and no
        // second client is started beside it.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clientExitWait).count();
        const std::string why = "程序文件夹等待 " + std::to_string(seconds) + " 秒后仍被占用（" +
                                withoutFullStop(heldBy) + "），升级未安装";
        lines.push_back(why + "。未启动 VantaLedo。");
        leaveFailureNote(folder, "升级失败：" + why + "。请关闭软件后重新升级。");
        appendLog(folder, lines);
        return 1;
    }
    std::string failure;
    try {
        InstallResult result = installUpgrade(folder);
        lines.insert(lines.end(), result.lines.begin(), result.lines.end());
        failure = result.failure;
    } catch (const std::exception& e) {
        failure = std::string("升级失败：") + withoutFullStop(e.what()) + "。";
        lines.push_back(failure);
    }
    leaveFailureNote(folder, failure);
    lock.reset();
    const bool started = startDetached(folder + "VantaLedo", {}, folder);
    lines.push_back(started ? "已启动 VantaLedo。" : "无法启动 VantaLedo。");
    appendLog(folder, lines);
    return 0;
}

} // namespace vanta::updater
