#include "localdb/localdatabase.h"

#include "base/error.h"
#include "base/sql.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vanta::db {
namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void removeFile(const std::string& path)
{
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
}

// Flushes a file (or a folder, so a rename inside it is durable) to disk.
void syncPath(const std::string& path, bool folder)
{
    int fd = ::open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDWR);
    if (fd < 0)
        throw Error("无法写入文件 " + path + "：" + std::strerror(errno));
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0 && !folder)
        throw Error("无法写入文件 " + path + "：" + std::strerror(errno));
}

std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Moves a finished file over the target: flushed first, renamed, then the folder entry flushed.
void moveIntoPlace(const std::string& from, const std::string& to)
{
    syncPath(from, false);
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw Error("无法替换文件 " + to + "：" + std::strerror(errno));
    syncPath(folderOf(to), true);
}

void requireTables(Connection& c)
{
    std::vector<std::string> have = c.tableNames();
    for (const auto& name : localTableNames())
        if (std::find(have.begin(), have.end(), name) == have.end())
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
            "进销草稿明细", "序列号草稿", "门店信息"};
        std::sort(v.begin(), v.end());
        return v;
    }();
    return names;
}

std::string localDatabasePath(const std::string& programFolder) { return programFolder + "Ledo.db"; }

Connection openLocalDatabase(const std::string& programFolder, const std::string& key)
{
    Connection c(localDatabasePath(programFolder), key);
    requireTables(c);
    upgradeListIndexes(c);
    return c;
}

void createLocalDatabase(const std::string& path, const std::string& key, const std::string& schemaSql)
{
    const std::string tmp = path + ".new";
    removeFile(tmp);
    try {
        {
            Connection c = Connection::create(tmp, key);
            Transaction t(c);
            c.exec(schemaSql);
            t.commit();
            requireTables(c);
        }
        moveIntoPlace(tmp, path);
    } catch (...) {
        removeFile(tmp);
        throw;
    }
}

void compactLocalDatabase(const std::string& programFolder, const std::string& key)
{
    const std::string source = localDatabasePath(programFolder);
    const std::string temp = programFolder + "temp.db";
    if (exists(temp))
        throw Error("压缩本地数据库失败：文件 " + temp + " 已存在。");
    try {
        {
            Connection c = openLocalDatabase(programFolder, key);
            Connection::create(temp, key); // the attached copy cannot be created by a read-write open
            c.exec("ATTACH DATABASE " + sql::quote(temp) + " AS compacted KEY " + sql::quote(key) + ";");
            c.scalar("SELECT sqlcipher_export('compacted')");
            c.exec("DETACH DATABASE compacted;");
        }
        {
            // The copy must open with the key and hold every table before it replaces the original.
            Connection check(temp, key);
            requireTables(check);
            if (check.scalar("PRAGMA quick_check") != Value(std::string("ok")))
                throw Error("压缩本地数据库失败：副本不完整。");
        }
        moveIntoPlace(temp, source);
    } catch (const Error& e) {
        removeFile(temp);
        std::string what = e.what();
        throw Error(what.rfind("压缩本地数据库失败", 0) == 0 ? what : "压缩本地数据库失败：" + what);
    }
}

} // namespace vanta::db
