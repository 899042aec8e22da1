/*
 * Wires the customer pop-up into the session. start opens the two datasets on a local connection
 * and creates the window once, and refresh reopens the datasets after downloads. Each T_GetQQ
 * command runs one poll tick, whose finds go to showCard. The poll reads the clipboard and the
 * foreground window through callbacks set here. Errors from a tick or from opening the datasets
 * are written to the application log rather than raised.
 */
#include "customers/ui_customerwindows.h"

#include "shell/tdm.h"
#include "base/applog.h"
#include "customers/customerrecords.h"
#include "customers/tf_customer.h"
#include "customers/ui_foregroundwindow.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vanta {

CustomerWindows::CustomerWindows()
{
    // toStdString yields UTF-8; without a clipboard object the text reads as empty.
    clipboard = [] {
        QClipboard* c = QGuiApplication::clipboard();
        return c ? c->text(QClipboard::Clipboard).toStdString() : std::string();
    };
    poll.setLog([](const std::string& line) { applog::write(line); });
}

CustomerWindows::~CustomerWindows()
{
    // The window shows Q_KHJL, a member: it goes first.
    delete window.data();
}

void CustomerWindows::start(TDM& tdm, QWidget* mainWindow)
{
    poll.setChatWindowClass(tdm.settings().qqChatWindowClass);
    // A source set before start, as a test may do, is kept.
    if (!foreground)
        foreground = createForegroundWindowSource();
    try {
        db::Connection conn = tdm.openLocal();
        customers::openQqCustomers(Q_QQ, conn);
        customers::openCustomerRecords(Q_KHJL, conn, customers::currentLocalMonth());
    } catch (const std::exception& e) {
        // The pop-up then finds no customer; the rest of the session goes on.
        applog::write(std::string("QQ弹屏: 打开客户列表失败: ") + e.what());
    }
    // A second start keeps the existing window, which stays bound to the same two datasets.
    if (!window)
        window = new TF_Customer(Q_QQ, Q_KHJL, mainWindow);
}

void CustomerWindows::refresh(db::Connection& conn, maintenance::Lookups which)
{
    // Stock downloads touch neither dataset. Q_QQ reopens only if it was opened before (non-empty
    // SQL), and Q_KHJL only on a full refresh, with the month worked out again.
    if (which == maintenance::Lookups::Stock)
        return;
    if (!Q_QQ.sql().empty())
        Q_QQ.reopen(conn);
    if (which == maintenance::Lookups::All && !Q_KHJL.sql().empty())
        customers::openCustomerRecords(Q_KHJL, conn, customers::currentLocalMonth());
}

void CustomerWindows::showCard(const std::string& qq)
{
    // No card when the window was never made or is gone, or when no customer has the number; a
    // match leaves Q_QQ on that customer, which current() then reads.
    if (!window || !customers::locateQq(Q_QQ, qq))
        return;
    window->showCard(QString::fromStdString(customers::customerCardText(Q_QQ.current())));
}

void CustomerWindows::tick()
{
    try {
        customers::QqPoll::Sources sources;
        // A visible window makes the poll skip this tick.
        sources.cardVisible = window && window->isVisible();
        sources.clipboard = clipboard;
        // Without a source, the foreground callback stays empty.
        if (foreground)
            sources.foreground = [this] { return foreground->current(); };
        poll.tick(sources, [this](const std::string& qq) { showCard(qq); });
    } catch (const std::exception& e) {
        applog::write(std::string("QQ弹屏: ") + e.what());
    } catch (...) {
        applog::write("QQ弹屏: unknown error");
    }
}

std::shared_ptr<CustomerWindows> registerCustomerWindows(TDM& tdm)
{
    auto cw = std::make_shared<CustomerWindows>();
    // Each lambda holds a copy of the shared pointer, so the module lives as long as tdm keeps
    // these entries.
    tdm.openers.sessionWindows.push_back([cw](TDM& t, QWidget* main) { cw->start(t, main); });
    tdm.openers.commands[QStringLiteral("T_GetQQ")] = [cw](TDM&, QWidget*) { cw->tick(); };
    tdm.openers.lookupRefreshers.push_back(
        [cw](TDM&, db::Connection& conn, maintenance::Lookups which) { cw->refresh(conn, which); });
    return cw;
}

} // namespace vanta
