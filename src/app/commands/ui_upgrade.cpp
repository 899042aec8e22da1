#include "app/commands/ui_upgrade.h"

#include "app/tdm.h"
#include "app/tf_loading.h"
#include "app/ui_desktopservices.h"
#include "app/commands/upgrade.h"
#include "base/applog.h"
#include "server/gatewayclient.h"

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
    if (!closeChildWindows(mainWindow))
        return;
    {
        BusyScope busy(tdm.busy, q(upgrade::kBusyText));
        server::GatewayClient http(tdm.gatewayOptions());
        upgrade::downloadArchive(http, tdm.settings().upgradeAddress, tdm.programFolder());
    }
    // The client ends only once the updater runs: without it nobody would start the client again.
    if (!upgrade::startUpdater(tdm.programFolder())) {
        tdm.SM().error(QStringLiteral("无法启动升级程序 Update，软件升级未完成。请检查程序文件夹中的 Update。"));
        return;
    }
    tdm.desktop().endClient();
}

void openWebPage(TDM& tdm, const std::string& address)
{
    if (!upgrade::isWebAddress(address)) {
        applog::write("not opened (not an http or https address): " + address);
        return;
    }
    tdm.desktop().openWebPage(q(address));
}

} // namespace

void registerUpgradeCommands(ChildOpeners& openers)
{
    openers.commands[QStringLiteral("N_Update")] = &N_UpdateClick;
    openers.commands[QStringLiteral("N12")] = [](TDM& tdm, QWidget*) {
        tdm.desktop().openFile(q(tdm.programFolder() + upgrade::kManualName));
    };
    openers.commands[QStringLiteral("N9")] = [](TDM& tdm, QWidget*) {
        openWebPage(tdm, tdm.settings().loginPageAddress);
    };
    openers.commands[QStringLiteral("N10")] = [](TDM& tdm, QWidget*) {
        openWebPage(tdm, tdm.settings().productPageAddress);
    };
}

} // namespace vanta
