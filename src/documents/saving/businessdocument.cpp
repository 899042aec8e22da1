/*
 * The goods editor's window-free work on local drafts: reading a stored draft's header and its
 * lines from 进销草稿 and 进销草稿明细, finding the neighbouring draft of the same type, and deleting a
 * draft with its lines and serial rows in one transaction. Small helpers build the warranty pick
 * list, the question asked before a line is deleted, and the id list of deleted lines. Each
 * function runs its own statements on the caller's connection and keeps no state between calls.
 */
#include "documents/saving/businessdocument.h"
#include "documents/linedatasets.h"

#include "base/error.h"
#include "documents/saving/numbering.h"

#include <sstream>

namespace vanta::documents {

std::vector<std::string> warrantyTerms(db::Connection& conn)
{
    std::vector<std::string> terms;
    db::Statement st(conn, "Select 类型名称 From 常用分类明细 Where 类型='保修期'");
    while (st.step())
        terms.push_back(st.text(0));
    return terms;
}

namespace {

// Keeps the yyyy-mm-dd part, the first ten characters, of a date-time text; a shorter text comes
// back whole.
std::string shownDate(const db::Value& v)
{
    std::string text = db::valueAsString(v, db::FieldType::Text);
    return text.substr(0, 10);
}

} // namespace

std::optional<DraftHeader> readDraftHeader(db::Connection& conn, const std::string& number)
{
    db::Statement st(conn,
                     "Select 单据日期,客户ID,客户名称,业务员ID,摘要,制单人ID,合计数量,合计金额,现金银行ID,实收金额,"
                     "原始单号,发票类型,出库人ID,结款日期,优惠金额,附加费用,现金,应收,应付,服务器,单据类型,"
                     "业务员姓名,出库人姓名,制单人姓名,现金银行名称,POS状态 From 进销草稿 Where 单据编号=?");
    st.bind(1, number);
    if (!st.step())
        return std::nullopt;
    DraftHeader h;
    GoodsHeader& v = h.values;
    v.date = shownDate(st.value(0));
    // A Null customer becomes -1, GoodsHeader's mark for none, which checkGoods later refuses.
    v.customerId = st.isNull(1) ? -1 : st.integer(1);
    v.customerName = st.text(2);
    v.salesmanId = st.integer(3);
    v.brief = st.text(4);
    v.makerId = st.integer(5);
    v.totalQuantity = st.real(6);
    v.totalAmount = st.real(7);
    v.accountId = st.integer(8);
    v.received = st.real(9);
    v.originalNumber = st.text(10);
    v.invoiceType = st.text(11);
    v.keeperId = st.integer(12);
    v.settleDate = shownDate(st.value(13));
    v.discount = st.real(14);
    v.extraCharge = st.real(15);
    v.cash = st.real(16);
    v.increase = st.real(17);
    v.decrease = st.real(18);
    // 0 = on the server; Null or a pending server number (text) = not yet.
    const db::Value mark = st.value(19);
    // Only a numeric zero, integer or real, counts as uploaded; Null, a text such as a pending
    // server number, or any other number leaves uploaded false.
    h.uploaded = std::holds_alternative<std::int64_t>(mark) ? std::get<std::int64_t>(mark) == 0
                 : std::holds_alternative<double>(mark)     ? std::get<double>(mark) == 0
                                                            : false;
    v.typeName = st.text(20);
    v.salesmanName = st.text(21);
    v.keeperName = st.text(22);
    v.makerName = st.text(23);
    v.accountName = st.text(24);
    // A Null value, or a value other than 1 or 2, leaves PosState::None, so only known states
    // reach the enum cast.
    if (!st.isNull(25) && (st.integer(25) == 1 || st.integer(25) == 2))
        h.posState = static_cast<PosState>(st.integer(25));
    return h;
}

void loadDraftLines(db::Connection& conn, const std::string& number, db::Dataset& lines)
{
    db::Statement st(conn,
                     "Select B.ID,B.仓库ID,B.仓库名称,B.商品ID,'' As 商品编号,B.商品名称,G.条形码,B.规格型号,B.单位,"
                     "B.数量,B.单价,B.成本,B.应收金额,B.保修说明,B.备注,G.序列号管理 "
                     "From 进销草稿明细 B,商品信息 G Where B.单据编号=? and B.商品ID=G.ID Order By B.ID");
    st.bind(1, number);
    // 16 equals the number of columns selected above; lines whose goods no longer exist drop out
    // through the join with 商品信息.
    fillLineSlots(st, lines, 16);
}

std::optional<std::string> neighbourDraft(db::Connection& conn, const std::string& typeName,
                                          const std::string& number, bool previous, const DraftFamily& family)
{
    const std::string table = family.draftTable;
    // Numbers compare as text, so "10" sorts before "9". Max below or Min above the number gives
    // the nearest draft, and an aggregate over no rows is Null, hence nullopt.
    const std::string sql = previous
        ? "Select Max(单据编号) From " + table + " Where 单据类型=? and 单据编号<?"
        : "Select Min(单据编号) From " + table + " Where 单据类型=? and 单据编号>?";
    db::Value v = conn.scalar(sql, {typeName, number});
    if (db::isNull(v))
        return std::nullopt;
    return db::valueAsString(v, db::FieldType::Text);
}

void deleteDraft(db::Connection& conn, const std::string& number, const DraftFamily& family)
{
    const std::string table = family.draftTable;
    // A collected sale stays as it was paid: it is viewed and reprinted, never deleted, until it
    // is on the server (then only the local copy goes).
    if (const DraftState st = readDraftState(conn, family, number); st.collected && !st.uploaded)
        throw Error(kSaleCollected);
    try {
        db::Transaction tx(conn);
        // Runs inside the same transaction as the deletes, so it is committed only together with
        // them.
        rememberLocalNumber(conn, number);
        conn.execute("Delete From " + table + " Where 单据编号=?", {number});
        conn.execute("Delete From " + table + "明细 Where 单据编号=?", {number});
        if (family.goods)
            conn.execute("Delete From 序列号草稿 Where 单据编号=?", {number});
        tx.commit();
    } catch (const Error&) {
        throw Error(kDeleteDocumentFailed);
    }
}

std::string deleteLineQuestion(const db::Dataset& lines)
{
    std::string question = kDeleteLineQuestion;
    // With no current line (an empty dataset, or recNo below 1) the bare question is returned.
    if (lines.isEmpty() || lines.recNo() < 1)
        return question;
    const db::RowView line = lines.current();
    if (!line.isNull("SPID"))
        question += "\n\n第 " + std::to_string(lines.recNo()) + " 行：" + line.asString("SPMC");
    return question;
}

std::vector<std::int64_t> parseDeletedLines(const std::string& list)
{
    std::vector<std::int64_t> ids;
    std::stringstream in(list);
    std::string part;
    // Empty parts are skipped, so the leading comma of ",12,15" yields {12, 15}; a part that is
    // not a number makes std::stoll throw.
    while (std::getline(in, part, ','))
        if (!part.empty())
            ids.push_back(std::stoll(part));
    return ids;
}

} // namespace vanta::documents
