/*
 * Reads a document's header out of a list row, picks the viewer's captions from the first two
 * letters of its number, and builds the statement for its lines with the grid's column widths.
 * textOf and numberOf let a row lack a field: an absent field gives an empty text or 0, so goods
 * rows and money rows share one reader.
 */
#include "lists/documentview.h"

#include "base/error.h"
#include "base/number.h"

namespace vanta::lists {

namespace {

std::string textOf(const db::RowView& row, const char* field)
{
    const int i = row.dataset().fieldIndex(field);
    return i < 0 ? std::string() : db::valueAsString(row.value(i), row.dataset().fieldDef(i).type);
}

double numberOf(const db::RowView& row, const char* field)
{
    const int i = row.dataset().fieldIndex(field);
    return i < 0 ? 0 : db::valueAsDouble(row.value(i));
}

} // namespace

BillHeader billHeaderOf(const db::RowView& row)
{
    BillHeader h;
    h.number = textOf(row, "单据编号");
    h.family = textOf(row, "BillType");
    h.typeName = textOf(row, "单据类型");
    h.date = textOf(row, "单据日期");
    h.customer = textOf(row, "客户名称");
    h.manager = textOf(row, "业务员姓名");
    h.brief = textOf(row, "摘要");
    h.maker = textOf(row, "制单人姓名");
    h.amount = numberOf(row, "合计金额");
    // An absent 过帐人ID reads as 0, so such a document counts as not posted.
    h.posted = numberOf(row, "过帐人ID") > 0;
    h.invoiceType = textOf(row, "发票类型");
    h.keeper = textOf(row, "出库人姓名");
    h.quantity = numberOf(row, "合计数量");
    h.account = textOf(row, "现金银行名称");
    h.received = numberOf(row, "实收金额");
    h.discount = numberOf(row, "优惠金额");
    h.extra = numberOf(row, "附加费用");
    return h;
}

std::string receivedText(const BillHeader& h)
{
    return ": " + number::general(h.received) + "(-优惠减免: " + number::general(h.discount) +
           "  +附加收入: " + number::general(h.extra) + ")";
}

BillCaptions billCaptions(const std::string& number)
{
    // substr on a number shorter than two characters takes what there is, so an empty or
    // one-letter number falls through to the generic captions at the end.
    const std::string kind = number.substr(0, 2);
    if (kind == "IO")
        return {"供货客户", "入库人", "付款账户", "付款金额"};
    if (kind == "IB")
        return {"收货客户", "出库人", "收款账户", "收款金额"};
    if (kind == "SO" || kind == "PG")
        return {"购买客户", "出库人", "收款账户", "收款金额"};
    if (kind == "SB")
        return {"退货客户", "入库人", "付款账户", "付款金额"};
    // SK and FK return an empty keeper caption, which TF_Bill::load takes as the sign to hide the
    // keeper, account and money widgets.
    if (kind == "SK")
        return {"付款客户", "", "", ""};
    if (kind == "FK")
        return {"收款客户", "", "", ""};
    return {"客户名称", "仓管员", "收付账户", "收付金额"};
}

void checkSuffix(const std::string& suffix)
{
    if (suffix != "草稿" && suffix != "单据" && suffix != "款单")
        throw Error("单据表名不正确：" + suffix);
}

BillLines billLines(const std::string& family, const std::string& suffix)
{
    checkSuffix(suffix);
    // Five widths: the row-number column plus the four selected fields; nothing is frozen.
    if (family == "CW")
        return {"Select A.帐号 As 账户编号,B.现金银行名称 As 账户名称,B.金额,B.备注 From 收付" + suffix +
                    "明细 B Left Join 现金银行 A On B.现金银行ID=A.ID Where B.单据编号=? Order By B.rowid",
                {32, 120, 160, 96, 288},
                0};
    // Twelve widths: the row-number column plus the eleven selected fields, with the first three
    // columns frozen.
    return {"Select B.仓库名称,G.系统编号 As 商品编号,B.商品名称,G.条形码,"
            "Case When ifnull(G.系列,'')='' Or ifnull(G.型号,'')='' Then '' Else G.系列||G.型号 End As 规格型号,"
            "B.单位,B.数量,B.单价,B.应收金额 As 金额,B.保修说明,B.备注 From 进销" +
                suffix + "明细 B Left Join 商品信息 G On B.商品ID=G.ID Where B.单据编号=? Order By B.rowid",
            {32, 80, 120, 160, 110, 80, 64, 64, 64, 80, 120, 240},
            3};
}

} // namespace vanta::lists
