#pragma once
// Closing a window that lives in the main window's MDI area: its frame (the tab) closes with it,
// so no empty tab is left behind. The window's own close handling (questions) still decides.
class QWidget;

namespace vanta {

void closeMdiChild(QWidget* child);

} // namespace vanta
