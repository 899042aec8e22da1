/*
 * Builds the select statements for goods, money and receipt documents and turns their results into
 * ReportData with the title and money-in-words variables. Each Prepare routine sets the kind, runs
 * readDocument, which fills the header from the first row and one ReportRow per line, then turns
 * the header amount it returns into 大写金额. The As aliases in the statements give database columns
 * the names masterColumnsOf and detailColumnsOf list, which are the names templates use.
 */
#include "printing/reportprepare.h"

#include "base/error.h"
#include "base/number.h"
#include "base/sql.h"
#include "localdb/connection.h"
#include "printing/moneywords.h"

namespace vanta::printing {
namespace {

// The suffix names a table, so only the three known ones are accepted.
const std::string& checkedSuffix(const std::string& suffix)
{
    // The suffix is pasted into a table name rather than quoted, so it must be one of the three
    // table names before any statement is built.
    if (suffix != "草稿" && suffix != "单据" && suffix != "款单")
        throw Error("未知的单据表：" + suffix);
    return suffix;
}

std::string whereNumber(const std::string& number)
{
    // The document number is a value and goes through sql::quote.
    return " Where 单据编号=" + sql::quote(number);
}

// Dates are stored as ISO text and shown as yyyy/mm/dd.
std::string displayDate(std::string text)
{
    // Only text of at least 10 characters with dashes at positions 4 and 7 is changed, so
    // yyyy-mm-dd becomes yyyy/mm/dd and anything else stays as it is.
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        text[4] = '/';
        text[7] = '/';
    }
    return text;
}

std::string displayText(const db::Statement& st, int col)
{
    db::Value v = st.value(col);
    if (auto d = std::get_if<double>(&v))
        return number::general(*d);
    if (auto i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    // Only the 单据日期 column gets the date form; any value that is not a number or text shows as
    // empty.
    if (auto s = std::get_if<std::string>(&v))
        return st.columnName(col) == "单据日期" ? displayDate(*s) : *s;
    return {};
}

double amountOf(const db::Statement& st, int col)
{
    db::Value v = st.value(col);
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    // Text that number::parse accepts counts as its number; anything else counts as 0.
    double parsed = 0;
    if (auto s = std::get_if<std::string>(&v); s && number::parse(*s, parsed))
        return parsed;
    return 0;
}

// Reads the header (first row, or empty texts for every column) and the lines; returns the
// header's amount column as a number.
double readDocument(db::Connection& conn, ReportData& data, const std::string& masterSql,
                    const std::string& detailSql, const std::string& amountColumn)
{
    // Every header column is set empty first, so with no header row each column a template may
    // name is still present.
    for (const auto& c : masterColumnsOf(data.kind))
        data.master[c] = "";
    double amount = 0;
    {
        db::Statement st(conn, masterSql);
        if (st.step()) {
            for (int c = 0; c < st.columnCount(); ++c) {
                data.master[st.columnName(c)] = displayText(st, c);
                if (st.columnName(c) == amountColumn)
                    amount = amountOf(st, c);
            }
        }
    }
    db::Statement st(conn, detailSql);
    while (st.step()) {
        ReportRow row;
        for (int c = 0; c < st.columnCount(); ++c)
            row[st.columnName(c)] = displayText(st, c);
        data.detail.push_back(std::move(row));
    }
    return amount;
}

} // namespace

std::string goodsMasterSql(const std::string& suffix, const std::string& number)
{
    // '' As 客商联系 fills that column with empty text, and the other aliases give 优惠金额 and 附加费用 the
    // names the goods template knows.
    return "Select 单据编号,单据日期,摘要,业务员姓名,客户名称,'' As 客商联系,实收金额,制单人姓名,"
           "优惠金额 As 优惠亏损,附加费用 As 附加收入 From 进销" +
           checkedSuffix(suffix) + whereNumber(number);
}

std::string goodsDetailSql(const std::string& suffix, const std::string& number)
{
    return "Select 仓库名称,商品名称,单位,数量,单价,应收金额 As 金额 From 进销" + checkedSuffix(suffix) + "明细" +
           whereNumber(number);
}

std::string moneyMasterSql(const std::string& suffix, const std::string& number)
{
    return "Select 单据编号,单据日期,客户名称,制单人姓名,收款人姓名,收款金额 As 金额,摘要 From 收付" +
           checkedSuffix(suffix) + whereNumber(number);
}

std::string moneyDetailSql(const std::string& suffix, const std::string& number)
{
    return "Select 现金银行名称,金额,备注 From 收付" + checkedSuffix(suffix) + "明细" + whereNumber(number);
}

std::string receiptMasterSql(const std::string& number)
{
    // The receipt always reads the draft tables, so it takes no suffix.
    return "Select 单据编号,单据日期,业务员姓名,客户名称,实收金额,制单人姓名,现金,应收,应付,优惠金额 From 进销草稿" +
           whereNumber(number);
}

std::string receiptDetailSql(const std::string& number)
{
    return "Select 商品名称,单位,数量,单价,应收金额 As 金额 From 进销草稿明细" + whereNumber(number);
}

ReportData PrepareGoodsReport(db::Connection& conn, const std::string& storeName, const std::string& title,
                              const std::string& suffix, const std::string& number)
{
    ReportData data;
    data.kind = ReportKind::Goods;
    data.variables["标题"] = storeName + " " + title;
    double amount = readDocument(conn, data, goodsMasterSql(suffix, number), goodsDetailSql(suffix, number), "实收金额");
    // With no header row the amount stays 0, which MoneyToUpper writes as 整.
    data.variables["大写金额"] = MoneyToUpper(amount);
    return data;
}

ReportData PrepareMoneyReport(db::Connection& conn, const std::string& storeName, const std::string& title,
                              const std::string& suffix, const std::string& number)
{
    ReportData data;
    data.kind = ReportKind::Money;
    data.variables["标题"] = storeName + " " + title;
    double amount = readDocument(conn, data, moneyMasterSql(suffix, number), moneyDetailSql(suffix, number), "金额");
    data.variables["大写金额"] = MoneyToUpper(amount);
    return data;
}

ReportData PrepareReceiptReport(db::Connection& conn, const std::string& storeName, const std::string& number,
                                int paperHeight, double cashReceived, double change)
{
    ReportData data;
    data.kind = ReportKind::Receipt;
    data.variables["标题"] = storeName;
    double amount = readDocument(conn, data, receiptMasterSql(number), receiptDetailSql(number), "实收金额");
    data.variables["大写金额"] = MoneyToUpper(amount);
    data.variables["收现"] = number::general(cashReceived);
    data.variables["找零"] = number::general(change);
    data.variables["应收标题"] = "应收";
    data.variables["找零标题"] = "找零";
    // Each line adds kReceiptLineHeight: a paperHeight of 800 with 3 lines gives 800 + 48 × 3 =
    // 944 tenths of a millimetre.
    data.firstPageHeight = paperHeight + kReceiptLineHeight * static_cast<int>(data.detail.size());
    return data;
}

} // namespace vanta::printing
