#pragma once
// Where a save takes its inputs from in the running client: the line and serial datasets, the
// gateway client with the session's gateway target, and Ledo.db of the program folder.
#include "documents/savedocument.h"
#include "documents/serverlink.h"
#include "localdb/dataset.h"
#include "server/gatewayclient.h"
#include "server/sessionlink.h"

#include <vector>

namespace vanta::documents {

// Every row of a goods line dataset (fields ID, CKID, CKMC, SPID, SPMC, SL, DW, DJ, CB, JE, BZ,
// BX), blank slots included, in row order. The caller posts a pending edit first.
std::vector<GoodsLine> goodsLinesOf(const db::Dataset& lines);
// Every row of an account line dataset (ID, ZHID, ZHMC, JE, BZ).
std::vector<MoneyLine> moneyLinesOf(const db::Dataset& lines);
// Every row of a serial dataset; its filter (one line's serials) is removed first.
std::vector<SerialRow> serialRowsOf(db::Dataset& serials);

// Requests through the gateway client with the session's current gateway target; going offline
// empties the session parameters.
ServerLink gatewayLink(server::GatewayClient& client, server::SessionLink& session);

// Opens programFolder's Ledo.db with the key for each piece of work.
LocalOpener ledoOpener(std::string programFolder, std::string key);

} // namespace vanta::documents
