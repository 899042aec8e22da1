#include "documents/saving/documentsave.h"

#include "base/error.h"
#include "base/number.h"
#include "documents/saving/documentstatements.h"
#include "documents/saving/pendingsend.h"

#include <exception>

namespace vanta::documents {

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
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const GoodsLine& l = doc.lines[i];
        if (!l.goodsId && (l.quantity.value_or(0) != 0 || l.amount.value_or(0) != 0)) {
            const int n = static_cast<int>(i) + 1;
            return Refusal{"第" + std::to_string(n) + "行有数量或金额但没有商品！请选择商品或删除该行。", "SDBG", n};
        }
    }
    if (number::general(doc.header.totalQuantity) == "0")
        return Refusal{"商品必须录入！", ""};
    return std::nullopt;
}

std::optional<Refusal> checkMoney(const MoneyDocument& doc)
{
    if (doc.uploaded)
        return Refusal{};
    if (doc.customerId == -1)
        return Refusal{"客户必须输入！", "E_Cus"};
    if (!doc.handlerId)
        return Refusal{"经手人必须输入！", "DBLCB_Manage"};
    return std::nullopt;
}

GoodsTotals goodsTotals(const std::vector<GoodsLine>& lines)
{
    GoodsTotals t;
    for (const GoodsLine& l : lines) {
        if (!l.goodsId)
            continue;
        t.quantity += l.quantity.value_or(0);
        t.amount += l.amount.value_or(0);
    }
    return t;
}

DocumentSave::DocumentSave(LocalOpener openLocal, ServerLink link, Warn warn)
    : openLocal_(std::move(openLocal)), link_(std::move(link)), warn_(std::move(warn))
{
}

namespace {

// Runs a save's local statements in the open transaction. The header update of a stored draft
// must change its row: none changed means the draft is gone or was renumbered meanwhile.
void runStatements(db::Connection& conn, const std::vector<std::string>& statements, bool storedHeaderFirst)
{
    for (std::size_t i = 0; i < statements.size(); ++i) {
        conn.exec(statements[i]);
        if (i == 0 && storedHeaderFirst && conn.changes() != 1)
            throw Error(kDraftGone);
    }
}

// A write failure as the user sees it: the database's own text.
[[noreturn]] void rethrowLocal(const std::exception& e)
{
    if (auto err = dynamic_cast<const Error*>(&e))
        throw *err;
    throw Error(e.what());
}

} // namespace

void DocumentSave::finishSend(SaveResult& result, const SendResult& sent)
{
    result.serverReply = sent.reply;
    result.number = sent.outcome == SendOutcome::Uploaded ? sent.serverNumber : result.number;
    if (sent.outcome == SendOutcome::Uploaded) {
        result.uploaded = true;
        if (sent.foundOnServer && warn_)
            warn_(kFoundOnServer);
    }
    if (sent.requestFailed) {
        // The draft keeps its pending number; the next save or upload asks the server first.
        link_.goOffline();
        result.wentOffline = true;
    }
    result.requestError = sent.failure;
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
    const GoodsTotals totals = goodsTotals(doc.lines);
    doc.header.totalQuantity = totals.quantity;
    doc.header.totalAmount = totals.amount;
    const bool canAsk = mode == SaveMode::Normal && link_.online && link_.online();
    if (doc.stored)
        return saveStoredGoods(doc, canAsk);

    // A new document saved online is numbered by the server before anything is written. An
    // answer that is not a number (an error text, garbage) counts as a failed request.
    std::string serverNumber;
    if (canAsk) {
        try {
            if (auto n = validServerNumber(link_.newNumber(doc.kind), doc.kind))
                serverNumber = *n;
        } catch (const std::exception&) {
            link_.goOffline();
            result.wentOffline = true;
            if (warn_)
                warn_(kOfflineNotice);
        }
        if (!serverNumber.empty())
            doc.number = serverNumber;
    }

    // The draft and, with a server number, its pending mark are committed before sending.
    try {
        db::Connection conn = openLocal_();
        db::Transaction tx(conn);
        runStatements(conn, localGoodsStatements(doc), false);
        if (!serverNumber.empty())
            recordPending(conn, kGoodsFamily, doc.number, serverNumber);
        tx.commit();
    } catch (const std::exception& e) {
        rethrowLocal(e);
    }
    result.number = doc.number;
    result.brief = doc.header.brief;

    if (serverNumber.empty()) {
        result.savedLocally = true;
        return result;
    }

    SendRequest req;
    req.draftNumber = serverNumber;
    req.serverNumber = serverNumber;
    req.recorded = true;
    req.batch = serverGoodsStatements(doc, serverNumber);
    try {
        db::Connection conn = openLocal_();
        finishSend(result, sendDraft(conn, link_, kGoodsFamily, req));
    } catch (const std::exception& e) {
        // The local database could not even be opened after the commit: still pending.
        result.requestError = e.what();
    }
    return result;
}

