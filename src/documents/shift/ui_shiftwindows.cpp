/*
 * Wires the shift window into the program. The main window's N_JBJS command opens it modally, and
 * every POS window made through the wrapped opener gets Ctrl+J, which runs that same command.
 */
#include "documents/shift/ui_shiftwindows.h"

#include "shell/tdm.h"
#include "printing/ui_report.h"

#include <QShortcut>

namespace vanta {

// The command lambda holds the hooks by shared_ptr, so they outlive this call. now stays unset, so
// the window uses the computer's clock.
std::shared_ptr<ShiftHooks> registerShiftWindows(TDM& tdm)
{
    auto hooks = std::make_shared<ShiftHooks>();
    hooks->print = [](const printing::ReportData& data, const std::string& folder) { printing::printReport(data, folder); };
    tdm.openers.commands[QStringLiteral("N_JBJS")] = [hooks](TDM& t, QWidget* parent) {
        openShiftWindow(t, *hooks, parent);
    };
    // The POS opener is wrapped only if one is already set, which is why this must run after the
    // POS window registers.
    if (auto pos = tdm.openers.pos) {
        tdm.openers.pos = [pos](TDM& t) -> QWidget* {
            QWidget* w = pos(t);
            if (w)
                addShiftKey(t, w);
            return w;
        };
    }
    return hooks;
}

// exec blocks until the dialog closes, and the dialog is destroyed on return.
void openShiftWindow(TDM& tdm, ShiftHooks& hooks, QWidget* parent)
{
    TF_Shift w(tdm, hooks, parent);
    w.exec();
}

void addShiftKey(TDM& tdm, QWidget* posWindow)
{
    auto* key = new QShortcut(QKeySequence(kShiftKey), posWindow);
    key->setObjectName(QStringLiteral("SC_Shift"));
    // The key fires only while focus is inside that POS window.
    key->setContext(Qt::WidgetWithChildrenShortcut);
    // The command is looked up at each press, and the top-level window becomes the parent. tdm is
    // captured by reference and must outlive the POS window.
    QObject::connect(key, &QShortcut::activated, posWindow, [&tdm, posWindow] {
        auto it = tdm.openers.commands.find(QStringLiteral("N_JBJS"));
        if (it != tdm.openers.commands.end())
            it->second(tdm, posWindow->window());
    });
}

} // namespace vanta
