#include "app/ui_openers.h"

#include "app/tdm.h"
#include "app/ui_maintenance.h"
#include "documents/ui_editorwindows.h"

namespace vanta {

void registerChildWindows(TDM& tdm)
{
    // One line per window module, e.g. registerPosWindow(tdm.openers);
    registerEditorWindows(tdm);
    registerMaintenanceCommands(tdm.openers);
}

} // namespace vanta