SaveResult DocumentSave::saveStoredGoods(const GoodsDocument& doc, bool canAsk)
{
    SaveResult result;
    result.number = doc.number;
    result.brief = doc.header.brief;
    try {
        db::Connection conn = openLocal_();
        const DraftState state = readDraftState(conn, kGoodsFamily, doc.number);
        if (!state.exists)
            throw Error(kDraftGone);
        if (state.uploaded)
            throw Error(kDraftUploaded);
        if (state.collected)
            throw Error(kSaleCollected);

        const std::string pending = state.pendingNumber;
        if (!pending.empty()) {
            // Sent before without a clear answer: the server decides before anything changes.
            if (!canAsk)
                throw Error(kPendingUnconfirmed);
            bool present = false;
            try {
                present = existsOnServer(link_, kGoodsFamily, pending);
            } catch (const std::exception& e) {
                link_.goOffline();
                throw Error(std::string(kPendingUnconfirmed) + "\n" + e.what());
            }
            if (present) {
                markUploaded(conn, kGoodsFamily, doc.number, pending);
                result.number = pending;
                result.uploaded = true;
                if (warn_)
                    warn_(kFoundOnServer);
                return result;
            }
        }

        {
            db::Transaction tx(conn);
            const DraftState again = readDraftState(conn, kGoodsFamily, doc.number);
            if (!again.exists)
                throw Error(kDraftGone);
            if (again.uploaded || again.pendingNumber != pending)
                throw Error(kDraftUploaded);
            if (again.collected)
                throw Error(kSaleCollected);
            runStatements(conn, localGoodsStatements(doc), true);
            tx.commit();
        }
        if (pending.empty()) {
            result.savedLocally = true;
            return result;
        }

        // Not on the server: the edited draft goes up under the same number.
        SendRequest req;
        req.draftNumber = doc.number;
        req.serverNumber = pending;
        req.pending = true;
        req.checked = true;
        finishSend(result, sendDraft(conn, link_, kGoodsFamily, req));
    } catch (const std::exception& e) {
        rethrowLocal(e);
    }
    return result;
}

void DocumentSave::saveMoney(const MoneyDocument& doc)
{
    if (doc.uploaded) // on the server already: nothing to save
        return;
    if (doc.stored) {
        // A money draft is only ever sent by the upload; one sent without a clear answer waits
        // for the upload's check, and one gone or uploaded meanwhile is not written.
        DraftState state;
        try {
            db::Connection conn = openLocal_();
            state = readDraftState(conn, kMoneyFamily, doc.number);
        } catch (const std::exception&) {
            throw Error(kMoneySaveFailed);
        }
        if (!state.exists)
            throw Error(kDraftGone);
        if (state.uploaded)
            throw Error(kDraftUploaded);
        if (!state.pendingNumber.empty())
            throw Error(kPendingMoney);
    }
    bool gone = false;
    try {
        db::Connection conn = openLocal_();
        db::Transaction tx(conn);
        const auto statements = localMoneyStatements(doc);
        for (std::size_t i = 0; i < statements.size(); ++i) {
            conn.exec(statements[i]);
            if (i == 0 && doc.stored && conn.changes() != 1) {
                gone = true;
                break;
            }
        }
        if (!gone)
            tx.commit();
    } catch (const std::exception&) {
        throw Error(kMoneySaveFailed);
    }
    if (gone)
        throw Error(kDraftGone);
}

} // namespace vanta::documents
