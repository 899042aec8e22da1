#include "localdb/localdatabase.h"

#include "base/error.h"
#include "base/filewrite.h"
#include "base/sql.h"
#include "localdb/schemaupgrade.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vanta::db {
namespace {

void removeFile(const std::string& path)
{
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
}

void requireTables(Connection& c)
{
    std::vector<std::string> have = c.tableNames();
    for (const auto& name : localTableNames())
        if (!addedBySchemaUpgrade(name) && std::find(have.begin(), have.end(), name) == have.end())
            throw Error("本地数据库缺少数据表 " + name + "。");
}

// Indexes the goods picker's list reads stock and store prices from without visiting the tables.
// A file made before they covered those columns gets them rebuilt once; if that cannot be done
// now (the file is busy), the list only reads slower and the next opening tries again.
void upgradeListIndexes(Connection& c)
{
    struct Covering {
        const char* name;
        const char* definition;
        int columns;
    };
    static const Covering indexes[] = {
        {"商品库存_商品仓库", "商品库存 (商品ID, 仓库ID, 分店ID, 库存数量)", 4},
        {"综合库存_商品分店", "综合库存 (商品ID, 分店ID, 最后进价, 最后售价)", 4},
    };
    for (const auto& ix : indexes) {
        Statement info(c, "PRAGMA index_info(" + sql::quote(ix.name) + ")");
        int have = 0;
        while (info.step())
            ++have;
        if (have == ix.columns)
            continue;
        try {
            Transaction t(c);
            c.exec(std::string("DROP INDEX IF EXISTS ") + ix.name + ";CREATE INDEX " + ix.name + " ON " +
                   ix.definition + ";");
            t.commit();
        } catch (const Error&) {
        }
    }
}

} // namespace

const std::vector<std::string>& localTableNames()
{
    // Sorted by bytes, as the table list gives them (Latin names first).
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v = {
            "CWD", "YWD", "业务序列号", "价格方案", "仓库", "商品信息", "商品分类", "商品库存", "客户信息",
            "客户分类", "常用分类明细", "库存锁定", "收付款单", "收付款单明细", "收付草稿", "收付草稿明细",
            "权限", "现金银行", "系统信息", "综合库存", "职员信息", "进销单据", "进销单据明细", "进销草稿",
            "进销草稿明细", "序列号草稿", "门店信息", "本地编号", "交班记录"};
        std::sort(v.begin(), v.end());
        return v;
    }();
    return names;
}

std::string localDatabasePath(const std::string& programFolder) { return programFolder + "Ledo.db"; }

Connection openLocalDatabase(const std::string& programFolder, const std::string& key)
{
    const std::string path = localDatabasePath(programFolder);
    // A file cut short opens as long as nothing reads its missing end: every page size is a
    // multiple of 512 bytes, so a size that is not is said at once.
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size % 512 != 0)
        throw Error(describeDatabaseProblem(path, key));
    try {
        Connection c(path, key);
        requireTables(c);
        upgradeSchema(c);
        upgradeListIndexes(c);
        return c;
    } catch (const Error& e) {
        // Say what is wrong with the file itself when that is the reason.
        std::string problem = describeDatabaseProblem(path, key);
        throw Error(problem.empty() ? std::string(e.what()) : problem);
    }
}

const std::vector<std::string>& ownTemporaryFiles()
{
    // The compaction copy, the half-built blank database, and the settings written before they
    // replace Set.ini (IniFile::save).
    static const std::vector<std::string> names = {kCompactCopyName, "Ledo.db.new", "Set.ini.tmp"};
    return names;
}

