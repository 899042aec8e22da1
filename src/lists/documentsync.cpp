/*
 * Maps a document family to its server table and refreshes one document's local header and lines
 * by deleting both and downloading them again from the server inside one local transaction.
 */
#include "lists/documentsync.h"

#include "base/error.h"
#include "base/sql.h"
#include "sync/tabletransfer.h"

namespace vanta::lists {

std::string serverDocumentTable(const std::string& family)
{
    if (family == "YW")
        return "进销单据";
    if (family == "CW")
        return "收付款单";
    throw Error("单据类别不正确：" + family);
}

void syncServerDocument(db::Connection& conn, server::TableTransfer& transfer, const std::string& family,
                        const std::string& number)
{
    const std::string table = serverDocumentTable(family);
    // The number is quoted into the text because the transfer takes a condition string; the two
    // local deletes bind the number as a parameter instead.
    const std::string condition = " Where 单据编号=" + sql::quote(number);
    db::Transaction tx(conn);
    conn.execute("Delete From " + table + " Where 单据编号=?", {number});
    conn.execute("Delete From " + table + "明细 Where 单据编号=?", {number});
    transfer.full(table, condition);
    transfer.full(table + "明细", condition);
    tx.commit();
}

} // namespace vanta::lists
