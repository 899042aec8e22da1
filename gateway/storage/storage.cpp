/*
 * Does the storage work that is the same for SQLite and PostgreSQL: it picks the backend from the
 * target's prefix, sends init and stop to it, and reads the account set and staff rows through an
 * Admin connection. nextDocumentNumber raises a counter per kind and day with an upsert, then
 * skips any number that either document table already holds.
 */
#include "storage.h"

#include "base/error.h"
#include "pgstorage.h"
#include "serverdb.h"
#include "sqlitestorage.h"

namespace vanta::gateway {

std::string Database::scalar(const std::string& sql)
{
    auto st = prepare(sql);
    if (!st->step() || st->isNull(0))
        return {};
    return st->text(0);
}

bool Storage::isPostgres(std::string_view target)
{
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Storage> Storage::open(const std::string& target)
{
    if (isPostgres(target))
        return std::make_unique<PgStorage>(target);
    return std::make_unique<SqliteStorage>(target);
}

void Storage::initialize(const std::string& target, const std::string& accountSet, bool force, bool demo, int scale,
                         bool storesApart)
{
    // storesApart is refused before SQLite's initialize runs, so a refused init creates nothing.
    if (isPostgres(target))
        PgStorage::initialize(target, accountSet, force, demo, scale, storesApart);
    else if (storesApart)
        throw Error("--stores-apart needs PostgreSQL: the SQLite storage cannot keep stores apart "
                    "(any session may change any store's rows)");
    else
        SqliteStorage::initialize(target, accountSet, force, demo, scale);
}

void Storage::stopAll()
{
    ServerDb::stopAll();
}

bool Storage::stopping()
{
    return ServerDb::stopping();
}

std::string Storage::accountSet()
{
    auto db = connect(Access::Admin);
    // Empty when the meta table has no 帐套 row, since scalar gives empty for a missing row or a
    // Null.
    return db->scalar(std::string("SELECT 值 FROM ") + kMetaTable + " WHERE 名称='帐套'");
}

std::optional<StaffLogin> Storage::staff(long long id)
{
    auto db = connect(Access::Admin);
    auto st = db->prepare("SELECT ID,密码,停用 FROM 职员信息 WHERE ID=?1");
    st->bind(1, id);
    if (!st->step())
        return std::nullopt;
    // The 停用 column counts as disabled for any nonzero value.
    return StaffLogin{st->integer(0), st->text(1), st->integer(2) != 0};
}

std::string nextDocumentNumber(Database& db, const std::string& kind, const std::string& day)
{
    auto bump = db.prepare(std::string("INSERT INTO ") + kCounterTable +
                           " (种类,日期,计数) VALUES (?1,?2,1) ON CONFLICT(种类,日期) DO UPDATE SET 计数=" + kCounterTable +
                           ".计数+1 RETURNING 计数");
    auto exists = db.prepare("SELECT 1 FROM 进销单据 WHERE 单据编号=?1 UNION ALL SELECT 1 FROM 收付款单 WHERE 单据编号=?1");
    // Each pass uses up one counter value. If SO-20261215-0001 is already stored, the counter
    // moves on to 2 and the next pass tries SO-20261215-0002.
    for (;;) {
        bump->bind(1, kind).bind(2, day);
        if (!bump->step())
            throw Error("无法生成单据编号。");
        long long n = bump->integer(0);
        // Finishes the RETURNING statement and resets it so the next pass can bind it again.
        bump->run();
        char buf[64];
        // %04lld pads to at least four digits, so 7 gives 0007 and 12345 stays five digits wide.
        std::snprintf(buf, sizeof buf, "%s-%s-%04lld", kind.c_str(), day.c_str(), n);
        exists->bind(1, std::string(buf));
        bool taken = exists->step();
        // Reset so the next pass can bind the candidate again; step leaves the statement
        // mid-result.
        exists->reset();
        if (!taken)
            return buf;
    }
}

} // namespace vanta::gateway
