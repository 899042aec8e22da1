/*
 * For package installations only, replaces the N_Update command with one that just shows the
 * upgrade notice as a warning.
 */
#include "app/commands/ui_installation.h"

#include "program/installation.h"
#include "shell/tdm.h"

namespace vanta {

void useInstallationCommands(TDM& tdm, bool packageInstallation)
{
    if (!packageInstallation)
        return;
    tdm.openers.commands[QStringLiteral("N_Update")] = [](TDM& t, QWidget*) {
        t.SM().warning(QString::fromUtf8(startup::kPackageUpgradeNotice));
    };
}

} // namespace vanta
