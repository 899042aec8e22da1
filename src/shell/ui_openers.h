#pragma once
// How the main window reaches the child windows without knowing them: each window's module puts
// its opener here (from registerChildWindows at start), and the main window's commands call them
// after their permission checks and the registry tests. A command whose opener is not set does
// nothing.
#include "sync/maintenance.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

class QMdiArea;
class QWidget;

namespace vanta {

class TDM;

struct ChildOpeners {
    // Creates a single-instance child window; the main window adds it to its MDI area. The local
    // connection is open meanwhile when the child needs it (the factory opens its own).
    using WindowFactory = std::function<QWidget*(TDM&)>;

    WindowFactory billLocal; // local documents list (tag "BillLocal")
    WindowFactory billIndex; // business history (no tag; one instance)
    WindowFactory stocks;    // stock query (no tag; one instance)
    // Creates the POS sale window and runs its set-up steps (new number, serials, defaults).
    WindowFactory pos;
    // The money editor opener: opens the receipt or payment editor of a kind (SK, FK) in the MDI
    // area, or brings the open one forward, and registers the kind's tag.
    std::function<void(TDM&, QMdiArea&, const QString& kind, const QString& title)> moneyEditor;
    // The editor opener: opens the goods editor of a document kind in the MDI area, or brings the
    // open one forward, and registers the kind's tag.
    std::function<void(TDM&, QMdiArea&, const QString& kind, const QString& title)> editor;
    // Opens the money editor modally on a stored money draft; returns whether it saved.
    std::function<bool(TDM&, const QString& number, const QString& typeName)> moneyDraft;
    // Refreshes the open local documents list at the same row; the editors call it after they
    // saved or deleted a draft while the registry holds "BillLocal".
    std::function<void(TDM&)> refreshLocalList;

    // Long-lived windows created once after login, after the main window and the busy window
    // (pickers, collection dialog, customer window), in the order registered.
    std::vector<std::function<void(TDM&, QWidget* mainWindow)>> sessionWindows;

    // Menu commands and timer ticks served by other modules, by handler name: "N_SCDJ", "N_QKDJ",
    // "N_XZSJ", "N_BDSJ", "N_SPKC", "N_KHXX", "T_Server", "T_GetQQ", "N_Update", "N9", "N10",
    // "N12". The main window calls them on the user-interface thread.
    std::map<QString, std::function<void(TDM&, QWidget* mainWindow)>> commands;

    // Reopen the session datasets a module owns (Q_KH, Q_KCSP, Q_QQ, Q_KHJL) on the open
    // connection after a maintenance command or the server timer refreshed the local data.
    std::vector<std::function<void(TDM&, db::Connection&, maintenance::Lookups)>> lookupRefreshers;
};

} // namespace vanta
