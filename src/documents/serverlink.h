#pragma once
// What saving and uploading need from the server side and the local database, as plain
// callables, so the save and upload steps can run against the gateway client, a test double
// or a recorded script alike.
#include "localdb/connection.h"

#include <functional>
#include <string>

namespace vanta::documents {

struct ServerLink {
    // True while the session is online (session parameters not empty).
    std::function<bool()> online;
    // The new-number request for a kind code ("SO" -> &GetSOCode=1): the reply body, empty when
    // the server gave no number. Throws when the request fails.
    std::function<std::string(const std::string& kind)> newNumber;
    // The transaction request: takes the statements that go between "Begin Tran" and
    // " Commit Tran ...", returns the reply body ("0" = committed). Throws when the request fails.
    std::function<std::string(const std::string& statements)> transaction;
    // The table query for one SELECT: the reply body decoded to UTF-8. Throws when the request
    // fails.
    std::function<std::string(const std::string& select)> tableQuery;
    // Empties the session parameters: the client works offline from now on.
    std::function<void()> goOffline;
};

// Opens the local database for one piece of work.
using LocalOpener = std::function<db::Connection()>;

// Shows a warning (OK) to the user.
using Warn = std::function<void(const std::string& text)>;

} // namespace vanta::documents
