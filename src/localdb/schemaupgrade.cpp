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
