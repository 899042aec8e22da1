#include "lists/stockquery.h"

#include "documents/goodsstock.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vanta::lists {

std::string stockQueryStatement()
{
    // The locks are summed per warehouse and goods before the join: one row per stock row.
    return "Select G.系统编号,F.名称 As 分店名称,S.名称 As 仓库名称,GS.摆放位置,T.名称 As 分类名称,G.名称 As 商品名称,"
           "GS.库存数量,L.锁定数量,GS.库存数量-ifnull(L.锁定数量,0) As 可销数量,GS.库存数量*G.零售价 As 库存金额,"
           "G.零售价,G.成本价,G.单位,G.品牌,G.配置,G.包换期,G.保修期,G.助记码,G.条形码 "
           "From 商品信息 G "
           "Left Join 商品库存 GS On GS.商品ID=G.ID "
           "Left Join (Select 仓库ID,商品ID,Sum(锁定数量) As 锁定数量 From 库存锁定 "
           "Where ifnull(解锁标记,0)<>1 And 锁定数量 Is Not Null Group By 仓库ID,商品ID) L "
           "On L.仓库ID=GS.仓库ID And L.商品ID=GS.商品ID "
           "Left Join 商品分类 T On T.ID=G.商品分类ID "
           "Left Join 仓库 S On S.ID=GS.仓库ID "
           "Left Join 门店信息 F On F.ID=GS.分店ID "
           "Where G.rowid>=? And G.rowid<=?";
}

void openStockQuery(db::Dataset& ds, db::Connection& conn)
{
    // The goods rows are cut into ranges as for the goods picker's list (its store id unused).
    auto parts = goodsStockParts(conn, 0);
    for (auto& p : parts)
        p.erase(p.begin());
    ds.setCompactStorage(true); // a big list that is only read
    ds.openParts(conn, stockQueryStatement(), std::move(parts));
}

namespace {

// The field contains the text literally. Text without ASCII letters (Chinese names, digits) needs
// no case folding: a plain substring search, with the field resolved once, not per row.
db::Dataset::Predicate containsLiteral(const db::Dataset& ds, const char* field, const std::string& text)
{
    const bool letters = std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
    if (letters)
        return ds.containsText(field, text);
    const int i = ds.requireField(field);
    const db::FieldType type = ds.fieldDef(i).type;
    return [i, type, text](const db::RowView& row) {
        std::string_view s;
        if (row.text(i, s))
            return s.find(text) != std::string_view::npos;
        const db::Value v = row.value(i);
        return !db::isNull(v) && db::valueAsString(v, type).find(text) != std::string::npos;
    };
}

} // namespace

void applyStockFilter(db::Dataset& ds, const StockFilter& f)
{
    std::vector<db::Dataset::Predicate> tests;
    if (f.choice != StockChoice::All) {
        const int stock = ds.requireField("库存数量");
        const bool wantEmpty = f.choice == StockChoice::ZeroOnly;
        tests.push_back([stock, wantEmpty](const db::RowView& row) { return db::isNull(row.value(stock)) == wantEmpty; });
    }
    auto text = [&](const char* field, const std::string& value) {
        if (!value.empty())
            tests.push_back(containsLiteral(ds, field, value));
    };
    text("分店名称", f.store);
    text("仓库名称", f.warehouse);
    text("分类名称", f.category);
    text("商品名称", f.goods);
    text("助记码", f.mnemonic);
    text("条形码", f.barcode);
    if (tests.empty()) {
        ds.clearFilter();
        return;
    }
    ds.setFilter([tests = std::move(tests)](const db::RowView& row) {
        for (const auto& t : tests)
            if (!t(row))
                return false;
        return true;
    });
}

bool costVisible(const db::Dataset& permissions)
{
    if (!permissions.active())
        return false;
    const int name = permissions.fieldIndex("名称");
    const int shown = permissions.fieldIndex("显示");
    if (name < 0 || shown < 0)
        return false;
    // Any of the user's roles granting it with 显示 set (a user may hold several roles).
    for (int n = 1; n <= permissions.recordCount(); ++n) {
        const auto row = permissions.row(n);
        if (db::valueAsString(row.value(name), db::FieldType::Text) == "查看成本" && db::valueAsBool(row.value(shown)))
            return true;
    }
    return false;
}

} // namespace vanta::lists
