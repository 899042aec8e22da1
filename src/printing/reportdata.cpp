/*
 * Maps each report kind to its template file, the header and line column names a template may use,
 * its variable names, and a sample data set for the designer. The column lists hold the names
 * under which the prepare routines store what their statements select, and fillTemplate checks
 * against them when a field is absent from its row, so a column added to a statement belongs here
 * too.
 */
#include "printing/reportdata.h"

namespace vanta::printing {

const char* templateFileOf(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Goods: return kGoodsTemplate;
    case ReportKind::Money: return kMoneyTemplate;
    case ReportKind::Receipt: return kReceiptTemplate;
    case ReportKind::Shift: return kShiftTemplate;
    }
    // Reached only for a value outside the four enumerators; it falls back to the goods template.
    return kGoodsTemplate;
}

const std::vector<std::string>& masterColumnsOf(ReportKind kind)
{
    // The lists are function-local statics, built on the first call and returned by reference, so
    // a caller may keep the reference for the rest of the program's life.
    static const std::vector<std::string> goods = {"单据编号", "单据日期", "摘要", "业务员姓名", "客户名称",
                                                   "客商联系", "实收金额", "制单人姓名", "优惠亏损", "附加收入"};
    static const std::vector<std::string> money = {"单据编号", "单据日期", "客户名称", "制单人姓名",
                                                   "收款人姓名", "金额", "摘要"};
    static const std::vector<std::string> receipt = {"单据编号", "单据日期", "业务员姓名", "客户名称", "实收金额",
                                                     "制单人姓名", "现金", "应收", "应付", "优惠金额"};
    static const std::vector<std::string> shift = {
        "交班编号", "收银台", "职员姓名", "开始时间", "结束时间", "数据来源", "销售笔数", "退货笔数", "收款笔数",
        "付款笔数", "销售总额", "优惠金额", "附加收入", "退货金额", "收款金额", "付款金额", "收入现金", "支出现金",
        "增往来", "减定金", "期初备用金", "应有现金", "实点现金", "差额", "留存备用金"};
    switch (kind) {
    case ReportKind::Goods: return goods;
    case ReportKind::Money: return money;
    case ReportKind::Receipt: return receipt;
    case ReportKind::Shift: return shift;
    }
    return goods;
}

const std::vector<std::string>& detailColumnsOf(ReportKind kind)
{
    static const std::vector<std::string> goods = {"仓库名称", "商品名称", "单位", "数量", "单价", "金额"};
    static const std::vector<std::string> money = {"现金银行名称", "金额", "备注"};
    static const std::vector<std::string> receipt = {"商品名称", "单位", "数量", "单价", "金额"};
    static const std::vector<std::string> shift = {"面额", "张数", "金额"}; // the counted cash
    switch (kind) {
    case ReportKind::Goods: return goods;
    case ReportKind::Money: return money;
    case ReportKind::Receipt: return receipt;
    case ReportKind::Shift: return shift;
    }
    return goods;
}

std::vector<std::string> variableNamesOf(ReportKind kind)
{
    if (kind == ReportKind::Receipt)
        return {"标题", "大写金额", "收现", "找零", "应收标题", "找零标题"};
    if (kind == ReportKind::Shift)
        return {"标题", "补打"};
    // Returned by value, unlike the column lists; goods and money documents carry the same two
    // variables.
    return {"标题", "大写金额"};
}

ReportData sampleReportData(ReportKind kind)
{
    ReportData data;
    data.kind = kind;
    for (const auto& c : masterColumnsOf(kind))
        data.master[c] = c;
    // Two lines make a preview show the band repeating; firstPageHeight stays 0, so the template
    // keeps its own page height.
    for (int i = 0; i < 2; ++i) {
        ReportRow row;
        for (const auto& c : detailColumnsOf(kind))
            row[c] = c;
        data.detail.push_back(row);
    }
    for (const auto& v : variableNamesOf(kind))
        data.variables[v] = v;
    return data;
}

} // namespace vanta::printing
