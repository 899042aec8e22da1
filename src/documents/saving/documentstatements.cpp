/*
 * Builds the SQL text that saves goods and money documents: local draft statements come back as a
 * list, while server statements are joined into one string with each piece wrapped by
 * serverStatement. The helpers below render every literal. headerMiddle supplies the shared header
 * values so that inserts and updates list them in one order. The document's stored flag chooses
 * between a header insert and an update, and each line's id chooses between a line insert and an
 * update.
 */
#include "documents/saving/documentstatements.h"

#include "base/number.h"
#include "base/sql.h"
#include "documents/documentkind.h"

#include <algorithm>
#include <cctype>

namespace vanta::documents {

// The local list has 31 columns. headerInsert fills the first 23 from the document and the rest
// with zeros, except 分店ID, which gets the branch id.
const char* const kGoodsHeaderColumns =
    "单据编号,单据日期,单据类型,摘要,业务员ID,业务员姓名,客户ID,客户名称,合计数量,合计金额,"
    "制单人ID,制单人姓名,现金银行ID,现金银行名称,实收金额,原始单号,发票类型,出库人ID,出库人姓名,"
    "结款日期,优惠金额,附加费用,现金,入库人ID,过帐人ID,作废人ID,分店ID,联系人ID,技术员ID,源仓库ID,"
    "源商品ID";
// Ends at 联系人ID (28 columns). The amount pair comes from serverAmountColumns instead of the fixed
// ",应收,应付".
const char* const kServerGoodsHeaderColumns =
    "单据编号,单据日期,单据类型,摘要,业务员ID,业务员姓名,客户ID,客户名称,合计数量,合计金额,"
    "制单人ID,制单人姓名,现金银行ID,现金银行名称,实收金额,原始单号,发票类型,出库人ID,出库人姓名,"
    "结款日期,优惠金额,附加费用,现金,入库人ID,过帐人ID,作废人ID,分店ID,联系人ID";
const char* const kGoodsLineColumns =
    "单据编号,仓库ID,仓库名称,商品ID,商品名称,数量,单位,单价,成本,应收金额,备注,保修说明,附送,分店ID,"
    "源仓库ID";
const char* const kSerialColumns = "序列号,分店ID,仓库ID,仓库名称,商品ID,商品名称,成本,目的仓库ID,单价";
const char* const kMoneyHeaderColumns =
    "单据编号,单据日期,单据类型,摘要,收款人ID,收款人姓名,客户ID,客户名称,收款金额,制单人ID,制单人姓名,"
    "作废人ID,分店ID,过帐人ID,业务分店ID";
const char* const kMoneyLineColumns = "单据编号,现金银行ID,现金银行名称,金额,备注,分店ID";

namespace {

// Literal renderers: text is quoted and numbers go through number::general or to_string. n0 writes
// a missing value as 0, and orNull writes the unquoted keyword Null.
std::string q(const std::string& s) { return sql::quote(s); }
std::string n(double v) { return number::general(v); }
std::string n(std::int64_t v) { return std::to_string(v); }
std::string n0(const std::optional<double>& v) { return number::general(v.value_or(0)); }
std::string orNull(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "Null"; }
std::string orNull(const std::optional<double>& v) { return v ? number::general(*v) : "Null"; }
std::string orNull(const std::optional<std::string>& v) { return v ? sql::quote(*v) : "Null"; }

std::string joinIds(const std::vector<std::int64_t>& ids)
{
    std::string out;
    for (auto id : ids) {
        if (!out.empty())
            out += ',';
        out += std::to_string(id);
    }
    return out;
}

// A slot without a goods id gets no statement at all from either goods builder.
bool isBlank(const GoodsLine& l) { return !l.goodsId.has_value(); }
// Ids at or below zero mean the line was never stored and needs an insert; positive ids are
// updated by ID.
bool isNew(std::int64_t id) { return id <= 0; }

// Header values 2 to 23 in column order; the date columns in the given form.
std::vector<std::string> headerMiddle(const GoodsHeader& h, bool server)
{
    auto date = [server](const std::string& d) { return q(server ? serverDate(d) : d); };
    // These 22 values line up index by index with the names table in headerUpdate, so adding or
    // moving one here means changing that table too.
    return {date(h.date),         q(h.typeName),        q(h.brief),          n(h.salesmanId),
            q(h.salesmanName),    n(h.customerId),      q(h.customerName),   n(h.totalQuantity),
            n(h.totalAmount),     n(h.makerId),         q(h.makerName),      n(h.accountId),
            q(h.accountName),     n(h.received),        q(h.originalNumber), q(h.invoiceType),
            n(h.keeperId),        q(h.keeperName),      date(h.settleDate),  n(h.discount),
            n(h.extraCharge),     n(h.cash)};
}

std::string headerInsert(const GoodsDocument& d, const std::string& table, const std::string& number,
                         bool server)
{
    const auto& h = d.header;
    std::string values = q(number);
    for (const auto& v : headerMiddle(h, server))
        values += ',' + v;
    std::string cols;
    if (server) {
        // The server header has no 技术员ID, 源仓库ID, 源商品ID.
        cols = std::string(kServerGoodsHeaderColumns) + serverAmountColumns(number);
        // Five values cover 入库人ID through 联系人ID, so 28 values meet 28 columns before the amount
        // pair.
        values += ",0,0,0," + n(d.branchId) + ",0";
    } else {
        cols = std::string(kGoodsHeaderColumns) + ",应收,应付";
        // Eight values fill 入库人ID through 源商品ID, giving 31 values for 31 columns before 应收 and 应付.
        values += ",0,0,0," + n(d.branchId) + ",0,0,0,0";
    }
    // increase always comes before decrease, so for a purchase-side number the server columns
    // ",应付,应收" put increase into 应付.
    values += ',' + n(h.increase) + ',' + n(h.decrease);
    if (!server && d.posState != PosState::None) {
        cols += ",POS状态";
        values += ',' + n(static_cast<std::int64_t>(d.posState));
    }
    return "Insert InTo " + table + " (" + cols + ") Values (" + values + ")";
}

std::string headerUpdate(const GoodsDocument& d)
{
    // Indexed like headerMiddle's 22 values; a null entry leaves that column out of the Set list.
    static const char* const names[] = {"单据日期", nullptr, "摘要", "业务员ID", "业务员姓名",
        "客户ID", "客户名称", "合计数量", "合计金额", "制单人ID", "制单人姓名", "现金银行ID",
        "现金银行名称", "实收金额", "原始单号", "发票类型", "出库人ID", "出库人姓名", "结款日期",
        "优惠金额", "附加费用", "现金"};
    auto values = headerMiddle(d.header, false);
    std::string set;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!names[i])
            continue; // 单据类型 stays as stored
        if (!set.empty())
            set += ',';
        set += std::string(names[i]) + '=' + values[i];
    }
    set += ",应收=" + n(d.header.increase) + ",应付=" + n(d.header.decrease);
    if (d.posState != PosState::None)
        set += ",POS状态=" + n(static_cast<std::int64_t>(d.posState));
    // 单据编号 is only the key here and is never in the Set list, so a draft keeps its number across
    // saves.
    return "Update 进销草稿 Set " + set + " Where 单据编号=" + q(d.number);
}

