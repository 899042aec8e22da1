#include "documents/editordata.h"

#include "lists/goodsstock.h"

#include <charconv>

namespace vanta::documents {

void EditorData::open(db::Connection& conn, std::int64_t storeId, const std::string& defaultCustomerId)
{
    lines.open(conn);
    // Indexes named before opening are built in one pass as the rows come in.
    Q_KH.addIndex("ID");
    Q_KH.addIndex("会员卡号");
    Q_KH.open(conn, kCustomerListSql);
    Q_KCSP.addIndex("条形码");
    Q_KCSP.addIndex("ID");
    lists::openGoodsStock(Q_KCSP, conn, storeId);
    defaultCustomerName = customerName(defaultCustomerId);
}

std::string EditorData::customerName(const std::string& customerId) const
{
    std::int64_t id = 0;
    const char* end = customerId.data() + customerId.size();
    auto [p, ec] = std::from_chars(customerId.data(), end, id);
    if (customerId.empty() || ec != std::errc() || p != end)
        return {};
    const int row = Q_KH.findRow({{"ID", id}});
    return row > 0 ? Q_KH.row(row).asString("名称") : std::string();
}

void EditorData::close()
{
    lines.close();
    Q_KH.close();
    Q_KCSP.close();
}

} // namespace vanta::documents
