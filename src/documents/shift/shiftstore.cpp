/*
 * Reads one cashier's open shift from the local database, checks the uploaded documents against
 * the server, and stores, lists, reads and exports closed shift records in 交班记录. gatherShift calls
 * readOpenShift, then calls serverDocuments when a server query is given, and hands both lists to
 * mergeDocuments and computeFigures. makeRecord then builds the record, and closeShift writes it
 * and stamps the shift's drafts with its id. Money is kept in cents in memory, written as yuan
 * REAL values and read back through centsOf.
 */
#include "documents/shift/shiftstore.h"

#include "base/error.h"
#include "base/sql.h"
#include "localdb/dataset.h"
#include "server/gatewayreply.h"
#include "sync/tableimport.h"

#include <algorithm>
#include <sstream>

namespace vanta::shift {
namespace {

const char* const kSaleType = "销售单";
const char* const kRefundType = "销售退货单";
const char* const kReceiptType = "收款单";
const char* const kPaymentType = "付款单";

// Held and collected POS sales (进销草稿.POS状态).
constexpr int kPosHeld = 1;
constexpr int kPosCollected = 2;

// Numbers asked of the server per request, so that an address stays of a sensible length.
constexpr std::size_t kNumbersPerQuery = 100;

std::string text(const db::Statement& st, int col) { return db::valueAsString(st.value(col), db::FieldType::Text); }
double number(const db::Statement& st, int col) { return db::valueAsDouble(st.value(col)); }

std::string dateOf(const std::string& timestamp) { return timestamp.substr(0, 10); }

// ISO date as the till shows it.
std::string shownDate(std::string iso)
{
    if (iso.size() >= 10 && iso[4] == '-' && iso[7] == '-') {
        iso[4] = '/';
        iso[7] = '/';
    }
    return iso.substr(0, 10);
}

// The columns of 交班记录 in the order makeRecord's values follow.
const char* const kRecordColumns =
    "收银台,职员ID,职员姓名,分店ID,开始时间,结束时间,数据来源,销售笔数,退货笔数,收款笔数,付款笔数,销售总额,优惠金额,"
    "附加收入,退货金额,收款金额,付款金额,收入现金,支出现金,增往来,减定金,期初备用金,应有现金,实点现金,差额,点钞明细,"
    "留存备用金";

// Converts cents to yuan for storage; recordFrom reads the value back through centsOf, so 1234
// cents is stored as 12.34 and read again as 1234.
double yuan(Cents c) { return static_cast<double>(c) / 100.0; }

ShiftRecord recordFrom(const db::Statement& st)
{
    // Column 0 is ID, then kRecordColumns in order.
    ShiftRecord r;
    // The counter advances once per column, so a column added to kRecordColumns must be read here
    // at the same position, in the order closeShift binds it.
    int c = 0;
    r.id = db::valueAsInt(st.value(c++));
    r.till = text(st, c++);
    r.userId = db::valueAsInt(st.value(c++));
    r.userName = text(st, c++);
    r.storeId = db::valueAsInt(st.value(c++));
    r.start = text(st, c++);
    r.end = text(st, c++);
    r.source = text(st, c++);
    ShiftFigures& f = r.figures;
    f.sales = static_cast<int>(db::valueAsInt(st.value(c++)));
    f.refunds = static_cast<int>(db::valueAsInt(st.value(c++)));
    f.receipts = static_cast<int>(db::valueAsInt(st.value(c++)));
    f.payments = static_cast<int>(db::valueAsInt(st.value(c++)));
    for (Cents* p : {&f.grossSales, &f.discounts, &f.extraIncome, &f.refundAmount, &f.receiptAmount, &f.paymentAmount,
                     &f.cashIn, &f.cashOut, &f.onAccount, &f.fromDeposit, &f.openingFloat, &f.expectedCash,
                     &r.counted, &r.difference})
        *p = centsOf(number(st, c++));
    r.countDetail = text(st, c++);
    r.nextFloat = centsOf(number(st, c++));
    return r;
}

// Imports a table answer into a temporary table of the connection and reads it back.
template <typename Row>
void readServerTable(db::Connection& conn, const std::string& table, const std::string& columns,
                     const std::string& body, const Row& row)
{
    // The table is created if it is absent and then emptied, so rows from an earlier call never
    // mix in. It is dropped after reading.
    conn.exec("Create Temp Table If Not Exists " + table + " (" + columns + ")");
    conn.exec("Delete From " + table);
    // An answer without a header line holds no rows.
    if (body.find_first_not_of(" \r\n\t") != std::string::npos)
        server::importTableText(conn, table, "*", body);
    db::Statement st(conn, "Select * From " + table);
    while (st.step())
        row(st);
    conn.exec("Drop Table " + table);
}

std::string inList(const std::vector<std::string>& numbers, std::size_t from, std::size_t to)
{
    std::string list;
    // Takes the numbers from `from` up to but not including `to`, each quoted by sql::quote and
    // separated by commas.
    for (std::size_t i = from; i < to; ++i)
        list += (i > from ? "," : "") + sql::quote(numbers[i]);
    return list;
}

std::string csvField(const std::string& v)
{
    // The field is quoted only when it holds a comma, a quote or a line break, and inner quotes
    // are doubled, so a"b,c becomes "a""b,c".
    if (v.find_first_of(",\"\r\n") == std::string::npos)
        return v;
    std::string out = "\"";
    for (char ch : v)
        out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

} // namespace

OpenShift readOpenShift(db::Connection& conn, const ShiftContext& ctx)
{
    OpenShift open;
    // With no earlier shift, this shift starts at midnight of the current date, the opening float
    // stays 0 and floatDeclared stays false.
    std::string sinceDate = dateOf(ctx.now);
    {
        // The latest closed shift, ordered by end time and then ID, supplies this shift's start
        // and its opening float, which is the float that shift left behind.
        db::Statement st(conn, "Select 结束时间,留存备用金 From 交班记录 Order By 结束时间 Desc,ID Desc Limit 1");
        if (st.step()) {
            open.start = text(st, 0);
            open.openingFloat = centsOf(number(st, 1));
            open.floatDeclared = true;
            sinceDate = dateOf(open.start);
        } else {
            open.start = sinceDate + " 00:00:00";
        }
    }
    {
        // In SQL, And binds before Or. A draft qualifies when it has no shift id and a date on or
        // after the start date, or when it carries a negative id, meaning it was held at an
        // earlier close and may be older. Of those, only collected sales and all refunds count.
        db::Statement st(conn,
                         "Select 单据编号,单据类型,合计金额,优惠金额,附加费用,实收金额,现金,应收,应付,服务器 From 进销草稿"
                         " Where 制单人ID=? And (交班ID Is Null And 单据日期>=? Or 交班ID<0)"
                         " And ((单据类型=? And POS状态=?) Or 单据类型=?)"
                         " Order By 单据日期,单据编号");
        st.bind(1, ctx.userId).bind(2, sinceDate).bind(3, kSaleType).bind(4, kPosCollected).bind(5, kRefundType);
        while (st.step()) {
            LocalDocument d;
            d.doc.number = text(st, 0);
            d.doc.kind = text(st, 1) == kSaleType ? DocKind::Sale : DocKind::Refund;
            d.doc.gross = number(st, 2);
            d.doc.discount = number(st, 3);
            d.doc.extra = number(st, 4);
            d.doc.amount = number(st, 5);
            d.doc.cash = number(st, 6);
            d.doc.onAccount = number(st, 7);
            d.doc.fromDeposit = number(st, 8);
            // 服务器 = 0 marks an uploaded draft; null or any other value means the draft is local
            // only.
            d.uploaded = !st.isNull(9) && db::valueAsInt(st.value(9)) == 0;
            open.documents.push_back(std::move(d));
        }
    }
    {
        // Money drafts have no held state, so only the date and the missing shift id select them.
        db::Statement st(conn, "Select 单据编号,单据类型,收款金额,服务器 From 收付草稿"
                               " Where 制单人ID=? And 交班ID Is Null And 单据日期>=? And 单据类型 In (?,?)"
                               " Order By 单据日期,单据编号");
        st.bind(1, ctx.userId).bind(2, sinceDate).bind(3, kReceiptType).bind(4, kPaymentType);
        while (st.step()) {
            LocalDocument d;
            d.doc.number = text(st, 0);
            d.doc.kind = text(st, 1) == kReceiptType ? DocKind::Receipt : DocKind::Payment;
            d.doc.amount = number(st, 2);
            d.uploaded = !st.isNull(3) && db::valueAsInt(st.value(3)) == 0;
            open.documents.push_back(std::move(d));
        }
    }
    {
        // This cashier's held sales are listed for the window whatever their date, whether they
        // are unmarked or were marked at an earlier close.
        db::Statement st(conn, "Select 单据编号,单据日期,实收金额 From 进销草稿"
                               " Where 制单人ID=? And (交班ID Is Null Or 交班ID<0) And 单据类型=? And POS状态=?"
                               " Order By 单据编号");
        st.bind(1, ctx.userId).bind(2, kSaleType).bind(3, kPosHeld);
        while (st.step())
            open.held.push_back({text(st, 0), shownDate(text(st, 1)), number(st, 2)});
    }
    return open;
}

std::vector<ShiftDocument> serverDocuments(db::Connection& conn, const std::vector<LocalDocument>& local,
                                           const ServerQuery& query)
{
    std::vector<std::string> goods, money;
    for (const auto& d : local) {
        // Drafts that were not uploaded are not asked for; mergeDocuments keeps their local
        // amounts.
        if (!d.uploaded)
            continue;
        const bool isGoods = d.doc.kind == DocKind::Sale || d.doc.kind == DocKind::Refund;
        (isGoods ? goods : money).push_back(d.doc.number);
    }
    std::vector<ShiftDocument> out;
    // An error reply throws, and gatherShift catches it and falls back to offline figures.
    auto ask = [&](const std::string& select) {
        std::string body = query(select);
        if (server::reply::isErrorText(body))
            throw Error("服务器返回错误，无法读取本班单据。");
        return body;
    };
    // Numbers are sent in batches of kNumbersPerQuery: 250 uploaded sales make three requests of
    // 100, 100 and 50.
    for (std::size_t i = 0; i < goods.size(); i += kNumbersPerQuery) {
        const std::size_t to = std::min(goods.size(), i + kNumbersPerQuery);
        const std::string body = ask("Select 单据编号,合计金额,优惠金额,附加费用,实收金额,现金,应收,应付 From 进销单据"
                                     " Where 单据编号 In (" + inList(goods, i, to) + ")");
        readServerTable(conn, "交班服务器进销",
                        "单据编号 TEXT,合计金额 REAL,优惠金额 REAL,附加费用 REAL,实收金额 REAL,现金 REAL,应收 REAL,应付 REAL",
                        body, [&](const db::Statement& st) {
                            ShiftDocument d;
                            d.number = text(st, 0);
                            d.gross = number(st, 1);
                            d.discount = number(st, 2);
                            d.extra = number(st, 3);
                            d.amount = number(st, 4);
                            d.cash = number(st, 5);
                            d.onAccount = number(st, 6);
                            d.fromDeposit = number(st, 7);
                            // Server rows leave kind at its default; mergeDocuments puts the
                            // draft's kind back.
                            d.fromServer = true;
                            out.push_back(std::move(d));
                        });
    }
    for (std::size_t i = 0; i < money.size(); i += kNumbersPerQuery) {
        const std::size_t to = std::min(money.size(), i + kNumbersPerQuery);
        const std::string body =
            ask("Select 单据编号,收款金额 From 收付款单 Where 单据编号 In (" + inList(money, i, to) + ")");
        readServerTable(conn, "交班服务器收付", "单据编号 TEXT,收款金额 REAL", body, [&](const db::Statement& st) {
            ShiftDocument d;
            d.number = text(st, 0);
            d.amount = number(st, 1);
            d.fromServer = true;
            out.push_back(std::move(d));
        });
    }
    return out;
}

GatheredShift gatherShift(db::Connection& conn, const ShiftContext& ctx, const ServerQuery& serverQuery)
{
    GatheredShift g;
    g.open = readOpenShift(conn, ctx);
    std::vector<ShiftDocument> local;
    for (const auto& d : g.open.documents)
        local.push_back(d.doc);
    std::vector<ShiftDocument> onServer;
    // Without a query, the server is not asked. A failing query leaves onServer empty and keeps
    // the message, so every draft counts with its local amounts.
    if (serverQuery) {
        try {
            onServer = serverDocuments(conn, g.open.documents, serverQuery);
            g.online = true;
        } catch (const std::exception& e) {
            g.serverError = e.what();
        }
    }
    g.documents = mergeDocuments(local, onServer);
    g.figures = computeFigures(g.documents, g.open.openingFloat);
    // The source text records where the amounts came from: online with counts of server and draft
    // documents, offline because the server did not answer, or offline with no server query.
    const std::string drafts = "本地草稿 " + std::to_string(g.figures.localDocuments) + " 张";
    if (g.online)
        g.source = "联机：服务器单据 " + std::to_string(g.figures.serverDocuments) + " 张，" + drafts;
    else if (serverQuery)
        g.source = "脱机（服务器无应答）：" + drafts;
    else
        g.source = "脱机：" + drafts;
    return g;
}

ShiftRecord makeRecord(const ShiftContext& ctx, const OpenShift& open, const ShiftFigures& figures,
                       const std::string& source, const CashCount& count, Cents nextFloat)
{
    ShiftRecord r;
    r.till = ctx.till;
    r.userId = ctx.userId;
    r.userName = ctx.userName;
    r.storeId = ctx.storeId;
    r.start = open.start;
    r.end = ctx.now;
    r.source = source;
    r.figures = figures;
    r.counted = count.cents();
    // The difference is negative when the drawer is short: expected 55000 and counted 54900 give
    // -100, shown as -1.00.
    r.difference = r.counted - figures.expectedCash;
    r.countDetail = count.describe();
    r.nextFloat = nextFloat;
    return r;
}

std::int64_t closeShift(db::Connection& conn, ShiftRecord& r, const std::vector<ShiftDocument>& documents)
{
    // The insert and every stamp below run in one transaction, which is committed only after all
    // documents have been stamped.
    db::Transaction tx(conn);
    const ShiftFigures& f = r.figures;
    // Eleven values, then 14 money values, then two more make 27, one for each column of
    // kRecordColumns and in its order.
    std::vector<db::Value> v = {r.till, r.userId, r.userName, r.storeId, r.start, r.end, r.source,
                                std::int64_t{f.sales}, std::int64_t{f.refunds}, std::int64_t{f.receipts},
                                std::int64_t{f.payments}};
    for (Cents c : {f.grossSales, f.discounts, f.extraIncome, f.refundAmount, f.receiptAmount, f.paymentAmount, f.cashIn,
                    f.cashOut, f.onAccount, f.fromDeposit, f.openingFloat, f.expectedCash, r.counted, r.difference})
        v.emplace_back(yuan(c));
    v.emplace_back(r.countDetail);
    v.emplace_back(yuan(r.nextFloat));
    std::string marks;
    for (std::size_t i = 0; i < v.size(); ++i)
        marks += i ? ",?" : "?";
    conn.execute(std::string("Insert Into 交班记录 (") + kRecordColumns + ") Values (" + marks + ")", v);
    // The new ID goes back into the record; the shift report prints it as the shift's number.
    r.id = conn.lastInsertId();
    for (const auto& d : documents) {
        const bool isGoods = d.kind == DocKind::Sale || d.kind == DocKind::Refund;
        // Only a draft that is still free or marked as held can be stamped. A draft already taken
        // by another close gives n != 1, and the close stops with an error before the commit.
        const int n = conn.execute(std::string("Update ") + (isGoods ? "进销草稿" : "收付草稿") +
                                       " Set 交班ID=? Where 单据编号=? And (交班ID Is Null Or 交班ID<0)",
                                   {r.id, d.number});
        if (n != 1)
            throw Error("单据 " + d.number + " 已不在本班中，请刷新后再交班。");
    }
    // Sales still held (any cashier's) keep their date when collected later: marked as held at
    // this close, they count in the shift that finds them collected, however old their date.
    conn.execute("Update 进销草稿 Set 交班ID=? Where 单据类型=? And POS状态=? And 交班ID Is Null",
                 {-r.id, std::string(kSaleType), std::int64_t{kPosHeld}});
    tx.commit();
    return r.id;
}

std::vector<ShiftRecord> listShifts(db::Connection& conn, const std::string& sinceDate)
{
    std::vector<ShiftRecord> out;
    // Records come newest first. sinceDate compares as text with 结束时间, so a bare date includes all
    // of that day.
    db::Statement st(conn, std::string("Select ID,") + kRecordColumns +
                               " From 交班记录 Where 结束时间>=? Order By 结束时间 Desc,ID Desc");
    st.bind(1, sinceDate);
    while (st.step())
        out.push_back(recordFrom(st));
    return out;
}

ShiftRecord readShift(db::Connection& conn, std::int64_t id)
{
    db::Statement st(conn, std::string("Select ID,") + kRecordColumns + " From 交班记录 Where ID=?");
    st.bind(1, id);
    // An unknown id throws instead of returning an empty record.
    if (!st.step())
        throw Error("交班记录不存在！");
    return recordFrom(st);
}

std::string shiftsCsv(const std::vector<ShiftRecord>& shifts)
{
    std::ostringstream out;
    // The header and the rows follow recordFrom's column order. Money is written as formatted
    // yuan, text columns go through csvField, and start and end are written as they stand.
    out << "ID," << kRecordColumns << "\n";
    for (const auto& r : shifts) {
        const ShiftFigures& f = r.figures;
        out << r.id << ',' << csvField(r.till) << ',' << r.userId << ',' << csvField(r.userName) << ',' << r.storeId << ','
            << r.start << ',' << r.end << ',' << csvField(r.source) << ',' << f.sales << ',' << f.refunds << ','
            << f.receipts << ',' << f.payments;
        for (Cents c : {f.grossSales, f.discounts, f.extraIncome, f.refundAmount, f.receiptAmount, f.paymentAmount,
                        f.cashIn, f.cashOut, f.onAccount, f.fromDeposit, f.openingFloat, f.expectedCash, r.counted,
                        r.difference})
            out << ',' << formatCents(c);
        out << ',' << csvField(r.countDetail) << ',' << formatCents(r.nextFloat) << "\n";
    }
    return out.str();
}

} // namespace vanta::shift
