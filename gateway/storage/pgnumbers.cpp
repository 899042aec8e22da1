// New document numbers on PostgreSQL. The counter row of a kind and day is raised by a block of
// numbers in one committed statement, which also lists the numbers of the block that documents
// already hold; the numbers are then handed out from memory in order. A block is one number while
// requests are few and grows while blocks run out within a second, so a busy chain waits for one
// commit per block, not per number. Numbers never repeat (every block is committed before its
// first number leaves, several gateways get different blocks); unused ones are given back when the
// gateway stops, or stay a gap after a crash.
#include "base/error.h"
#include "pgconnection.h"
#include "pgstorage.h"

#include <poll.h>

#include <cstdio>

namespace vanta::gateway {
namespace {

constexpr long long kMaxBlock = 64;

// Raises the counter by $3 and answers the new last value, with the numbers of the block that a
// document holds (one row each) and one row without a number.
const char* kReserve =
    "WITH r AS (INSERT INTO vanta.单据号计数 AS c (种类,日期,计数) VALUES ($1,$2,$3::bigint) ON CONFLICT (种类,日期) "
    "DO UPDATE SET 计数 = c.计数 + $3::bigint RETURNING c.计数 AS last), "
    "n AS (SELECT $1::text || '-' || $2::text || '-' || lpad(i::text, greatest(4, length(i::text)), '0') AS number "
    "FROM r, generate_series(r.last - $3::bigint + 1, r.last) AS i) "
    "SELECT (SELECT last FROM r), n.number FROM n WHERE EXISTS (SELECT 1 FROM public.进销单据 d WHERE d.单据编号 = n.number) "
    "OR EXISTS (SELECT 1 FROM public.收付款单 m WHERE m.单据编号 = n.number) "
    "UNION ALL SELECT last, NULL FROM r";

const char* kGiveBack = "UPDATE vanta.单据号计数 SET 计数 = $3 WHERE 种类 = $1 AND 日期 = $2 AND 计数 = $4";

std::string numberText(const std::string& kind, const std::string& day, long long n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s-%s-%04lld", kind.c_str(), day.c_str(), n);
    return buf;
}

} // namespace

void PgStorage::reserveNumbers(NumberBlock& block, const std::string& kind, const std::string& day, const RequestLimits& limits)
{
    const auto now = std::chrono::steady_clock::now();
    if (block.day != day)
        block.size = 1;
    else if (now - block.reserved < std::chrono::seconds(1))
        block.size = std::min(block.size * 2, kMaxBlock);
    else if (now - block.reserved > std::chrono::seconds(5))
        block.size = 1;
    auto db = connectPg(Access::Admin);
    long long last = 0;
    std::set<std::string> used;
    try {
        db->runPrepared(db->preparedName(kReserve), {kind, day, std::to_string(block.size)}, limits, [&](const PGresult* res) {
            for (int r = 0; r < PQntuples(res); ++r) {
                last = std::strtoll(PQgetvalue(res, r, 0), nullptr, 10);
                if (!PQgetisnull(res, r, 1))
                    used.insert(PQgetvalue(res, r, 1));
            }
        });
    } catch (const PgFailure& f) {
        db->rollbackQuietly();
        throw Error(f.message);
    }
    if (last < block.size)
        throw Error("无法生成单据编号。");
    block.day = day;
    block.next = last - block.size + 1;
    block.last = last;
    block.used = std::move(used);
    block.reserved = now;
}

std::string PgStorage::newNumber(const std::string& kind, const std::string& day, const RequestLimits& limits)
{
    std::lock_guard lock(numbersMutex_);
    NumberBlock& block = numberBlocks_[kind];
    for (;;) {
        if (block.day != day || block.next > block.last)
            reserveNumbers(block, kind, day, limits);
        std::string number = numberText(kind, day, block.next++);
        if (!block.used.count(number))
            return number;
    }
}

void PgStorage::returnUnusedNumbers()
{
    std::lock_guard lock(numbersMutex_);
    std::unique_ptr<PgConnection> db;
    {
        // Only a connection already open: a stop does not wait for a server that went away.
        std::lock_guard pool(poolMutex_);
        auto& idle = idle_[static_cast<int>(Access::Admin)];
        if (idle.empty())
            return;
        db = std::move(idle.back());
        idle.pop_back();
    }
    // The server is stopping: each statement gets half a second, then the numbers stay a gap.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (auto& [kind, block] : numberBlocks_) {
        if (block.next > block.last)
            continue;
        const std::string values[4] = {kind, block.day, std::to_string(block.next - 1), std::to_string(block.last)};
        const char* v[4] = {values[0].c_str(), values[1].c_str(), values[2].c_str(), values[3].c_str()};
        PGconn* c = db->raw();
        if (!PQsendQueryParams(c, kGiveBack, 4, nullptr, v, nullptr, nullptr, 0))
            return;
        bool ok = false;
        for (;;) {
            if (!PQconsumeInput(c))
                return;
            if (PQisBusy(c)) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return;
                pollfd p{PQsocket(c), POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(left.count()));
                continue;
            }
            PGresult* res = PQgetResult(c);
            if (!res)
                break;
            ok = ok || PQresultStatus(res) == PGRES_COMMAND_OK;
            PQclear(res);
        }
        if (!ok)
            return;
        block.next = block.last + 1;
    }
}

} // namespace vanta::gateway
