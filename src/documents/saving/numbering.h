#pragma once
// Document numbers: local numbers (kind + "-yymmdd-" + "本地-" + counter) made from the drafts
// of the local database, and server numbers asked from the gateway.
#include <optional>
#include <string>

namespace vanta::db {
class Connection;
}
namespace vanta::server {
class GatewayClient;
struct GatewayTarget;
}

namespace vanta::documents {

// Today's date in the local time zone as ISO text "yyyy-mm-dd".
std::string todayIso();
// Accepts "yyyy-mm-dd", "yyyy/mm/dd" (as shown in date fields), with or without a time part;
// returns "yyyy-mm-dd". Throws vanta::Error for text that is not a date.
std::string isoDate(const std::string& dateText);

// Keeps the counter of a local number (kind-yymmdd-本地-nnn) in 本地编号 before the number leaves
// the drafts (renumbered by an upload, or the draft deleted), so that it is never made again on
// this day. Numbers that are not local numbers are ignored.
void rememberLocalNumber(db::Connection& conn, const std::string& number);

// The next counter for a new local number. The counter is kept per document type name and
// document date: one more than the highest three-digit ending among the drafts of that type
// and date. Two cases where that alone would repeat a number are closed: endings that are not
// three digits are left out of the maximum, and the counter also passes every local number
// already made with the same prefix (kind, day, "本地-"), whatever its length or its draft's
// type and date, so a 1000th number, or a draft whose date was changed later, is never repeated;
// nor is one whose draft was uploaded or deleted since (remembered in 本地编号).
int nextLocalCounter(db::Connection& conn, const std::string& kindCode, const std::string& typeName,
                     const std::string& draftTable, const std::string& countDate,
                     const std::string& today);

// A new local number: kindCode + "-yymmdd-" (today) + "本地-" + counter as "000".
// countDate is the document date the counter is kept for (ISO or shown form); today is ISO.
std::string newLocalNumber(db::Connection& conn, const std::string& kindCode,
                           const std::string& typeName, const std::string& draftTable,
                           const std::string& countDate, const std::string& today = todayIso());

// "SO-141214-本地-" for kind SO on 2014-12-14.
std::string localNumberPrefix(const std::string& kindCode, const std::string& todayIsoDate);

// Asks the gateway for a new number of the kind ("&Get" + kind + "Code=1"). nullopt when the
// server gave none (empty body). A reply that is not a number of the kind (the gateway's error
// text, garbage) throws vanta::Error naming it and is never taken as a number; request failures
// propagate.
std::optional<std::string> newServerNumber(server::GatewayClient& client, const server::GatewayTarget& target,
                            const std::string& kindCode);

} // namespace vanta::documents
