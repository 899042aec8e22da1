#include "app/registration.h"

#include "shell/tdm.h"
#include "app/commands/ui_maintenance.h"
#include "app/commands/ui_upgrade.h"
#include "customers/ui_customerwindows.h"
#include "documents/pos/tf_pos.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/shift/ui_shiftwindows.h"
#include "lists/ui_listwindows.h"

namespace vanta {

void registerChildWindows(TDM& tdm)
{
    // One line per window module, e.g. registerPosWindow(tdm.openers);
    auto editors = registerEditorWindows(tdm);
    registerPosWindows(tdm, editors);
    registerShiftWindows(tdm); // after the POS window: it gives each POS window the shift key
    registerListWindows(tdm, editors);
    registerMaintenanceCommands(tdm.openers);
    registerCustomerWindows(tdm);
    registerUpgradeCommands(tdm.openers);
    // The editors' customers and goods with stock follow the maintenance commands' downloads.
    tdm.openers.lookupRefreshers.push_back([editors](TDM&, db::Connection& conn, maintenance::Lookups which) {
        auto& d = editors->data;
        d.finishLoading(); // a reading still under way is older than what the command downloaded
        if (which != maintenance::Lookups::Stock && !d.Q_KH.sql().empty())
            d.Q_KH.reopen(conn);
        if (which != maintenance::Lookups::Customers && !d.Q_KCSP.sql().empty())
            d.Q_KCSP.reopen(conn);
    });
}

} // namespace vanta
