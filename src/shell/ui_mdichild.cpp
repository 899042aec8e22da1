/*
 * Closes an MDI child through its QMdiSubWindow frame when it has one, otherwise closes the widget
 * itself.
 */
#include "shell/ui_mdichild.h"

#include <QMdiSubWindow>

namespace vanta {

void closeMdiChild(QWidget* child)
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget()))
        frame->close();
    else
        child->close();
}

} // namespace vanta
