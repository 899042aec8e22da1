#pragma once
// The menu commands of "系统维护" that keep the local data (N_BDSJ, N_XZSJ, N_SPKC, N_KHXX,
// N_QKDJ), the upload of local drafts (N_SCDJ) and the server timer's tick (T_Server), as the
// main window's command handlers: confirmation, busy window, timer pause, result message. The
// work itself is the maintenance core.
#include "shell/ui_openers.h"

namespace vanta {

class TDM;

void registerMaintenanceCommands(ChildOpeners& openers);

// The lookup refresh of the session: Q_QX (which may set the supplier hiding filter), the
// startup lists and whatever the modules registered in lookupRefreshers.
void refreshSessionLookups(TDM& tdm, db::Connection& conn, maintenance::Lookups which);

} // namespace vanta
