#pragma once
// The data module: what every window of the session works with. It is created once at start and
// handed to each window's constructor (windows never reach for globals).
#include "app/ui_messageservice.h"
#include "localdb/connection.h"

#include <memory>
#include <string>

namespace vanta {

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

    const std::string& programFolder() const { return programFolder_; }
    std::string localDbPath() const { return programFolder_ + "Ledo.db"; }

    // The key Ledo.db is opened with; the installation's password unless configured otherwise.
    const std::string& localDbKey() const { return localDbKey_; }
    void setLocalDbKey(std::string key) { localDbKey_ = std::move(key); }

    // A fresh connection to Ledo.db, opened around one piece of work and closed by going out of
    // scope. Throws vanta::Error when the file cannot be opened.
    db::Connection openLocal() const;

private:
    std::string programFolder_;
    std::unique_ptr<MessageService> sm_;
    std::string localDbKey_ = VANTA_LOCAL_DB_PASSWORD;
};

} // namespace vanta
