#pragma once
// The QQ customer pop-up and the customer information window as one module of the session: the
// datasets Q_QQ and Q_KHJL (opened after login, reopened after downloads), the window TF_Customer
// (created once, freed at exit), and the poll run by the main window's T_GetQQ.
#include "customers/qqpoll.h"
#include "localdb/dataset.h"
#include "sync/maintenance.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vanta {

class TDM;
class TF_Customer;

struct CustomerWindows {
    CustomerWindows();
    ~CustomerWindows();
    CustomerWindows(const CustomerWindows&) = delete;
    CustomerWindows& operator=(const CustomerWindows&) = delete;

    db::Dataset Q_QQ;   // customers with a QQ number
    db::Dataset Q_KHJL; // this month's documents of every customer
    QPointer<TF_Customer> window;
    customers::QqPoll poll;
    // The desktop's foreground window; null where none can be read (only the clipboard is polled).
    std::unique_ptr<customers::ForegroundWindowSource> foreground;
    // The clipboard's text (the application's clipboard unless a test sets another).
    std::function<std::string()> clipboard;

    // After login: opens the datasets and creates the window (parent: the main window).
    void start(TDM& tdm, QWidget* mainWindow);
    // Reopens the datasets after a download; Q_KHJL takes this month anew.
    void refresh(db::Connection& conn, maintenance::Lookups which);
    // One tick of T_GetQQ. Never throws and never shows a message: errors go to the log.
    void tick();
    // Shows the card of the first customer whose QQ is the text; nothing when none is.
    void showCard(const std::string& qq);
};

// Registers the session step, the T_GetQQ command and the refresh after downloads in tdm.openers.
std::shared_ptr<CustomerWindows> registerCustomerWindows(TDM& tdm);

} // namespace vanta
