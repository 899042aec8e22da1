#pragma once
// The shift in the local database: which documents belong to the open shift of a cashier on this
// till, the server's copies of those already on the server, and the closed shifts in 交班记录.
// A closed shift's documents carry its ID in 交班ID (进销草稿 and 收付草稿), which an upload's
// renumbering keeps, so a document is counted in one shift only and a closed shift never changes.
// A sale still held at a close carries minus that shift's ID: whenever it is collected, the open
// shift counts it whatever its date.
#include "documents/shift/shiftfigures.h"
#include "localdb/connection.h"

#include <functional>
#include <string>
#include <vector>

namespace vanta::shift {

// Who closes and where.
struct ShiftContext {
    std::int64_t userId = 0;
    std::string userName;
    std::int64_t storeId = 0;
    std::string till;  // this computer's name
    std::string now;   // "yyyy-mm-dd hh:mm:ss"
};

// A held sale not yet paid.
struct HeldSale {
    std::string number;
    std::string date;  // yyyy/mm/dd
    double amount = 0; // 实收金额
};

// A local draft of the open shift: the amounts as stored locally, and whether it is on the server.
struct LocalDocument {
    ShiftDocument doc;
    bool uploaded = false; // 服务器 = 0: the same number is on the server
};

// The open shift of a cashier on this till, read from Ledo.db.
struct OpenShift {
    std::string start;           // the last close on this till, else today's start
    bool floatDeclared = false;  // the last close declared the float; else the cashier types it
    Cents openingFloat = 0;      // the float the last close left for this shift
    std::vector<LocalDocument> documents;
    std::vector<HeldSale> held;
};

OpenShift readOpenShift(db::Connection& conn, const ShiftContext& ctx);

// Sends one SELECT to the gateway and returns the table answer as sent (GBK bytes).
using ServerQuery = std::function<std::string(const std::string& select)>;

// The server's copies of the uploaded documents (by number), asked in batches. Throws what the
// query throws, or vanta::Error on an answer that is not a table.
std::vector<ShiftDocument> serverDocuments(db::Connection& conn, const std::vector<LocalDocument>& local,
                                           const ServerQuery& query);

// The open shift with its documents merged and counted: online, the uploaded documents are read
// from the server (serverQuery set); offline, or when the gateway fails, from the local drafts.
struct GatheredShift {
    OpenShift open;
    std::vector<ShiftDocument> documents; // each counted once
    ShiftFigures figures;                 // with the open shift's float
    bool online = false;                  // the server answered for the uploaded documents
    std::string source;                   // what the window says about where the figures come from
    std::string serverError;              // the gateway's failure, when it did not answer
};

GatheredShift gatherShift(db::Connection& conn, const ShiftContext& ctx, const ServerQuery& serverQuery);

// A closed shift as 交班记录 keeps it.
struct ShiftRecord {
    std::int64_t id = 0;
    std::string till;
    std::int64_t userId = 0;
    std::string userName;
    std::int64_t storeId = 0;
    std::string start;
    std::string end;
    std::string source; // where the figures came from, as the window said it
    ShiftFigures figures;
    Cents counted = 0;
    Cents difference = 0; // counted - expected
    std::string countDetail;
    Cents nextFloat = 0;  // left in the drawer for the next shift
};

// The record of the figures and the count, as the window is about to close it.
ShiftRecord makeRecord(const ShiftContext& ctx, const OpenShift& open, const ShiftFigures& figures,
                       const std::string& source, const CashCount& count, Cents nextFloat);

// Stores the record and marks the documents it counted, in one transaction; returns its ID.
// Throws vanta::Error (nothing stored) on failure.
std::int64_t closeShift(db::Connection& conn, ShiftRecord& record, const std::vector<ShiftDocument>& documents);

// Closed shifts that ended on or after the date (yyyy-mm-dd), newest first.
std::vector<ShiftRecord> listShifts(db::Connection& conn, const std::string& sinceDate);
// One closed shift; throws vanta::Error when there is none with that ID.
ShiftRecord readShift(db::Connection& conn, std::int64_t id);

// The closed shifts as CSV (a header line, then one line per shift), for `ledo shifts`.
std::string shiftsCsv(const std::vector<ShiftRecord>& shifts);

// How many days back the list of past shifts reaches.
inline constexpr int kShiftListDays = 90;

} // namespace vanta::shift
