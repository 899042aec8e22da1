#pragma once
// AddGoodsLine: builds a priced goods line from a Q_KCSP row in a document's line dataset, or
// raises the quantity of the line that already holds the same goods from the same warehouse.
#include "localdb/dataset.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vanta::lists {

// What the goods picker holds for the line it builds; callers set kind and customer before use.
struct GoodsLineContext {
    std::string kindCode;              // IO, IB, SO, SB, PG, or YW for a draft opened from the list
    std::string currentDocumentKind;   // for YW: the first two characters of the draft's number
    std::string customerKey = "-1";    // the caller's customer id as text
    std::int64_t storeId = 0;          // branch store id
    std::int64_t defaultWarehouseId = 0;
    std::string defaultWarehouseName;
    bool online = false;
    // Sends a table query to the gateway and returns the body; throws when the request fails.
    std::function<std::string(const std::string& sql)> tableQuery;
    // Called when the gateway cannot be reached for a price: the session goes offline and says
    // so; the line then takes the offline price instead of failing the scan.
    std::function<void()> goOffline;
    bool chosen = false;               // set by AddGoodsLine
};

// The customer price statement sent to the gateway.
std::string customerPriceStatement(std::int64_t storeId, const std::string& customerKey, std::int64_t goodsId);
// Reads the one value of a scalar table-query answer (from its tenth character, without the final
// line break). Throws vanta::Error when it is not a number.
double readScalarAnswer(const std::string& body);

// The unit price of a new line for the goods row (purchase side: last purchase price; sale side:
// the customer price online, the last sale price offline, 0 replaced by the retail price). A
// gateway that cannot be reached switches to offline work when goOffline is set.
double goodsLinePrice(const db::RowView& goods, const GoodsLineContext& ctx);
// The remark from production date and shelf life.
std::string goodsLineRemark(const db::RowView& goods);

// Leaves the line in edit state; the caller posts it. Throws vanta::Error (nothing changed) when
// the customer price cannot be had.
void AddGoodsLine(db::Dataset& target, const db::RowView& goods, GoodsLineContext& ctx);

} // namespace vanta::lists
