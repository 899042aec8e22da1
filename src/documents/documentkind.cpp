/*
 * Holds the fixed table of document kinds and the lookups over it: by code, by a number's first
 * two characters and by type name. The families YW and CW are rows of the same table, with the
 * design captions and an empty type name. Lookups by type name therefore never return a family,
 * and labelsFor gives the design captions for a family or an unknown code.
 */
#include "documents/documentkind.h"

#include "base/error.h"

#include <array>

namespace vanta::documents {

namespace {

constexpr LabelSet kPurchase{"供货客户", "入库人", "付款账户", "付款金额", "付现金", "增应付", "减应收"};
constexpr LabelSet kPurchaseReturn{"收货客户", "出库人", "收款账户", "收款金额", "收现金", "增应收", "减应付"};
constexpr LabelSet kSale{"购买客户", "出库人", "收款账户", "收款金额", "收现金", "增应收", "减应付"};
constexpr LabelSet kSalesReturn{"退货客户", "入库人", "付款账户", "付款金额", "付现金", "增应付", "减应收"};
constexpr LabelSet kDesign{"客户名称", "仓管员", "收付账户", "收付金额", "现金款", "增往来", "减往来"};
// Money kinds show only the customer caption; their other captions are empty.
constexpr LabelSet kReceipt{"付款客户", "", "", "", "", "", ""};
constexpr LabelSet kPayment{"收款客户", "", "", "", "", "", ""};

constexpr std::string_view kGoodsDrafts = "进销草稿";
constexpr std::string_view kMoneyDrafts = "收付草稿";

// allKinds returns the rows in this order: goods kinds, money kinds, then the two families.
constexpr std::array<DocumentKind, 9> kKinds{{
    {"IO", "进货单", Family::Goods, Side::Purchase, kPurchase, "Q_JHD", "Q_JHXL", kGoodsDrafts},
    {"IB", "进货退货单", Family::Goods, Side::Purchase, kPurchaseReturn, "Q_JTD", "Q_JTXL", kGoodsDrafts},
    {"SO", "销售单", Family::Goods, Side::Sale, kSale, "Q_XSD", "Q_XSXL", kGoodsDrafts},
    {"SB", "销售退货单", Family::Goods, Side::Sale, kSalesReturn, "Q_XTD", "Q_XTXL", kGoodsDrafts},
    {"PG", "摆货单", Family::Goods, Side::Sale, kSale, "Q_BHD", "Q_BHXL", kGoodsDrafts},
    {"SK", "收款单", Family::Money, Side::None, kReceipt, "Q_SKD", "", kMoneyDrafts},
    {"FK", "付款单", Family::Money, Side::None, kPayment, "Q_FKD", "", kMoneyDrafts},
    {"YW", "", Family::Goods, Side::None, kDesign, "Q_YWD", "Q_YWXL", kGoodsDrafts},
    {"CW", "", Family::Money, Side::None, kDesign, "Q_CWD", "", kMoneyDrafts},
}};

} // namespace

std::string DocumentKind::newNumberRequest() const
{
    return "&Get" + std::string(code) + "Code=1";
}

std::span<const DocumentKind> allKinds()
{
    return kKinds;
}

const DocumentKind* findKind(std::string_view code)
{
    for (const auto& k : kKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

const DocumentKind& kindOf(std::string_view code)
{
    if (const auto* k = findKind(code))
        return *k;
    throw Error("未知的单据类型：" + std::string(code));
}

const DocumentKind* kindOfNumber(std::string_view number)
{
    // A number shorter than two characters names no kind; otherwise "SO0012" looks up "SO".
    return number.size() < 2 ? nullptr : findKind(number.substr(0, 2));
}

const DocumentKind* kindOfType(std::string_view typeName)
{
    // Without this check an empty name would match the families, whose type names are empty.
    if (typeName.empty())
        return nullptr;
    for (const auto& k : kKinds)
        if (k.typeName == typeName)
            return &k;
    return nullptr;
}

std::string numberingKind(std::string_view kindCode, std::string_view typeName)
{
    const DocumentKind* k = findKind(kindCode);
    // Only a family window is renumbered: a YW window on a 销售单 draft numbers as SO, while a type
    // of the other family or an unknown type keeps the family code.
    if (k && k->isFamily()) {
        const DocumentKind* byType = kindOfType(typeName);
        if (byType && byType->family == k->family)
            return std::string(byType->code);
    }
    return std::string(kindCode);
}

bool isPurchaseSide(std::string_view codeOrNumber)
{
    // substr keeps shorter input whole, so "I" or "" are simply not purchase side.
    const auto head = codeOrNumber.substr(0, 2);
    return head == "IO" || head == "IB";
}

const LabelSet& labelsFor(std::string_view codeOrNumber)
{
    const auto* k = kindOfNumber(codeOrNumber);
    // The families carry the design set as their own labels, so YW and CW get the same captions
    // either way.
    if (k && !k->isFamily())
        return k->labels;
    return kDesign;
}

const LabelSet& designLabels()
{
    return kDesign;
}

int totalsSign(std::string_view typeName)
{
    // Only the suffix counts: "进货退货单" gives -1, "进货单" gives +1.
    return typeName.ends_with("退货单") ? -1 : 1;
}

} // namespace vanta::documents