std::string describeDatabaseProblem(const std::string& path, const std::string& key, bool fullCheck)
{
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string file = "本地数据库文件 " + name;
    const std::string untouched = "文件没有被修改。";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return file + " 不存在。";
    if (!S_ISREG(st.st_mode))
        return file + " 不是一个普通文件。";
    if (st.st_size == 0)
        return file + " 是空的（0 字节），可能是写入时被中断。" + untouched;
    {
        char head[16] = {};
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return file + " 无法读取：" + std::strerror(errno) + "。";
        const std::size_t n = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        if (n == sizeof head && std::memcmp(head, "SQLite format 3", 16) == 0)
            return file + " 没有加密，不是本系统的本地数据库。" + untouched;
    }
    // Every page size is a multiple of 512 bytes: anything else was cut short.
    const std::string size = "（" + std::to_string(static_cast<long long>(st.st_size)) + " 字节）";
    if (st.st_size % 512 != 0)
        return file + " 不完整" + size + "，可能是复制或写入时被中断。" + untouched;
    try {
        Connection c(path, key);
        std::vector<std::string> have = c.tableNames();
        for (const auto& table : localTableNames())
            if (std::find(have.begin(), have.end(), table) == have.end())
                return file + " 缺少数据表 " + table + "，不是完整的本地数据库。" + untouched;
        if (fullCheck) {
            Value v = c.scalar("PRAGMA integrity_check");
            const std::string* text = std::get_if<std::string>(&v);
            if (!text || *text != "ok")
                return file + " 已损坏（完整性检查：" + (text ? *text : std::string("没有结果")) + "）。" + untouched;
        }
    } catch (const Error& e) {
        const std::string what = e.what();
        if (what.find("密码不正确，或文件不是") != std::string::npos)
            return file + " 无法用设置的本地数据库密码打开：密码不对，或文件不是本系统的数据库" + size + "。" +
                   untouched;
        if (what.find("正被另一个程序写入") != std::string::npos)
            return file + " 正被另一个程序写入，请稍后再试。" + untouched;
        if (what.find("损坏或不完整") != std::string::npos)
            return file + " 已损坏或不完整" + size + "，可能是复制或写入时被中断。" + untouched;
        return file + " 无法打开：" + what + untouched;
    }
    return {};
}

void createLocalDatabase(const std::string& path, const std::string& key, const std::string& schemaSql)
{
    const std::string tmp = path + ".new"; // "Ledo.db.new": one of ownTemporaryFiles()
    removeFile(tmp);
    try {
        {
            Connection c = Connection::create(tmp, key);
            Transaction t(c);
            c.exec(schemaSql);
            t.commit();
            requireTables(c);
        }
        moveFileIntoPlace(tmp, path);
    } catch (...) {
        removeFile(tmp);
        throw;
    }
}

void compactLocalDatabase(const std::string& programFolder, const std::string& key)
{
    const std::string source = localDatabasePath(programFolder);
    const std::string copy = programFolder + kCompactCopyName;
    auto failed = [](const std::string& why) { return Error("压缩本地数据库失败：" + why); };
    // A copy of this name is only ever a leftover of a killed compaction.
    removeFile(copy);
    try {
        if (std::string problem = describeDatabaseProblem(source, key, true); !problem.empty())
            throw failed(problem);
        {
            Connection c = openLocalDatabase(programFolder, key);
            Connection::create(copy, key); // the attached copy cannot be created by a read-write open
            c.exec("ATTACH DATABASE " + sql::quote(copy) + " AS compacted KEY " + sql::quote(key) + ";");
            c.scalar("SELECT sqlcipher_export('compacted')");
            c.exec("DETACH DATABASE compacted;");
        }
        // The copy must open with the key, hold every table and pass the integrity check before
        // it replaces the original.
        if (std::string problem = describeDatabaseProblem(copy, key, true); !problem.empty())
            throw failed("副本不完整：" + problem);
        moveFileIntoPlace(copy, source);
    } catch (const Error& e) {
        removeFile(copy);
        std::string what = e.what();
        throw what.rfind("压缩本地数据库失败", 0) == 0 ? Error(what) : failed(what);
    }
}

} // namespace vanta::db
