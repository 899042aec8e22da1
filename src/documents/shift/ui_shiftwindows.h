#pragma once
// The shift window's place in the program: the main window's command 交班结算 (N_JBJS) and the
// POS window's key Ctrl+J open it for the logged-in cashier.
#include "documents/shift/tf_shift.h"

#include <QKeySequence>

#include <memory>

class QWidget;

namespace vanta {

class TDM;

// The POS window's key for the shift window (no other POS command uses it).
inline constexpr QKeyCombination kShiftKey = Qt::CTRL | Qt::Key_J;

// Registers the command and wraps the POS opener so each POS window gets the key. Call after the
// POS window's own registration. Returns the hooks the window prints through.
std::shared_ptr<ShiftHooks> registerShiftWindows(TDM& tdm);

// Opens the shift window modally over the given window.
void openShiftWindow(TDM& tdm, ShiftHooks& hooks, QWidget* parent);

// Gives a POS window the key that opens the shift window.
void addShiftKey(TDM& tdm, QWidget* posWindow);

} // namespace vanta
