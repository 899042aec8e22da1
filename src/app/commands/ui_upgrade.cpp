#include "app/commands/ui_upgrade.h"

#include "shell/tdm.h"
#include "shell/tf_loading.h"
#include "shell/ui_desktopservices.h"
#include "app/commands/upgrade.h"
#include "base/applog.h"
#include "server/gatewayclient.h"
#include "updater/upgradeinstall.h"

#include <QFileInfo>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>

namespace vanta {
namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Closes the child windows through their own close questions; false when one stays open.
bool closeChildWindows(QWidget* mainWindow)
{
    auto* mdi = mainWindow ? mainWindow->findChild<QMdiArea*>(QStringLiteral("MDI")) : nullptr;
    if (!mdi)
        return true;
    mdi->closeAllSubWindows();
    const auto open = mdi->subWindowList();
    return std::none_of(open.begin(), open.end(), [](const QMdiSubWindow* w) { return !w->isHidden(); });
}

void N_UpdateClick(TDM& tdm, QWidget* mainWindow)
{
    if (!tdm.SM().question(q(upgrade::kQuestion)))
        return;
    // A setting that cannot work is reported before any window is closed.
    if (std::string problem = upgrade::addressProblem(tdm.settings().upgradeAddress); !problem.empty()) {
        tdm.SM().error(q(problem));
        return;
    }
    {
        BusyScope busy(tdm.busy, q(upgrade::kBusyText));
        server::GatewayClient http(tdm.gatewayOptions());
        upgrade::downloadArchive(http, tdm.settings().upgradeAddress, tdm.programFolder());
    }
    // Only now, with a checked archive in place, do the windows close: a failed download or
    // check has left every window as it was.
    if (!closeChildWindows(mainWindow)) {
        applog::write("upgrade: cancelled, a window kept its document");
        return;
    }
    // The client ends only once the updater runs: without it nobody would start the client again.
    if (!upgrade::startUpdater(tdm.programFolder())) {
        tdm.SM().error(QStringLiteral("无法启动升级程序 Update，软件升级未完成。请检查程序文件夹中的 Update。"));
        return;
    }
    tdm.desktop().endClient();
}

// Said on screen and logged when the desktop has nothing to open a file or page with.
void reportNotOpened(TDM& tdm, const std::string& what)
{
    applog::write("not opened (no program to open it with): " + what);
    tdm.SM().warning(QStringLiteral("没有可以打开它的程序（请安装 xdg-utils 和浏览器）：\n") + q(what));
}

void openWebPage(TDM& tdm, const std::string& address)
{
    if (!upgrade::isWebAddress(address)) {
        applog::write("not opened (not an http or https address): " + address);
        return;
    }
    if (!tdm.desktop().openWebPage(q(address)))
        reportNotOpened(tdm, address);
}

void openManual(TDM& tdm)
{
    const std::string path = tdm.programFolder() + upgrade::kManualName;
    if (!QFileInfo::exists(q(path))) {
        applog::write("not opened (missing): " + path);
        tdm.SM().warning(QStringLiteral("找不到帮助文件：\n") + q(path));
        return;
    }
    if (!tdm.desktop().openFile(q(path)))
        reportNotOpened(tdm, path);
}

} // namespace

void showUpgradeFailure(TDM& tdm)
{
    const std::string note = updater::takeFailureNote(tdm.programFolder());
    if (note.empty())
        return;
    applog::write("the last upgrade was not installed: " + note);
    tdm.SM().error(q(note));
}

void registerUpgradeCommands(ChildOpeners& openers)
{
    openers.commands[QStringLiteral("N_Update")] = &N_UpdateClick;
    openers.commands[QStringLiteral("N12")] = [](TDM& tdm, QWidget*) { openManual(tdm); };
    openers.commands[QStringLiteral("N9")] = [](TDM& tdm, QWidget*) {
        openWebPage(tdm, tdm.settings().loginPageAddress);
    };
    openers.commands[QStringLiteral("N10")] = [](TDM& tdm, QWidget*) {
        openWebPage(tdm, tdm.settings().productPageAddress);
    };
}

} // namespace vanta