// Fifteen values for kGoodsLineColumns: the number, the line's fields with missing numbers as 0 or
// Null, 附送 as 1 or 0 from isFreeGift, the branch id, and 0 for 源仓库ID.
std::string lineInsert(const GoodsDocument& d, const GoodsLine& l, const std::string& table,
                       const std::string& number)
{
    return "Insert InTo " + table + " (" + kGoodsLineColumns + ") Values (" + q(number) + ',' +
           orNull(l.warehouseId) + ',' + q(l.warehouseName) + ',' + orNull(l.goodsId) + ',' +
           q(l.goodsName) + ',' + n0(l.quantity) + ',' + q(l.unit) + ',' + n0(l.price) + ',' +
           n0(l.cost) + ',' + n0(l.amount) + ',' + q(l.remark) + ',' + q(l.warranty) + ',' +
           (isFreeGift(l) ? "1" : "0") + ',' + n(d.branchId) + ",0)";
}

// Changes only the line's own fields, found by ID; the row's document number and branch id stay as
// stored.
std::string lineUpdate(const GoodsLine& l, const std::string& table)
{
    return "Update " + table + " Set 仓库ID=" + orNull(l.warehouseId) + ",仓库名称=" +
           q(l.warehouseName) + ",商品ID=" + orNull(l.goodsId) + ",商品名称=" + q(l.goodsName) +
           ",数量=" + n0(l.quantity) + ",单位=" + q(l.unit) + ",单价=" + n0(l.price) + ",成本=" +
           n0(l.cost) + ",应收金额=" + n0(l.amount) + ",备注=" + q(l.remark) + ",保修说明=" +
           q(l.warranty) + ",附送=" + (isFreeGift(l) ? "1" : "0") + " Where ID=" + n(l.id);
}

