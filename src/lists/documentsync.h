#pragma once
// Refreshing the local copy of one server document from the gateway.
#include "localdb/connection.h"

#include <string>

namespace vanta::server {
class TableTransfer;
}

namespace vanta::lists {

// The server table of a family: "进销单据" for "YW", "收付款单" for "CW" (anything else throws).
std::string serverDocumentTable(const std::string& family);

// Deletes the local header and lines of the document and downloads both again from the server,
// all in one local transaction: when a download fails, nothing changed locally and the error
// (vanta::Error or the gateway client's failure) reaches the caller. A document the server no
// longer has is only removed.
void syncServerDocument(db::Connection& conn, server::TableTransfer& transfer, const std::string& family,
                        const std::string& number);

} // namespace vanta::lists
