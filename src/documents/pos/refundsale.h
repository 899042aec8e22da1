#pragma once
// Where a refund finds its sale and the returns already made against it: online the server's
// documents, together with the sales returns made on this computer that the server does not
// hold yet; offline the local documents (a sale only when it was collected at this till).
#include "base/error.h"
#include "documents/pos/refundrules.h"
#include "documents/serverlink.h"
#include "localdb/connection.h"

#include <string>
#include <vector>

namespace vanta::documents {

struct RefundSubject {
    SaleRecord sale;
    std::vector<EarlierReturn> earlier;
    bool fromServer = false; // the sale was read from the server
};

// A request to the gateway failed (not an answer of the gateway): the caller goes offline.
class ServerUnreachable : public Error {
public:
    using Error::Error;
};

// Reads the sale numbered `number` and its earlier returns. Online when link is given. Throws
// vanta::Error "找不到单据 …。" when no sale of that number is held where it is looked for,
// ServerUnreachable when a request fails, vanta::Error with the gateway's text when it refuses.
RefundSubject findSale(db::Connection& conn, const ServerLink* link, const std::string& number);

} // namespace vanta::documents