// 单据编号 is put before kSerialColumns, giving ten values; each optional field becomes Null when
// missing.
std::string serialInsert(const SerialRow& s, const std::string& table, const std::string& number)
{
    return "Insert InTo " + table + " (单据编号," + kSerialColumns + ") Values (" + q(number) + ',' +
           q(s.serial) + ',' + orNull(s.branchId) + ',' + orNull(s.warehouseId) + ',' +
           orNull(s.warehouseName) + ',' + orNull(s.goodsId) + ',' + orNull(s.goodsName) + ',' +
           orNull(s.cost) + ',' + orNull(s.targetWarehouseId) + ',' + orNull(s.price) + ')';
}

// The type is taken by value and uppercased, so the test ignores case and tokens must be given in
// upper case; a declared "datetime" contains both DATE and TIME.
bool hasToken(std::string type, const char* token)
{
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return type.find(token) != std::string::npos;
}

} // namespace

std::string serverAmountColumns(const std::string& number)
{
    return isPurchaseSide(number) ? ",应付,应收" : ",应收,应付";
}

// The leading blank keeps concatenated statements apart, and kIfError makes any failure jump to
// the IsError label in kCommitTran, which rolls the batch back.
std::string serverStatement(const std::string& statement) { return ' ' + statement + kIfError; }

std::string transactionBatch(const std::string& statements)
{
    return kBeginTran + statements + kCommitTran;
}

std::string serverDate(const std::string& iso)
{
    std::string out = iso;
    // Slashes replace the dashes only when positions 4 and 7 hold dashes. The time part is dropped
    // only when it is exactly midnight: "yyyy-mm-dd 00:00:00" becomes "yyyy/mm/dd", and any other
    // time stays.
    if (out.size() >= 10 && out[4] == '-' && out[7] == '-') {
        out[4] = '/';
        out[7] = '/';
    }
    if (out.size() > 10 && out.substr(10) == " 00:00:00")
        out.resize(10);
    return out;
}

std::string defaultBrief(const std::vector<GoodsLine>& lines)
{
    // With no lines the brackets stay empty; the first slot's name is used even when that slot is
    // blank.
    const std::string first = lines.empty() ? std::string() : lines.front().goodsName;
    return "【" + first + "】等商品";
}

// The test runs on the formatted price, so a missing price (read as 0) and a zero price both
// count, while any other price, negative included, does not.
bool isFreeGift(const GoodsLine& line) { return number::general(line.price.value_or(0)) == "0"; }

std::vector<std::string> localGoodsStatements(const GoodsDocument& d)
{
    std::vector<std::string> out;
    out.push_back(d.stored ? headerUpdate(d) : headerInsert(d, "进销草稿", d.number, false));
    for (const auto& l : d.lines) {
        if (isBlank(l))
            continue;
        // Rows past the template slots (ID 0) are new lines like blank slots that got goods.
        out.push_back(isNew(l.id) ? lineInsert(d, l, "进销草稿明细", d.number)
                                  : lineUpdate(l, "进销草稿明细"));
    }
    // Emitted only when ids exist, so the In list is never empty.
    if (!d.removedLineIds.empty())
        out.push_back("Delete From 进销草稿明细 Where ID In (" + joinIds(d.removedLineIds) + ")");
    // The serial dataset holds every serial row of the document: store exactly those.
    out.push_back("Delete From 序列号草稿 Where 单据编号=" + q(d.number));
    for (const auto& s : d.serials)
        out.push_back(serialInsert(s, "序列号草稿", d.number));
    return out;
}

std::string serverGoodsStatements(const GoodsDocument& d, const std::string& serverNumber)
{
    // Unlike the local path there is no header update: the header, lines and serials are all
    // written under serverNumber, not d.number.
    std::string out = serverStatement(headerInsert(d, "进销单据", serverNumber, true));
    for (const auto& l : d.lines) {
        if (isBlank(l))
            continue;
        // Each statement carries its own error jump. The returned text still lacks the Begin Tran
        // bracket that transactionBatch adds.
        out += serverStatement(isNew(l.id) ? lineInsert(d, l, "进销单据明细", serverNumber)
                                           : lineUpdate(l, "进销单据明细"));
    }
    if (!d.removedLineIds.empty())
        out += serverStatement("Delete From 进销单据明细 Where ID In (" + joinIds(d.removedLineIds) + ")");
    // No delete precedes these serial inserts, unlike the local draft.
    for (const auto& s : d.serials)
        out += serverStatement(serialInsert(s, "序列号", serverNumber));
    return out;
}

