/*
 * Loads a sale and its earlier returns for the refund rules, either from the server through the
 * gateway or from the local database. Both sources become the same Table of text rows, read by
 * column name through Row, then filled into SaleRecord and EarlierReturn. findSale picks the
 * source. Offline it reads the local draft, the local draft returns and the local copies of server
 * returns. Online it reads the server, falls back to the local draft when the server lacks the
 * sale, and adds local draft returns the server does not hold. Whether a line is serial-managed is
 * always read from the local goods table.
 */
#include "documents/pos/refundsale.h"

#include "base/number.h"
#include "base/sql.h"
#include "server/gatewayreply.h"

#include <cstdlib>
#include <set>

namespace vanta::documents {

namespace {

using server::reply::Table;

// Header columns shared by the server and local draft queries; readHeader reads these same names.
constexpr const char* kHeaderColumns = "单据编号,单据类型,客户ID,客户名称,业务员ID,业务员姓名,出库人ID,出库人姓名,合计金额,实收金额";
constexpr const char* kLineColumns = "商品ID,商品名称,仓库ID,仓库名称,单位,数量,单价,成本";
// Ends in "原始单号=" so that callers append either a quoted literal for the server or a "?"
// placeholder for local queries.
constexpr const char* kReturnOf = " Where 单据类型='销售退货单' And 原始单号=";

// A local result as text rows, so local and server rows are read by the same code.
Table localTable(db::Connection& conn, const std::string& sql, const std::vector<db::Value>& params)
{
    db::Statement st(conn, sql);
    st.bindAll(params);
    Table t;
    for (int i = 0; i < st.columnCount(); ++i)
        t.columns.push_back(st.columnName(i));
    while (st.step()) {
        std::vector<std::string> row;
        for (int i = 0; i < st.columnCount(); ++i) {
            // Integers are written as digits, reals through number::general and text as is; any
            // other value, such as null, becomes an empty field, so Row reads local rows the same
            // way as server rows.
            const db::Value v = st.value(i);
            if (const auto* n = std::get_if<std::int64_t>(&v))
                row.push_back(std::to_string(*n));
            else if (const auto* d = std::get_if<double>(&v))
                row.push_back(number::general(*d));
            else if (const auto* s = std::get_if<std::string>(&v))
                row.push_back(*s);
            else
                row.emplace_back();
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

Table serverTable(const ServerLink& link, const std::string& select)
{
    std::string body;
    try {
        body = link.tableQuery(select);
    } catch (const std::exception& e) {
        // Any exception from the request becomes ServerUnreachable; exceptions from reading the
        // reply body are passed on unchanged.
        throw ServerUnreachable(e.what());
    }
    return server::reply::table(body);
}

// Reads a row's fields by column name.
class Row {
public:
    Row(const Table& t, std::size_t r) : t_(t), r_(r) {}
    std::string text(std::string_view name) const
    {
        // A missing column reads as empty text, which real and integer then read as 0.
        const int c = t_.column(name);
        return c < 0 ? std::string() : t_.rows[r_][static_cast<std::size_t>(c)];
    }
    double real(std::string_view name) const
    {
        double v = 0;
        return number::parse(text(name), v) ? v : 0;
    }
    // Integers go through the double parse and are truncated toward zero.
    std::int64_t integer(std::string_view name) const { return static_cast<std::int64_t>(real(name)); }

private:
    const Table& t_;
    std::size_t r_;
};

void readHeader(const Row& r, SaleRecord& s)
{
    s.number = r.text("单据编号");
    s.typeName = r.text("单据类型");
    s.customerId = r.integer("客户ID");
    s.customerName = r.text("客户名称");
    s.salesmanId = r.integer("业务员ID");
    s.salesmanName = r.text("业务员姓名");
    s.keeperId = r.integer("出库人ID");
    s.keeperName = r.text("出库人姓名");
    s.totalAmount = r.real("合计金额");
    s.received = r.real("实收金额");
}

std::vector<SoldLine> readLines(db::Connection& conn, const Table& t)
{
    std::vector<SoldLine> out;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const Row r(t, i);
        SoldLine l;
        l.goodsId = r.integer("商品ID");
        l.goodsName = r.text("商品名称");
        l.warehouseId = r.integer("仓库ID");
        l.warehouseName = r.text("仓库名称");
        l.unit = r.text("单位");
        l.quantity = r.real("数量");
        l.price = r.real("单价");
        l.cost = r.real("成本");
        // Serial management is a property of the goods, read from the local copy.
        const db::Value managed = conn.scalar("Select 序列号管理 From 商品信息 Where ID=?", {l.goodsId});
        l.serialManaged = !db::isNull(managed) && std::holds_alternative<std::int64_t>(managed) &&
                          std::get<std::int64_t>(managed) != 0;
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<SoldSerial> readSerials(const Table& t)
{
    std::vector<SoldSerial> out;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const Row r(t, i);
        out.push_back({r.integer("商品ID"), r.text("序列号")});
    }
    return out;
}

// Returns read from one place: their headers, then their lines and serials by number.
void addReturns(const Table& headers, const Table& lines, const Table& serials, const std::set<std::string>& skip,
                std::vector<EarlierReturn>& out)
{
    for (std::size_t i = 0; i < headers.rows.size(); ++i) {
        const Row h(headers, i);
        EarlierReturn r;
        r.number = h.text("单据编号");
        // Returns in skip are dropped before their lines and serials are searched.
        if (skip.count(r.number))
            continue;
        r.refunded = h.real("实收金额");
        // Lines and serials are matched by a full scan for each header, so the work grows with
        // headers times rows.
        for (std::size_t j = 0; j < lines.rows.size(); ++j) {
            const Row l(lines, j);
            if (l.text("单据编号") == r.number)
                r.lines.push_back({l.integer("商品ID"), l.integer("仓库ID"), l.real("数量")});
        }
        for (std::size_t j = 0; j < serials.rows.size(); ++j) {
            const Row s(serials, j);
            if (s.text("单据编号") == r.number)
                r.serials.push_back({s.integer("商品ID"), s.text("序列号")});
        }
        out.push_back(std::move(r));
    }
}

// Builds the subquery of return numbers for one sale; numberLiteral is either a quoted number or
// "?".
std::string returnsOf(const char* table, const std::string& numberLiteral)
{
    return std::string("Select 单据编号 From ") + table + kReturnOf + numberLiteral;
}

// Sales returns held in the local drafts; online only those the server does not hold yet.
void localDraftReturns(db::Connection& conn, const std::string& number, bool notOnServerOnly,
                       const std::set<std::string>& onServer, std::vector<EarlierReturn>& out)
{
    std::string where = std::string(kReturnOf) + "?";
    if (notOnServerOnly)
        where += " And (服务器 Is Null Or 服务器<>0)";
    const Table headers = localTable(conn, "Select 单据编号,实收金额,服务器 From 进销草稿" + where, {number});
    std::set<std::string> skip;
    for (std::size_t i = 0; i < headers.rows.size(); ++i) {
        const Row h(headers, i);
        // A draft sent under a server number that the server already holds is counted there.
        if (onServer.count(h.text("服务器")) || onServer.count(h.text("单据编号")))
            skip.insert(h.text("单据编号"));
    }
    // The lines and serials queries have only the subquery's placeholder, bound to the sale
    // number.
    const std::string in = " Where 单据编号 In (" + returnsOf("进销草稿", "?") + ")";
    addReturns(headers, localTable(conn, "Select 单据编号,商品ID,仓库ID,数量 From 进销草稿明细" + in, {number}),
               localTable(conn, "Select 单据编号,商品ID,序列号 From 序列号草稿" + in, {number}), skip, out);
}

RefundSubject fromLocalDraft(db::Connection& conn, const std::string& number)
{
    const Table header =
        localTable(conn, std::string("Select ") + kHeaderColumns + ",POS状态 From 进销草稿 Where 单据编号=?", {number});
    if (header.rows.empty())
        throw Error("找不到单据 " + number + "。");
    RefundSubject subject;
    const Row h(header, 0);
    readHeader(h, subject.sale);
    // Only a sale collected at the till has been paid; a held sale or an editor's draft has not.
    subject.sale.collected = h.text("POS状态") == "2";
    // Lines are ordered by ID, so their index matches ReturnRequest::line and earlier returns come
    // off the first lines first.
    subject.sale.lines = readLines(
        conn, localTable(conn, std::string("Select ") + kLineColumns + " From 进销草稿明细 Where 单据编号=? Order By ID", {number}));
    subject.sale.serials = readSerials(localTable(conn, "Select 商品ID,序列号 From 序列号草稿 Where 单据编号=?", {number}));
    return subject;
}

} // namespace

RefundSubject findSale(db::Connection& conn, const ServerLink* link, const std::string& number)
{
    if (!link) {
        RefundSubject subject = fromLocalDraft(conn, number);
        // Offline: the local drafts, then the local copies of server returns not among them.
        std::set<std::string> drafts;
        // Drafts are read first so their numbers can be skipped among the local copies of server
        // returns; otherwise such a return would be counted twice.
        localDraftReturns(conn, number, false, {}, subject.earlier);
        for (const EarlierReturn& r : subject.earlier)
            drafts.insert(r.number);
        const std::string in = " Where 单据编号 In (" + returnsOf("进销单据", "?") + ")";
        // An empty serial table is passed, so returns read from 进销单据 here carry no serials.
        addReturns(localTable(conn, "Select 单据编号,实收金额 From 进销单据" + std::string(kReturnOf) + "?", {number}),
                   localTable(conn, "Select 单据编号,商品ID,仓库ID,数量 From 进销单据明细" + in, {number}), Table{}, drafts,
                   subject.earlier);
        return subject;
    }

    // Server queries are plain select text, so the number goes into them quoted by sql::quote.
    const std::string literal = sql::quote(number);
    RefundSubject subject;
    const Table header =
        serverTable(*link, std::string("Select ") + kHeaderColumns + " From 进销单据 Where 单据编号=" + literal);
    if (header.rows.empty()) {
        // Not on the server (yet): a sale collected here while offline is refunded from its draft.
        subject = fromLocalDraft(conn, number);
    } else {
        readHeader(Row(header, 0), subject.sale);
        subject.sale.collected = true; // the server holds completed sales only
        subject.fromServer = true;
        subject.sale.lines = readLines(conn, serverTable(*link, std::string("Select ") + kLineColumns +
                                                                    " From 进销单据明细 Where 单据编号=" + literal + " Order By ID"));
        subject.sale.serials =
            readSerials(serverTable(*link, "Select 商品ID,序列号 From 序列号 Where 单据编号=" + literal));
    }
    // Earlier returns are read from the server even when the sale itself came from a local draft.
    const std::string in = " Where 单据编号 In (" + returnsOf("进销单据", literal) + ")";
    const Table headers = serverTable(*link, "Select 单据编号,实收金额 From 进销单据" + std::string(kReturnOf) + literal);
    addReturns(headers, serverTable(*link, "Select 单据编号,商品ID,仓库ID,数量 From 进销单据明细" + in),
               serverTable(*link, "Select 单据编号,商品ID,序列号 From 序列号" + in), {}, subject.earlier);
    std::set<std::string> onServer;
    for (const EarlierReturn& r : subject.earlier)
        onServer.insert(r.number);
    // Local draft returns come last and skip those the server already lists, by their own number
    // or by the number kept in 服务器.
    localDraftReturns(conn, number, true, onServer, subject.earlier);
    return subject;
}

} // namespace vanta::documents
