#pragma once
// The values that describe the running client: where the gateway is, whether the client is online,
// who is logged in, the branch store and its download filters, and the other run-wide values.
// Everything is read and written on the user-interface thread, except the gateway address and the
// session parameters, which the keep-alive worker also reads: those two live under one lock.
#include "config/settings.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vanta {

class Session {
public:
    // The two values the keep-alive worker needs, copied together under the lock.
    struct GatewayLink {
        std::string gatewayAddress;
        std::string sessionParameters;
    };

    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---- Where the client runs and where the gateway is ----
    std::string programFolder;    // ends with a path separator
    std::string loginPageAddress; // setting Vanta登陆页面地址
    std::string accountSetName;   // derived from the login page address
    Settings settings;            // Set.ini, as read at start and changed by the settings dialog

    // A file of the program folder: Set.ini, Ledo.db, SQL.txt, temp.db, Sync.exe.
    std::string file(const std::string& name) const { return programFolder + name; }
    // Keeps a new login page address and the gateway address and account set name that follow.
    void setLoginPageAddress(const std::string& address);

    std::string gatewayAddress() const;
    void setGatewayAddress(const std::string& address);
    std::string sessionParameters() const;
    void setSessionParameters(const std::string& parameters);
    GatewayLink gatewayLink() const;
    void setGatewayLink(const GatewayLink& link);
    // Online exactly while the session parameters are non-empty.
    bool online() const;
    // The automatic switch to offline work after a failed request: empties the session
    // parameters and tells the listener (the main window, so its status and commands follow).
    void goOffline();
    void setOfflineListener(std::function<void()> listener) { offlineListener_ = std::move(listener); }

    // ---- Who works ----
    std::string loginName; // 登陆名
    std::int64_t userId = 0;
    std::string userName;        // 姓名
    std::string branchStoreId;   // 分店ID, as text
    std::string branchStoreName; // 门店信息.名称
    std::string roleString;      // e.g. |2|5|
    bool loginSucceeded = false;
    // The password as typed: kept for reconnecting and for the local check value, never shown or logged.
    const std::string& password() const { return password_; }
    void setPassword(const std::string& password);

    // ---- Download filters (SQL condition fragments beginning with " and ", or empty) ----
    std::string businessFilter;
    std::string stockFilter;
    std::string supplierFilter;
    std::string supplierHidingFilter; // once set it stays set for the run

    // ---- Other run-wide values ----
    std::string uploadReport;
    std::string windowRegistry;       // tags of the open child windows
    double cashReceived = 0;          // of the last collection
    double changeGiven = 0;
    std::string defaultCustomer = "-1"; // customer ID new documents start with, "-1" = none
    std::string currentDocumentKind;    // kind of the document opened from the local list

    // The values for a log or a bug report; the password shows only as "***".
    std::string describe() const;

private:
    mutable std::mutex linkMutex_;
    std::string gatewayAddress_;
    std::string sessionParameters_;
    std::string password_;
    std::function<void()> offlineListener_;
};

} // namespace vanta
