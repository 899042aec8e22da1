/*
 * Builds the SQL and the row filters behind the customer information window. The month's document
 * statement compares 单据日期 against two bound day texts, ?1 and ?2, which firstDay and
 * firstDayOfNext build from a local calendar month. The QQ customer dataset gets compact storage,
 * a QQ index and its statement before reopen reads it. locateQq and customerRecordsFilter then
 * select rows from the loaded data.
 */
#include "customers/customerrecords.h"

#include <cstdio>

namespace vanta::customers {

namespace {

// 单据日期 as a point in time, whatever text form it is stored in.
std::string pointInTime(const std::string& column)
{
    // Numbers are passed to julianday as they are. Text is trimmed and its '/' turned into '-', so
    // "yyyy/mm/dd" and "yyyy-mm-dd" compare alike.
    return "julianday(Case When typeof(" + column + ") In ('integer','real') Then " + column + " Else replace(trim(" +
           column + "),'/','-') End)";
}

std::string inMonth(const std::string& column)
{
    const std::string when = pointInTime(column);
    // Numbered parameters let both halves of the Union reuse the same two values, so the statement
    // needs only two bindings.
    return when + ">=julianday(?1) And " + when + "<julianday(?2)";
}

std::string dayText(int year, int month)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-01", year, month);
    return buf;
}

} // namespace

CalendarMonth localMonthOf(std::time_t when)
{
    std::tm tm{};
    // localtime_r fills tm in the local time zone; tm_year counts from 1900 and tm_mon from 0,
    // hence the two corrections.
    localtime_r(&when, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1};
}

CalendarMonth currentLocalMonth() { return localMonthOf(std::time(nullptr)); }

std::string firstDay(CalendarMonth m) { return dayText(m.year, m.month); }

std::string firstDayOfNext(CalendarMonth m)
{
    // December rolls over to January of the next year.
    return m.month == 12 ? dayText(m.year + 1, 1) : dayText(m.year, m.month + 1);
}

std::string qqCustomersStatement()
{
    return "Select C.ID,T.名称 As 分类名称,C.名称,C.负责人,C.邮编,C.电话,C.QQ,C.微信,C.传真,C.地址,C.邮箱,C.网址,C.经营范围"
           " From 客户信息 C Left Join 客户分类 T On C.客户分类ID=T.ID Where C.QQ>''";
}

void prepareQqCustomers(db::Dataset& qq)
{
    // As long as the customer list: compact cells.
    qq.setCompactStorage(true);
    qq.addIndex("QQ");
    qq.setStatement(qqCustomersStatement());
}

void openQqCustomers(db::Dataset& qq, db::Connection& conn)
{
    prepareQqCustomers(qq);
    qq.reopen(conn);
}

std::string customerRecordsStatement()
{
    // Union, unlike Union All, drops rows that are identical in every column. Order By sorts the
    // combined rows.
    return "Select 客户ID,单据编号,单据日期,单据类型,摘要,合计数量,合计金额,业务员姓名,制单人姓名,'YW' As BillType"
           " From 进销单据 Where " +
           inMonth("单据日期") +
           " Union Select 客户ID,单据编号,单据日期,单据类型,摘要,0 As 合计数量,收款金额 As 合计金额,"
           "收款人姓名 As 业务员姓名,制单人姓名,'CW' As BillType From 收付款单 Where " +
           inMonth("单据日期") + " Order By 单据日期,单据编号";
}

void openCustomerRecords(db::Dataset& records, db::Connection& conn, CalendarMonth month)
{
    records.open(conn, customerRecordsStatement(), {db::Value(firstDay(month)), db::Value(firstDayOfNext(month))});
}

bool locateQq(db::Dataset& qq, const std::string& text)
{
    if (!qq.active() || text.empty())
        return false;
    // An inactive dataset or empty text returns false without searching.
    return qq.locate({{"QQ", db::Value(text)}});
}

std::string customerCardText(const db::RowView& c)
{
    const std::string br = "\r\n";
    const std::string gap = "        ";
    auto v = [&](const char* field) { return c.asString(field); };
    return br + " 公司名称：" + v("名称") + gap + "分类名称：" + v("分类名称") + br + " 公司地址：" + v("地址") + br + br +
           " 邮政编码：" + v("邮编") + gap + "公司电话：" + v("电话") + gap + "公司传真：" + v("传真") + br +
           " 公司邮箱：" + v("邮箱") + gap + "公司主页：" + v("网址") + br + br + " 经营范围：" + v("经营范围") + br +
           br + " 负责人：" + v("负责人") + gap + "手机：" + v("微信");
}

db::Dataset::Predicate customerRecordsFilter(std::int64_t customerId, const std::string& family)
{
    return [customerId, family](const db::RowView& r) {
        // A row with a Null 客户ID never matches, whatever id is asked for.
        return !r.isNull("客户ID") && r.asInt("客户ID") == customerId && r.asString("BillType") == family;
    };
}

// Any tab other than 1 shows goods documents.
const char* familyOfTab(int tab) { return tab == 1 ? "CW" : "YW"; }

} // namespace vanta::customers
