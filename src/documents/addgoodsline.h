#pragma once
// AddGoodsLine: builds a priced goods line from a Q_KCSP row in a document's line dataset, or
// raises the quantity of the line that already holds the same goods from the same warehouse.
#include "base/error.h"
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
    // Asked before a sale-side line for a customer is added at a price that is not the
    // customer's, because the gateway stopped answering (in this lookup or an earlier one): the
    // question names the goods and the price taken; false adds nothing (PriceDeclined). Unset:
    // such lines are added without asking.
    std::function<bool(const std::string& question)> confirmOtherPrice;
    // Set when a lookup found the gateway gone and switched offline; cleared by the next lookup
    // the gateway answers. Kept by the caller from one line to the next.
    bool gatewayLost = false;
    bool chosen = false;               // set by AddGoodsLine
};

// The cashier declined a line at a price other than the customer's: nothing was changed.
class PriceDeclined : public Error {
public:
    PriceDeclined() : Error("未按非客户价格添加商品。") {}
};

// The customer price statement sent to the gateway.
std::string customerPriceStatement(std::int64_t storeId, const std::string& customerKey, std::int64_t goodsId);
// Reads the one value of a scalar table-query answer (from its tenth character, without the final
// line break). Throws vanta::Error when it is not a number.
double readScalarAnswer(const std::string& body);

// The unit price of a new line for the goods row (purchase side: last purchase price; sale side:
// the customer price online, the last sale price offline, 0 replaced by the retail price). A
// gateway that cannot be reached switches to offline work when goOffline is set (gatewayLost).
double goodsLinePrice(const db::RowView& goods, GoodsLineContext& ctx);
// What a sale-side price was taken from when it is not the customer's because the gateway was
// lost ("最后售价" or "零售价"); empty when the price is the customer's or no customer is chosen.
std::string otherPriceBasis(const db::RowView& goods, const GoodsLineContext& ctx);
// The remark from production date and shelf life.
std::string goodsLineRemark(const db::RowView& goods);

// Leaves the line in edit state; the caller posts it. Throws vanta::Error (nothing changed) when
// the customer price cannot be had, PriceDeclined when the cashier declined another price. A new
// line at another price than the customer's says so in its remark.
void AddGoodsLine(db::Dataset& target, const db::RowView& goods, GoodsLineContext& ctx);

} // namespace vanta::lists
