/*
 * Saves goods and money documents. The check functions refuse an incomplete document, naming the
 * field to fix. saveGoods writes a goods document to the local drafts in one transaction; when
 * online it first takes a server number and afterwards sends the document to the server. saveMoney
 * only writes locally. The local opener, server link and warning callback are given at
 * construction.
 */
#include "documents/documentsave.h"

#include "base/error.h"
#include "base/number.h"
#include "documents/documentstatements.h"

#include <exception>

namespace vanta::documents {

namespace {

// All statements go through one transaction; a throw from exec skips the commit.
void runLocal(db::Connection& conn, const std::vector<std::string>& statements)
{
    db::Transaction tx(conn);
    for (const auto& s : statements)
        conn.exec(s);
    tx.commit();
}

} // namespace

std::optional<Refusal> checkGoods(const GoodsDocument& doc, SaveWindow window)
{
    const bool pos = window == SaveWindow::Pos;
    if (doc.uploaded)
        return Refusal{};
    if (doc.header.customerId == -1)
        return Refusal{"客户必须输入！", "E_Cus"};
    if (doc.header.salesmanId == 0)
        return Refusal{pos ? "导购员必须输入！" : "业务员必须输入！", "DBLCB_Manage"};
    if (doc.header.keeperId == 0)
        return Refusal{pos ? "出库人必须输入！" : "仓管员必须输入！", "DBLCB_Store"};
    // The quantity is compared as formatted text, so any total that formats as "0" counts as no
    // goods.
    if (number::general(doc.header.totalQuantity) == "0")
        return Refusal{"商品必须录入！", ""};
    return std::nullopt;
}

std::optional<Refusal> checkMoney(const MoneyDocument& doc)
{
    if (doc.customerId == -1)
        return Refusal{"客户必须输入！", "E_Cus"};
    if (!doc.handlerId)
        return Refusal{"经手人必须输入！", "DBLCB_Manage"};
    return std::nullopt;
}

DocumentSave::DocumentSave(LocalOpener openLocal, ServerLink link, Warn warn)
    : openLocal_(std::move(openLocal)), link_(std::move(link)), warn_(std::move(warn))
{
}

SaveResult DocumentSave::saveGoods(GoodsDocument doc, SaveMode mode)
{
    SaveResult result;
    if (doc.uploaded) { // on the server already: nothing to save
        result.reload = false;
        result.number = doc.number;
        return result;
    }
    if (doc.header.brief.empty())
        doc.header.brief = defaultBrief(doc.lines);

    // A new document saved online is numbered by the server before anything is written.
    std::string serverNumber;
    // Only a new, normal-mode save while online asks for a server number; if the request throws,
    // the session goes offline and the save goes on locally under the existing number.
    if (!doc.stored && mode == SaveMode::Normal && link_.online && link_.online()) {
        try {
            serverNumber = link_.newNumber(doc.kind);
        } catch (const std::exception&) {
            link_.goOffline();
            result.wentOffline = true;
            if (warn_)
                warn_(kOfflineNotice);
        }
        // An empty reply keeps the local number, and the save stays local only.
        if (!serverNumber.empty())
            doc.number = serverNumber;
    }

    try {
        db::Connection conn = openLocal_();
        runLocal(conn, localGoodsStatements(doc));
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
    result.number = doc.number;
    result.brief = doc.header.brief;

    // Without a server number the draft stays local, awaiting the upload.
    if (serverNumber.empty()) {
        result.savedLocally = true;
        return result;
    }

    try {
        result.serverReply = link_.transaction(serverGoodsStatements(doc, serverNumber));
    } catch (const std::exception& e) {
        // The draft is stored under the server number and not uploaded; the upload sends it later.
        link_.goOffline();
        result.wentOffline = true;
        result.requestError = e.what();
        return result;
    }
    // Only the reply "0" marks the draft as on the server (服务器=0); any other reply leaves it for
    // the upload.
    if (result.serverReply == "0") {
        db::Connection conn = openLocal_();
        conn.execute("Update 进销草稿 Set 服务器=0 Where 单据编号=?", {serverNumber});
        result.uploaded = true;
    }
    return result;
}

void DocumentSave::saveMoney(const MoneyDocument& doc)
{
    try {
        db::Connection conn = openLocal_();
        runLocal(conn, localMoneyStatements(doc));
    } catch (const std::exception&) {
        throw Error(kMoneySaveFailed);
    }
}

} // namespace vanta::documents
