/*
 * Holds the server's table list as name and column-text pairs and turns it into DDL. createSchema
 * runs one CREATE TABLE per entry, each with an autoincrement ID first, then the index statements,
 * the meta and counter tables and the account-set row. createTriggers parses the same column texts
 * again to find DATETIME and BOOLEAN columns, and adds AFTER INSERT and AFTER UPDATE triggers that
 * rewrite those columns on the new row. The triggers call vanta_date, so they run only on
 * connections where that function is registered.
 */
#include "schema.h"

#include "serverdb.h"

#include <sstream>
#include <vector>

namespace vanta::gateway {
namespace {

// Types: TEXT, INTEGER, REAL (numbers and money), DATETIME (ISO text), BOOLEAN (0/1).
const TableDef kTables[] = {
    {"仓库", "编号 TEXT, 名称 TEXT, 分店ID INTEGER, 排序号 INTEGER DEFAULT 0, 备注 TEXT"},
    {"常用分类明细", "类型 TEXT, 类型名称 TEXT"},
    {"价格方案", "方案名称 TEXT"},
    {"价格方案明细", "价格方案ID INTEGER, 商品ID INTEGER, 价格 REAL"},
    {"客户分类", "名称 TEXT, 类别 TEXT, 分店ID INTEGER"},
    {"客户信息", "客户分类ID INTEGER, 拼音首码 TEXT, 名称 TEXT, 负责人 TEXT, 邮编 TEXT, 电话 TEXT, QQ TEXT, "
                 "微信 TEXT, 助记码 TEXT, 传真 TEXT, 地址 TEXT, 邮箱 TEXT, 网址 TEXT, 分店ID INTEGER, "
                 "经营范围 TEXT, 会员卡号 TEXT, 类别 TEXT, 停用 BOOLEAN DEFAULT 0, 价格方案ID INTEGER"},
    {"库存锁定", "仓库ID INTEGER, 商品ID INTEGER, 锁定数量 REAL, 解锁标记 INTEGER DEFAULT 0"},
    {"门店信息", "编号 TEXT, 名称 TEXT, 负责人 TEXT, 电话 TEXT, 传真 TEXT, 地址 TEXT, 备注 TEXT, "
                 "总公司 BOOLEAN DEFAULT 0, 管理密码 TEXT, 授权号 TEXT, 是否停用 BOOLEAN DEFAULT 0, 管理性质 TEXT"},
    {"商品分类", "编号 TEXT, 名称 TEXT, ParentID INTEGER"},
    {"商品信息", "商品分类ID INTEGER, 拼音首码 TEXT, 名称 TEXT, 单位 TEXT, 助记码 TEXT, 条形码 TEXT, 品牌 TEXT, "
                 "配置 TEXT, 零售价 REAL, 包换期 TEXT, 保修期 TEXT, 分店ID INTEGER, 系列 TEXT, 型号 TEXT, "
                 "产地 TEXT, 序列号管理 BOOLEAN DEFAULT 0, 系统编号 TEXT, 价格方案ID INTEGER, "
                 "生产日期 DATETIME, 保质期 TEXT, 成本价 REAL"},
    {"现金银行", "帐号 TEXT, 名称 TEXT"},
    {"职员信息", "编号 TEXT, 登陆名 TEXT COLLATE NOCASE, 密码 TEXT, 姓名 TEXT, 性别 TEXT, 职称 TEXT, 级别 TEXT, 学历 TEXT, "
                 "部门ID INTEGER, 部门 TEXT, 电话 TEXT, 移动电话 TEXT, 证件号码 TEXT, 地址 TEXT, 出生日期 DATETIME, "
                 "入职日期 DATETIME, 分店ID INTEGER, 类别 TEXT, 角色 TEXT, 仓库ID INTEGER, 停用 BOOLEAN DEFAULT 0, "
                 "USBKEY TEXT, 价格类型ID INTEGER, 维修价格类型ID INTEGER, 工作台 TEXT, 按商品提成公式 TEXT, "
                 "维修提成公式 TEXT"},
    {"权限", "名称 TEXT, 打开 BOOLEAN DEFAULT 0, 角色ID INTEGER, 显示 BOOLEAN DEFAULT 0"},
    {"角色", "名称 TEXT"},
    {"系统信息", "店间业务互查 BOOLEAN DEFAULT 0, 店间库存互查 BOOLEAN DEFAULT 0, 供应商店间共享 BOOLEAN DEFAULT 0"},
    {"商品库存", "商品ID INTEGER, 仓库ID INTEGER, 库存数量 REAL, 分店ID INTEGER, 摆放位置 TEXT"},
    {"综合库存", "分店ID INTEGER, 商品ID INTEGER, 库存数量 REAL, 库存成本 REAL, 库存金额 REAL, 最后进价 REAL, 最后售价 REAL"},
    {"业务序列号", "序列号 TEXT, 商品ID INTEGER, 分店ID INTEGER, 仓库ID INTEGER, 进出标记 INTEGER DEFAULT 0"},
    {"进销单据", "单据编号 TEXT, 单据日期 DATETIME, 单据类型 TEXT, 摘要 TEXT, 业务员ID INTEGER, 业务员姓名 TEXT, "
                 "客户ID INTEGER, 客户名称 TEXT, 合计数量 REAL, 合计金额 REAL, 制单人ID INTEGER, 制单人姓名 TEXT, "
                 "现金银行ID INTEGER, 现金银行名称 TEXT, 实收金额 REAL, 原始单号 TEXT, 发票类型 TEXT, 出库人ID INTEGER, "
                 "出库人姓名 TEXT, 结款日期 DATETIME, 优惠金额 REAL, 附加费用 REAL, 现金 REAL, 入库人ID INTEGER, "
                 "过帐人ID INTEGER DEFAULT 0, 作废人ID INTEGER DEFAULT 0, 分店ID INTEGER, 联系人ID INTEGER, "
                 "技术员ID INTEGER, 源仓库ID INTEGER, 源商品ID INTEGER, 应收 REAL, 应付 REAL"},
    {"进销单据明细", "单据编号 TEXT, 仓库ID INTEGER, 仓库名称 TEXT, 商品ID INTEGER, 商品名称 TEXT, 数量 REAL, "
                     "单位 TEXT, 单价 REAL, 成本 REAL, 应收金额 REAL, 备注 TEXT, 保修说明 TEXT, 附送 INTEGER, "
                     "分店ID INTEGER, 源仓库ID INTEGER"},
    {"收付款单", "单据编号 TEXT, 单据日期 DATETIME, 单据类型 TEXT, 摘要 TEXT, 收款人ID INTEGER, 收款人姓名 TEXT, "
                 "客户ID INTEGER, 客户名称 TEXT, 收款金额 REAL, 制单人ID INTEGER, 制单人姓名 TEXT, "
                 "作废人ID INTEGER DEFAULT 0, 分店ID INTEGER, 过帐人ID INTEGER DEFAULT 0, 业务分店ID INTEGER"},
    {"收付款单明细", "单据编号 TEXT, 现金银行ID INTEGER, 现金银行名称 TEXT, 金额 REAL, 备注 TEXT, 分店ID INTEGER"},
    {"序列号", "单据编号 TEXT, 序列号 TEXT, 分店ID INTEGER, 仓库ID INTEGER, 仓库名称 TEXT, 商品ID INTEGER, "
               "商品名称 TEXT, 成本 REAL, 目的仓库ID INTEGER, 单价 REAL"},
};

// One string, each statement closed by ';', so it can be appended to the DDL and run by one exec.
// The unique index on 登陆名 uses that column's NOCASE collation, so two names that differ only in
// ASCII case cannot both be stored.
const char* kIndexes =
    "CREATE UNIQUE INDEX 进销单据_编号 ON 进销单据(单据编号);"
    "CREATE INDEX 进销单据明细_编号 ON 进销单据明细(单据编号);"
    "CREATE UNIQUE INDEX 收付款单_编号 ON 收付款单(单据编号);"
    "CREATE INDEX 收付款单明细_编号 ON 收付款单明细(单据编号);"
    "CREATE INDEX 序列号_编号 ON 序列号(单据编号);"
    "CREATE UNIQUE INDEX 职员信息_登陆名 ON 职员信息(登陆名);"
    "CREATE INDEX 综合库存_店品 ON 综合库存(分店ID,商品ID);"
    "CREATE INDEX 商品库存_品库 ON 商品库存(商品ID,仓库ID);"
    "CREATE INDEX 价格方案明细_方案品 ON 价格方案明细(价格方案ID,商品ID);";

} // namespace

// The span covers exactly the entries of kTables, in the order listed.
std::span<const TableDef> serverTables()
{
    return kTables;
}

const char* serverIndexes()
{
    return kIndexes;
}

// Fails if any table already exists, since the DDL has no IF NOT EXISTS. The account set name is
// bound as a parameter rather than pasted into SQL.
void createSchema(ServerDb& db, const std::string& accountSet)
{
    std::ostringstream ddl;
    // The column text is pasted as is after the ID column; SQLite keeps the declared types
    // DATETIME and BOOLEAN, which createTriggers and the query code read back.
    for (const TableDef& t : kTables)
        ddl << "CREATE TABLE " << t.name << " (ID INTEGER PRIMARY KEY AUTOINCREMENT, " << t.columns << ");";
    ddl << kIndexes;
    // 名称 is the primary key, so each setting name holds one value.
    ddl << "CREATE TABLE " << kMetaTable << " (名称 TEXT PRIMARY KEY, 值 TEXT);";
    // One counter row per kind and day, keyed on both.
    ddl << "CREATE TABLE " << kCounterTable << " (种类 TEXT, 日期 TEXT, 计数 INTEGER, PRIMARY KEY (种类, 日期));";
    db.exec(ddl.str());
    Stmt st(db.handle(), std::string("INSERT INTO ") + kMetaTable + " VALUES ('帐套', ?1)");
    st.bind(1, accountSet).run();
}

// Meant to run once after createSchema; a second run fails on the existing trigger names.
void createTriggers(ServerDb& db)
{
    std::ostringstream ddl;
    for (const TableDef& t : kTables) {
        std::vector<std::string> dates, bools;
        std::istringstream cols(t.columns);
        std::string def;
        // Splits on every comma, which works because no column text above has a comma inside one
        // definition. For example, ' 排序号 INTEGER DEFAULT 0' yields name 排序号 and type INTEGER, and
        // the rest is not read.
        while (std::getline(cols, def, ',')) {
            std::istringstream words(def);
            std::string name, type;
            words >> name >> type;
            if (type == "DATETIME")
                dates.push_back(name);
            else if (type == "BOOLEAN")
                bools.push_back(name);
        }
        // Tables with neither type, such as 仓库 or 角色, get no triggers.
        if (dates.empty() && bools.empty())
            continue;
        std::string set;
        for (const auto& c : dates)
            set += (set.empty() ? "" : ",") + c + "=vanta_date(" + c + ")";
        // Text 'true' in any case, text '1' or '-1', and any nonzero integer or real become 1.
        // NULL stays NULL. Anything else becomes 0, including 'False', '0', '' and the text '5'.
        for (const auto& c : bools)
            set += (set.empty() ? "" : ",") + c + "=CASE WHEN lower(" + c + ") IN ('true','-1','1') OR (typeof(" + c +
                   ") IN ('integer','real') AND " + c + "<>0) THEN 1 WHEN " + c + " IS NULL THEN NULL ELSE 0 END";
        // For 权限, this yields 权限_规范_INSERT and 权限_规范_UPDATE, each setting 打开 and 显示 with the CASE
        // above on the row just written.
        for (const char* when : {"INSERT", "UPDATE"}) {
            ddl << "CREATE TRIGGER " << t.name << "_规范_" << when << " AFTER " << when << " ON " << t.name
                << " BEGIN UPDATE " << t.name << " SET " << set << " WHERE ID=NEW.ID; END;";
        }
    }
    // Keeps the UPDATE inside each trigger from setting off the table's UPDATE trigger again on
    // this connection.
    db.exec("PRAGMA recursive_triggers=OFF;");
    db.exec(ddl.str());
}

} // namespace vanta::gateway
