#include "documents/saving/moneydocument.h"
#include "documents/linedatasets.h"

namespace vanta::documents {

std::optional<MoneyDraftHeader> readMoneyDraftHeader(db::Connection& conn, const std::string& number)
{
    db::Statement st(conn, "Select 单据日期,客户ID,客户名称,收款人ID,摘要,制单人ID,收款金额,单据类型,服务器 "
                           "From 收付草稿 Where 单据编号=?");
    st.bind(1, number);
    if (!st.step())
        return std::nullopt;
    MoneyDraftHeader h;
    h.date = db::valueAsString(st.value(0), db::FieldType::Text).substr(0, 10);
    h.customerId = st.isNull(1) ? -1 : st.integer(1);
    h.customerName = st.text(2);
    if (!st.isNull(3) && st.integer(3) != 0)
        h.handlerId = st.integer(3);
    h.brief = st.text(4);
    h.makerId = st.integer(5);
    h.amount = st.real(6);
    h.typeName = st.text(7);
    // 0 = on the server; Null or a pending server number (text) = not yet.
    const db::Value mark = st.value(8);
    h.uploaded = std::holds_alternative<std::int64_t>(mark) ? std::get<std::int64_t>(mark) == 0
                 : std::holds_alternative<double>(mark)     ? std::get<double>(mark) == 0
                                                            : false;
    return h;
}

void loadMoneyDraftLines(db::Connection& conn, const std::string& number, db::Dataset& lines)
{
    // A left join: the account number comes from 现金银行 while the account exists; the line
    // itself (its stored account id and name) is loaded either way.
    db::Statement st(conn,
                     "Select B.ID,B.现金银行ID,A.帐号,B.现金银行名称,B.金额,B.备注 "
                     "From 收付草稿明细 B Left Join 现金银行 A On B.现金银行ID=A.ID "
                     "Where B.单据编号=? Order By B.ID");
    st.bind(1, number);
    fillLineSlots(st, lines, 6);
}

bool deleteAccountLine(db::Dataset& lines, std::string& deletedLines)
{
    lines.moveBy(0);
    if (lines.recordCount() <= 1)
        return false;
    const db::RowView line = lines.current();
    // Rows appended past the template slots carry ID 0: they were never stored.
    if (!line.isNull("ID") && line.asInt("ID") > 0)
        deletedLines += "," + std::to_string(line.asInt("ID"));
    const int row = lines.recNo();
    lines.remove();
    if (row > 1 && row > lines.recordCount())
        lines.moveTo(lines.recordCount());
    return true;
}

} // namespace vanta::documents
