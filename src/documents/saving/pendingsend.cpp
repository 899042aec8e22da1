/*
 * Sends one stored draft to the server under a chosen server number so that it lands there once,
 * with the draft's 服务器 column as the state shared between attempts. sendDraft is the entry point:
 * a pending, unchecked request first asks existsOnServer and, when the number is found, only marks
 * the draft uploaded; a first send commits the pending mark with recordPending. It then reuses or
 * builds the batch, sends it with link.transaction and classifies the reply: a commit renumbers
 * the draft through markUploaded, a refusal of a first send clears the mark, and anything unclear
 * leaves the mark for the next attempt.
 */
#include "documents/saving/pendingsend.h"

#include "base/error.h"
#include "base/sql.h"
#include "documents/saving/documentstatements.h"
#include "documents/saving/numbering.h"
#include "server/gatewayreply.h"

#include <exception>
#include <vector>

namespace vanta::documents {

namespace {

// One selected row, with the declared column type stored at the same index as each value so that
// serverLiteral can format the value by its type.
struct Row {
    std::vector<db::Value> values;
    std::vector<std::string> types;
};

// Every row of a select, with the declared column types.
std::vector<Row> readRows(db::Connection& conn, const std::string& sql, const std::vector<db::Value>& params)
{
    // Parameters bind in order, and columns are read in select order, so index 0 is always the
    // first selected column.
    db::Statement st(conn, sql);
    st.bindAll(params);
    std::vector<Row> rows;
    while (st.step()) {
        Row r;
        for (int c = 0; c < st.columnCount(); ++c) {
            r.values.push_back(st.value(c));
            r.types.push_back(st.columnDeclType(c));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// The server number + the row's further values: the first value read is the draft's number.
std::string valuesAfterNumber(const Row& r, const std::string& number, bool header)
{
    // Index 0 is dropped and the quoted server number takes its place, so every select passed
    // through here must list 单据编号 first; each further value goes through serverLiteral with the
    // header flag.
    std::string out = sql::quote(number);
    for (std::size_t i = 1; i < r.values.size(); ++i)
        out += ',' + serverLiteral(r.values[i], r.types[i], header);
    return out;
}

// Strips one pair of surrounding double quotes and folds each doubled quote inside into one: the
// field "a""b" (six characters) becomes a"b. Text without both outer quotes, including a lone
// quote, comes back unchanged.
std::string unquoted(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        std::string out;
        for (std::size_t i = 1; i + 1 < field.size(); ++i) {
            out += field[i];
            if (field[i] == '"' && i + 2 < field.size() && field[i + 1] == '"')
                ++i;
        }
        return out;
    }
    return std::string(field);
}

// Not yet on the server: Null, or a pending server number (a text).
const char* const kNotUploaded = "(服务器 Is Null Or 服务器<>0)";

} // namespace

// With no matching row every field keeps its default, so exists is false.
DraftState readDraftState(db::Connection& conn, const DraftFamily& family, const std::string& number)
{
    DraftState s;
    // POS状态 is selected only for goods drafts; the family.goods test on the collected line
    // short-circuits, so column 1 is never read for money drafts.
    db::Statement st(conn, std::string("Select 服务器") + (family.goods ? ",POS状态" : "") + " From " +
                               family.draftTable + " Where 单据编号=?");
    st.bind(1, number);
    if (!st.step())
        return s;
    s.exists = true;
    s.collected = family.goods && !st.isNull(1) && st.integer(1) == 2; // POS状态: collected
    // The mark may come back as an integer, a real or text. Zero in any of these, or the text "0",
    // means uploaded; any other text is the pending server number; Null or a nonzero number leaves
    // both fields empty.
    const db::Value v = st.value(0);
    if (auto i = std::get_if<std::int64_t>(&v))
        s.uploaded = *i == 0;
    else if (auto d = std::get_if<double>(&v))
        s.uploaded = *d == 0;
    else if (auto t = std::get_if<std::string>(&v)) {
        if (*t == "0")
            s.uploaded = true;
        else
            s.pendingNumber = *t;
    }
    return s;
}

// The commit test runs before the error test, and only a body that matches neither is Unclear.
ReplyKind classifyTransactionReply(std::string_view body)
{
    if (server::reply::isCommitted(body))
        return ReplyKind::Committed;
    if (server::reply::isErrorText(body))
        return ReplyKind::Refused;
    return ReplyKind::Unclear;
}

std::optional<std::string> validServerNumber(const std::string& reply, const std::string& kind)
{
    if (reply.empty())
        return std::nullopt;
    // 150 bytes allows 50 characters of up to three bytes each. A control character, DEL or a
    // single quote anywhere also rejects the reply.
    bool printable = reply.size() <= 50 * 3; // at most 50 characters of up to three bytes
    for (unsigned char c : reply)
        if (c < 0x20 || c == 0x7F || c == '\'')
            printable = false;
    // The reply must start with the kind and carry more after it: for kind SO, "SO" alone throws
    // while "SO-141214-0001" passes. The error shows at most 80 characters of the shown text.
    if (!printable || reply.rfind(kind, 0) != 0 || reply.size() == kind.size()) {
        std::string shown = server::reply::shownText(reply).substr(0, 80);
        throw Error("服务器没有给出有效的单据编号：" + shown);
    }
    return reply;
}

// Only a transport failure or a reply with a header line and nothing else settles the question
// without doubt; every other shape throws instead of answering no.
bool existsOnServer(const ServerLink& link, const DraftFamily& family, const std::string& serverNumber)
{
    std::string body;
    try {
        body = link.tableQuery(std::string("Select 单据编号 From ") + family.serverTable + " Where 单据编号=" +
                               sql::quote(serverNumber));
    } catch (const std::exception& e) {
        throw Error("无法向服务器核对单据 " + serverNumber + " 是否已上传：" + e.what());
    }
    const auto lines = server::reply::lines(body);
    // The reply must begin with a header line that reads 单据编号 once its quotes are removed; an
    // error text or an empty body throws.
    if (server::reply::isErrorText(body) || lines.empty() || unquoted(lines[0]) != "单据编号")
        throw Error("无法向服务器核对单据 " + serverNumber + " 是否已上传：" + server::reply::shownText(body).substr(0, 80));
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (unquoted(lines[i]) == serverNumber)
            return true;
    // Data rows are present but none matches the number, which is not a clear no, so this throws
    // as well.
    if (lines.size() > 1)
        throw Error("无法向服务器核对单据 " + serverNumber + " 是否已上传：" + server::reply::shownText(body).substr(0, 80));
    return false;
}

// Builds one batch of insert statements: the header row, the lines in ID order and, for goods, the
// serial rows. Each row's own 单据编号 is replaced by serverNumber.
std::string draftBatch(db::Connection& conn, const DraftFamily& family, const std::string& draftNumber,
                       const std::string& serverNumber)
{
    const std::string draft = family.draftTable;
    const std::string serverHeader = family.serverTable;
    const std::string lineCols = family.goods ? kGoodsLineColumns : kMoneyLineColumns;
    // For goods, the columns read end with 应收,应付, while the columns written end with
    // serverAmountColumns(draftNumber); the two lists must give the same number of values after
    // the number.
    const std::string readCols =
        family.goods ? std::string(kServerGoodsHeaderColumns) + ",应收,应付" : kMoneyHeaderColumns;
    const auto header = readRows(conn, "Select " + readCols + " From " + draft + " Where 单据编号=?", {draftNumber});
    // No header row means the draft was renumbered or deleted since the caller read it.
    if (header.empty())
        throw Error(kDraftGone);
    const std::string writeCols = family.goods
                                      ? std::string(kServerGoodsHeaderColumns) + serverAmountColumns(draftNumber)
                                      : std::string(kMoneyHeaderColumns);
    std::string batch = serverStatement("Insert InTo " + serverHeader + " (" + writeCols + ") Values (" +
                                        valuesAfterNumber(header[0], serverNumber, true) + ")");
    // Ordering by ID sends the lines in the draft's own order; the first column of lineCols is the
    // one valuesAfterNumber replaces.
    for (const auto& l : readRows(conn, "Select " + lineCols + " From " + draft + "明细 Where 单据编号=? Order By ID",
                                  {draftNumber}))
        batch += serverStatement("Insert InTo " + serverHeader + "明细 (" + lineCols + ") Values (" +
                                 valuesAfterNumber(l, serverNumber, false) + ")");
    if (family.goods) {
        // 单据编号 is selected first on purpose, so that it is the value that gets replaced.
        for (const auto& s : readRows(conn, std::string("Select 单据编号,") + kSerialColumns +
                                                " From 序列号草稿 Where 单据编号=? Order By ID",
                                      {draftNumber}))
            batch += serverStatement(std::string("Insert InTo 序列号 (单据编号,") + kSerialColumns + ") Values (" +
                                     valuesAfterNumber(s, serverNumber, false) + ")");
    }
    return batch;
}

void recordPending(db::Connection& conn, const DraftFamily& family, const std::string& draftNumber,
                   const std::string& serverNumber)
{
    // The kNotUploaded guard keeps a draft already marked 0 from being marked pending again. Any
    // count other than one row is reported as the draft being gone.
    const int n = conn.execute(std::string("Update ") + family.draftTable + " Set 服务器=? Where 单据编号=? And " +
                                   kNotUploaded,
                               {serverNumber, draftNumber});
    if (n != 1)
        throw Error(kDraftGone);
}

void releasePending(db::Connection& conn, const DraftFamily& family, const std::string& draftNumber)
{
    // The changed-row count is ignored, so a draft that is missing or already uploaded makes this
    // a silent no-op.
    conn.execute(std::string("Update ") + family.draftTable + " Set 服务器=Null Where 单据编号=? And " + kNotUploaded,
                 {draftNumber});
}

void markUploaded(db::Connection& conn, const DraftFamily& family, const std::string& draftNumber,
                  const std::string& serverNumber)
{
    const std::string draft = family.draftTable;
    // The header, the lines, the serials and the remembered local number change inside one
    // transaction, which is committed only after every step has succeeded.
    db::Transaction tx(conn);
    const int n = conn.execute("Update " + draft + " Set 单据编号=?,服务器=0 Where 单据编号=? And " + kNotUploaded,
                               {serverNumber, draftNumber});
    if (n != 1)
        throw Error(kDraftGone);
    // A draft that already carries its server number only needs the mark; its lines and serials
    // keep their number.
    if (draftNumber != serverNumber) {
        // After this no draft holds the local number, so its counter is kept in 本地编号 and
        // nextLocalCounter never issues it again.
        rememberLocalNumber(conn, draftNumber); // a receipt may carry it: never made again today
        conn.execute("Update " + draft + "明细 Set 单据编号=? Where 单据编号=?", {serverNumber, draftNumber});
        if (family.goods)
            conn.execute("Update 序列号草稿 Set 单据编号=? Where 单据编号=?", {serverNumber, draftNumber});
    }
    tx.commit();
}

SendResult sendDraft(db::Connection& conn, const ServerLink& link, const DraftFamily& family,
                     const SendRequest& req)
{
    SendResult r;
    r.serverNumber = req.serverNumber;
    // A pending request that is already checked skips both branches and is sent again directly.
    // Errors from the server check or from recordPending propagate, because nothing has been sent
    // yet.
    if (req.pending && !req.checked) {
        // An earlier send under this number may have committed: never send it twice.
        if (existsOnServer(link, family, req.serverNumber)) {
            markUploaded(conn, family, req.draftNumber, req.serverNumber);
            r.outcome = SendOutcome::Uploaded;
            r.foundOnServer = true;
            return r;
        }
    } else if (!req.pending && !req.recorded) {
        recordPending(conn, family, req.draftNumber, req.serverNumber);
    }

    // A supplied batch is used only on a first send; a pending resend always rebuilds the batch
    // from the draft tables under req.serverNumber.
    const std::string batch = !req.pending && !req.batch.empty()
                                  ? req.batch
                                  : draftBatch(conn, family, req.draftNumber, req.serverNumber);
    try {
        // A failed request may still have reached the server, so the pending mark stays and the
        // outcome is Unconfirmed.
        r.reply = link.transaction(batch);
    } catch (const std::exception& e) {
        r.requestFailed = true;
        r.failure = e.what();
        r.outcome = SendOutcome::Unconfirmed;
        return r;
    }
    switch (classifyTransactionReply(r.reply)) {
    case ReplyKind::Committed:
        try {
            markUploaded(conn, family, req.draftNumber, req.serverNumber);
            r.outcome = SendOutcome::Uploaded;
        } catch (const std::exception& e) {
            // The server holds it; the pending mark stays, so the next attempt finds it there.
            r.failure = std::string("服务器已保存单据 ") + req.serverNumber + "，但本地未能标记为已上传（" +
                        e.what() + "）。下次保存或上传时会先核对，不会重复上传。";
            r.outcome = SendOutcome::Unconfirmed;
        }
        break;
    case ReplyKind::Refused:
        r.outcome = SendOutcome::Refused;
        // Only a first send has its mark cleared; a pending resend keeps it.
        if (!req.pending) {
            try {
                releasePending(conn, family, req.draftNumber);
            } catch (const std::exception&) {
                // Left pending: the next attempt asks the server first, which is as safe.
            }
        }
        break;
    // The pending mark is left as it was, so the next attempt asks the server first.
    case ReplyKind::Unclear:
        r.outcome = SendOutcome::Unconfirmed;
        break;
    }
    return r;
}

} // namespace vanta::documents
