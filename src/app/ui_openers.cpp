#include "app/ui_openers.h"

#include "app/tdm.h"

namespace vanta {

void registerChildWindows(TDM& tdm)
{
    // One line per window module, e.g. registerPosWindow(tdm.openers);
    (void)tdm;
}

} // namespace vanta
