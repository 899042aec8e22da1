#include "app/commands/ui_installation.h"

#include "app/installation.h"
#include "app/tdm.h"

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