std::vector<std::string> localMoneyStatements(const MoneyDocument& d)
{
    std::vector<std::string> out;
    // A missing handler is written as 0, not Null, in both the insert and the update.
    const std::string handler = d.handlerId ? n(*d.handlerId) : "0";
    // The update leaves 单据类型 and the branch columns as stored. Only the insert sets them: 作废人ID
    // and 过帐人ID get 0, and both 分店ID and 业务分店ID get the branch id.
    if (d.stored) {
        out.push_back("Update 收付草稿 Set 单据日期=" + q(d.date) + ",摘要=" + q(d.brief) +
                      ",收款人ID=" + handler + ",收款人姓名=" + q(d.handlerName) + ",客户ID=" +
                      n(d.customerId) + ",客户名称=" + q(d.customerName) + ",收款金额=" +
                      n(d.totalAmount) + ",制单人ID=" + n(d.makerId) + ",制单人姓名=" +
                      q(d.makerName) + " Where 单据编号=" + q(d.number));
    } else {
        out.push_back("Insert InTo 收付草稿 (" + std::string(kMoneyHeaderColumns) + ") Values (" +
                      q(d.number) + ',' + q(d.date) + ',' + q(d.typeName) + ',' + q(d.brief) + ',' +
                      handler + ',' + q(d.handlerName) + ',' + n(d.customerId) + ',' +
                      q(d.customerName) + ',' + n(d.totalAmount) + ',' + n(d.makerId) + ',' +
                      q(d.makerName) + ",0," + n(d.branchId) + ",0," + n(d.branchId) + ')');
    }
    for (const auto& l : d.lines) {
        // Lines without an account are left out entirely, whether new or stored.
        if (!l.accountId)
            continue;
        if (isNew(l.id))
            out.push_back("Insert InTo 收付草稿明细 (" + std::string(kMoneyLineColumns) + ") Values (" +
                          q(d.number) + ',' + n(*l.accountId) + ',' + q(l.accountName) + ',' +
                          n0(l.amount) + ',' + q(l.remark) + ',' + n(d.branchId) + ')');
        else
            out.push_back("Update 收付草稿明细 Set 现金银行ID=" + n(*l.accountId) + ",现金银行名称=" +
                          q(l.accountName) + ",金额=" + n0(l.amount) + ",备注=" + q(l.remark) +
                          " Where ID=" + n(l.id));
    }
    if (!d.removedLineIds.empty())
        out.push_back("Delete From 收付草稿明细 Where ID In (" + joinIds(d.removedLineIds) + ")");
    return out;
}

std::string serverLiteral(const db::Value& v, const std::string& declaredType, bool header)
{
    if (db::isNull(v))
        return "Null";
    // Types match by substring, so one declared type can count as both date and yes/no; yes/no is
    // tested first and wins.
    const bool isDate = hasToken(declaredType, "DATE") || hasToken(declaredType, "TIME");
    const bool isYesNo = hasToken(declaredType, "BOOL") || hasToken(declaredType, "BIT") ||
                         hasToken(declaredType, "YESNO");
    if (isYesNo) {
        bool yes = false;
        if (auto i = std::get_if<std::int64_t>(&v))
            yes = *i != 0;
        else if (auto d = std::get_if<double>(&v))
            yes = *d != 0;
        else
            yes = std::get<std::string>(v) == "True" || std::get<std::string>(v) == "1";
        // Header columns get the quoted words 'True'/'False', and other tables get the numbers
        // 1/0.
        if (header)
            return yes ? "'True'" : "'False'";
        return yes ? "1" : "0";
    }
    // The date conversion applies only to text values; a numeric value in a date column is written
    // as a plain number.
    if (auto s = std::get_if<std::string>(&v))
        return sql::quote(isDate ? serverDate(*s) : *s);
    if (auto i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    return number::general(std::get<double>(v));
}

} // namespace vanta::documents
