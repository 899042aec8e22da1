#include "lists/documentlist.h"

#include "base/error.h"
#include "documents/saving/businessdocument.h"

namespace vanta::lists {

namespace {

// One family's part of a list statement: its tables and the columns that differ.
struct Part {
    const char* master;
    const char* lines;
    const char* columns;  // the select list over M
    const char* manager;  // M's handler column
    bool goods;
    bool unique; // 单据编号 is the master table's key: every header row is there once
};

constexpr const char* kLocalGoods =
    "M.单据编号,M.单据日期,M.单据类型,M.摘要,M.客户名称,M.合计数量,M.合计金额,M.业务员姓名,M.制单人姓名,"
    "M.现金银行名称,M.实收金额,M.发票类型,M.出库人姓名,M.优惠金额,M.附加费用,M.过帐人ID,M.服务器,'YW' As BillType,"
    "Case M.POS状态 When 1 Then '挂单' When 2 Then '已收款' Else '' End As 收款状态";
constexpr const char* kLocalMoney =
    "M.单据编号,M.单据日期,M.单据类型,M.摘要,M.客户名称,0,M.收款金额,M.收款人姓名,M.制单人姓名,"
    "'',0,'','',0,0,M.过帐人ID,M.服务器,'CW',''";
constexpr const char* kServerGoods =
    "M.ID,M.单据编号,M.单据日期,M.单据类型,M.摘要,M.客户名称,M.合计数量,M.合计金额,M.业务员姓名,M.制单人姓名,"
    "M.现金银行名称,M.实收金额,M.发票类型,M.出库人姓名,M.优惠金额,M.附加费用,M.过帐人ID,'YW' As BillType";
constexpr const char* kServerMoney =
    "M.ID,M.单据编号,M.单据日期,M.单据类型,M.摘要,M.客户名称,0,M.收款金额,M.收款人姓名,M.制单人姓名,"
    "'',0,'','',0,0,M.过帐人ID,'CW'";

void addContains(std::string& where, const std::string& column, const std::string& text, std::vector<db::Value>& params)
{
    if (text.empty())
        return;
    where += " And " + column + " Like ? Escape '\\'";
    params.emplace_back(containsPattern(text));
}

// Select Distinct <columns> From <master> M Where <conditions>; the conditions on lines become one
// Exists over the lines, so every line condition must hold on the same line, as a join would have it.
std::string partSql(const Part& p, const DocumentFilter& f, bool linesRequired, std::vector<db::Value>& params)
{
    std::string where = " Where " + dateRangeCondition("M.单据日期", f, params);
    if (!f.typeName.empty()) {
        where += " And M.单据类型=?";
        params.emplace_back(f.typeName);
    }
    addContains(where, "M.客户名称", f.customer, params);
    addContains(where, std::string("M.") + p.manager, f.manager, params);
    addContains(where, "M.摘要", f.brief, params);
    if (p.goods)
        addContains(where, "M.现金银行名称", f.account, params);
    std::string lineWhere;
    addContains(lineWhere, "D.单据编号", f.code, params);
    if (p.goods) {
        addContains(lineWhere, "D.仓库名称", f.store, params);
        addContains(lineWhere, "D.商品名称", f.goods, params);
    } else {
        addContains(lineWhere, "D.现金银行名称", f.account, params);
    }
    if (linesRequired || !lineWhere.empty())
        where += std::string(" And Exists (Select 1 From ") + p.lines + " D Where D.单据编号=M.单据编号" + lineWhere + ")";
    return std::string(p.unique ? "Select " : "Select Distinct ") + p.columns + " From " + p.master + " M" + where;
}

BoundQuery listQuery(const Part& goods, const Part& money, const DocumentFilter& f, bool linesRequired)
{
    BoundQuery q;
    q.sql = partSql(goods, f, linesRequired, q.params);
    // A warehouse or goods condition concerns goods lines only. The parts never share a row
    // (BillType differs), so the union needs no comparing of rows.
    if (f.store.empty() && f.goods.empty())
        q.sql += " Union All " + partSql(money, f, linesRequired, q.params);
    return q;
}

} // namespace

std::string containsPattern(const std::string& text)
{
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "%";
}

std::string dateRangeCondition(const std::string& column, const DocumentFilter& filter, std::vector<db::Value>& params)
{
    // Compared as points in time: a date alone is its midnight, whatever text form it is stored in.
    // The range is whole days: from the first day's midnight up to, not including, the midnight
    // after the last day (a draft stored at that midnight belongs to the next day).
    const std::string when = "julianday(Case When typeof(" + column + ") In ('integer','real') Then " + column +
                             " Else replace(trim(" + column + "),'/','-') End)";
    params.emplace_back(filter.dateFrom);
    params.emplace_back(filter.dateTo);
    return when + ">=julianday(?) And " + when + "<julianday(?,'+1 day')";
}

BoundQuery localDocumentsQuery(const DocumentFilter& filter)
{
    return listQuery({"进销草稿", "进销草稿明细", kLocalGoods, "业务员姓名", true, true},
                     {"收付草稿", "收付草稿明细", kLocalMoney, "收款人姓名", false, true}, filter, false);
}

BoundQuery businessHistoryQuery(const DocumentFilter& filter)
{
    BoundQuery q = listQuery({"进销单据", "进销单据明细", kServerGoods, "业务员姓名", true, false},
                             {"收付款单", "收付款单明细", kServerMoney, "收款人姓名", false, false}, filter, true);
    q.sql += " Order By 单据日期 Desc";
    return q;
}

void deleteLocalDraft(db::Connection& conn, const std::string& family, const std::string& number)
{
    // The drafts' own delete: a collected POS sale stays, a local number is never made again.
    documents::deleteDraft(conn, number, family == "CW" ? documents::kMoneyFamily : documents::kGoodsFamily);
}

} // namespace vanta::lists
