#pragma once
// The first login on a fresh local database: after the gateway accepted the user, the whole
// local copy of the server tables is downloaded in a fixed order, with keep-alive requests between
// the long stages and a progress gauge, and the user's local row gets the password check value.
#include "localdb/connection.h"
#include "session/login.h"
#include "sync/servercopies.h"

#include <cstdint>
#include <string>

namespace vanta::login {

namespace columns = servercopies::columns;

// What the first-time download needs from the server link and the progress window.
class FirstTimeLink {
public:
    virtual ~FirstTimeLink() = default;
    // Empties the server copy tables and adds the seed row of 仓库.
    virtual void clearServerCopies() = 0;
    // A table query read directly (UTF-8 body).
    virtual std::string tableQuery(const std::string& select) = 0;
    virtual void downloadBatch(const std::string& table, const std::string& columns,
                               const std::string& condition) = 0;
    virtual void downloadStatement(const std::string& table, const std::string& select) = 0;
    virtual void keepAlive() = 0;
    virtual void setGauge(int value) = 0;
    virtual void setText(const std::string& text) = 0;
    // Lets the progress window repaint.
    virtual void processEvents() = 0;
    // The connection the downloads write on: the local reads and the password value use it too,
    // since the whole download is one transaction on it.
    virtual db::Connection& local() = 0;
};

struct FirstTimeResult {
    RoleReply role;
    BranchFilters filters;
    bool hideSuppliers = false;
    std::int64_t userId = 0; // 0 with an empty name when no local row matched
    std::string userName;
};

// Runs the download of a first login as one transaction on link.local(): it lands as a whole,
// with the user's password check value, or not at all. Every failure (request, import) reaches
// the caller with the local tables as they were before.
FirstTimeResult runFirstTimeDownload(FirstTimeLink& link, const std::string& loginName,
                                     const std::string& password);

} // namespace vanta::login
