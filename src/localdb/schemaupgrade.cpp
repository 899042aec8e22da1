#include "localdb/schemaupgrade.h"

#include "base/error.h"

#include <algorithm>

namespace vanta::db {
namespace {

// An identifier in double quotes (names here are the program's own, never typed by anyone).
std::string ident(const std::string& name)
{
    std::string out = "\"";
    for (char ch : name)
        out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

} // namespace

const std::vector<SchemaAddition>& schemaAdditions()
{
    static const std::vector<SchemaAddition> list = {
        // A POS sale's state: Null an ordinary draft, 1 held and not paid, 2 collected.
        {"进销草稿", "POS状态", "INTEGER"},
        // The counters of local numbers that left the drafts.
        {"本地编号", nullptr, "CREATE TABLE 本地编号 (前缀 TEXT PRIMARY KEY, 计数 INTEGER)"},
        // The shift that counted a draft (交班结算); an upload's renumbering keeps it.
        {"进销草稿", "交班ID", "INTEGER"},
        {"收付草稿", "交班ID", "INTEGER"},
        // The closed shifts of this till.
        {"交班记录", nullptr,
             "CREATE TABLE 交班记录 (\n"
             "  ID INTEGER PRIMARY KEY AUTOINCREMENT, 收银台 TEXT, 职员ID INTEGER, 职员姓名 TEXT, 分店ID INTEGER,\n"
             "  开始时间 DATETIME, 结束时间 DATETIME, 数据来源 TEXT, 销售笔数 INTEGER, 退货笔数 INTEGER,\n"
             "  收款笔数 INTEGER, 付款笔数 INTEGER, 销售总额 REAL, 优惠金额 REAL, 附加收入 REAL, 退货金额 REAL,\n"
             "  收款金额 REAL, 付款金额 REAL, 收入现金 REAL, 支出现金 REAL, 增往来 REAL, 减定金 REAL,\n"
             "  期初备用金 REAL, 应有现金 REAL, 实点现金 REAL, 差额 REAL, 点钞明细 TEXT, 留存备用金 REAL)"},
    };
    return list;
}

bool addedBySchemaUpgrade(const std::string& table)
{
    for (const auto& a : schemaAdditions())
        if ((!a.column || !*a.column) && table == a.table)
            return true;
    return false;
}

std::vector<std::string> upgradeSchema(Connection& c)
{
    std::vector<std::string> done;
    std::vector<std::string> tables = c.tableNames();
    auto hasTable = [&](const std::string& t) { return std::find(tables.begin(), tables.end(), t) != tables.end(); };
    std::vector<std::string> statements;
    for (const auto& a : schemaAdditions()) {
        const std::string table = a.table;
        if (!a.column || !*a.column) {
            if (hasTable(table))
                continue;
            statements.push_back(a.definition);
            tables.push_back(table);
            done.push_back(table);
            continue;
        }
        // A column of a table the list itself creates further up comes with that table's definition.
        if (!hasTable(table))
            throw Error("本地数据库缺少数据表 " + table + "。");
        const std::vector<std::string> columns = c.columnNames(table);
        if (std::find(columns.begin(), columns.end(), a.column) != columns.end())
            continue;
        statements.push_back("ALTER TABLE " + ident(table) + " ADD COLUMN " + ident(a.column) + " " +
                             a.definition);
        done.push_back(table + "." + a.column);
    }
    if (statements.empty())
        return done;
    try {
        Transaction t(c);
        for (const auto& s : statements)
            c.exec(s + ";");
        t.commit();
    } catch (const Error& e) {
        throw Error(std::string("本地数据库升级失败（文件没有被修改）：") + e.what());
    }
    return done;
}

} // namespace vanta::db
