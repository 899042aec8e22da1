#pragma once
// The data module: what every window of the session works with. It is created once at start and
// handed to each window's constructor (windows never reach for globals): the program folder, the
// settings, the session state, the message service SM, the local connection (opened around each
// piece of work), the session's datasets, the gateway client and the window registry.
#include "shell/ui_desktopservices.h"
#include "shell/ui_messageservice.h"
#include "shell/ui_openers.h"
#include "shell/windowregistry.h"
#include "localdb/connection.h"
#include "localdb/dataset.h"
#include "server/gatewayclient.h"
#include "session/session.h"

#include <memory>
#include <string>

namespace vanta {

class TF_Loading;

class TDM {
public:
    // programFolder ends with a path separator; sm shows every message box of the session.
    TDM(std::string programFolder, std::unique_ptr<MessageService> sm);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    MessageService& SM() { return *sm_; }
    // Replaces the message service (tests put a scripted one in).
    void setMessageService(std::unique_ptr<MessageService> sm) { sm_ = std::move(sm); }

    // Opening documents and web pages, ending the client (tests put a recording one in).
    DesktopServices& desktop() { return *desktop_; }
    void setDesktopServices(std::unique_ptr<DesktopServices> desktop) { desktop_ = std::move(desktop); }

    const std::string& programFolder() const { return programFolder_; }
    std::string localDbPath() const { return programFolder_ + "Ledo.db"; }
    std::string setIniPath() const { return programFolder_ + "Set.ini"; }

    Settings& settings() { return session.settings; }
    // The window registry over the session's text.
    WindowRegistry registry() { return WindowRegistry(session.windowRegistry); }
    // The session's gateway address and parameters as the server link reads them.
    server::SessionLink& link() { return *link_; }

    // A fresh connection to Ledo.db, opened around one piece of work and closed by going out of
    // scope. Throws vanta::Error when the file cannot be opened.
    db::Connection openLocal() const;

    // Opens the startup lists Q_ZY (active staff), Q_ZH (accounts) and Q_CK (warehouses), detached.
    // Throws vanta::Error "连接数据库失败，请重试！" when they cannot be read.
    void openStartupLists();
    // Reopens them detached, each keeping its row.
    void refreshStartupLists();
    // Opens the session's permission list Q_QX for the role string.
    void openPermissions(db::Connection& conn);
    // Whether Q_QX grants the permission of that exact name.
    bool permitted(const std::string& name) const;

    // The data module's gateway client (created on first use).
    server::GatewayClient& IHTTP();
    void setGatewayOptions(const server::GatewayOptions& options) { gatewayOptions_ = options; }
    const server::GatewayOptions& gatewayOptions() const { return gatewayOptions_; }

    Session session;
    // Openers of the child windows; each window's module registers its own.
    ChildOpeners openers;
    // The busy window, created after login; null before.
    TF_Loading* busy = nullptr;

    db::Dataset Q_ZY; // active staff: ID, 编号, 姓名
    db::Dataset Q_ZH; // cash and bank accounts: ID, 帐号, 名称
    db::Dataset Q_CK; // warehouses: ID, 编号, 名称, 分店ID
    db::Dataset Q_QX; // permissions granted to the user: 名称, 显示

private:
    std::string programFolder_;
    std::unique_ptr<MessageService> sm_;
    std::unique_ptr<DesktopServices> desktop_;
    server::GatewayOptions gatewayOptions_;
    std::unique_ptr<server::GatewayClient> http_;
    std::unique_ptr<server::SessionLink> link_;
};

} // namespace vanta
