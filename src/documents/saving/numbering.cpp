/*
 * Makes local document numbers of the form kind-yymmdd-本地-NNN and keeps them from repeating. The
 * next counter is one above the highest found among three sources: drafts of the same type and
 * document date, drafts already carrying today's prefix, and the 本地编号 table, where
 * rememberLocalNumber stores the counters of numbers that leave the drafts. isoDate normalizes
 * every date used in prefixes and queries, and newServerNumber passes the server's answer through
 * validServerNumber.
 */
#include "documents/saving/numbering.h"

#include "base/error.h"
#include "documents/saving/pendingsend.h"
#include "localdb/connection.h"
#include "server/gatewayclient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace vanta::documents {

namespace {

bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

int digitsValue(std::string_view s)
{
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// Counts code points rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). The prefix
// holds Chinese text, and substr in the query below counts characters.
std::size_t utf8Length(std::string_view s)
{
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// The table name is spliced into the SQL text, so only these two names are accepted and anything
// else throws.
void checkDraftTable(const std::string& table)
{
    if (table != "进销草稿" && table != "收付草稿")
        throw Error("未知的草稿表：" + table);
}

} // namespace

namespace {

constexpr std::string_view kLocalMark = "-本地-";

} // namespace

void rememberLocalNumber(db::Connection& conn, const std::string& number)
{
    const auto at = number.find(kLocalMark);
    if (at == std::string::npos)
        return;
    // The prefix runs up to and including the mark: for K-yymmdd-本地-007 it is K-yymmdd-本地- and the
    // counter is 7. Tails that are not all digits, or that are longer than nine digits, are
    // ignored.
    const std::string prefix = number.substr(0, at + kLocalMark.size());
    const std::string_view rest = std::string_view(number).substr(prefix.size());
    if (!allDigits(rest) || rest.size() > 9)
        return;
    const std::int64_t counter = digitsValue(rest);
    // Insert Or Ignore creates the row once, and the conditional update only raises the counter,
    // so remembering an older number never lowers it.
    conn.execute("Insert Or Ignore Into 本地编号 (前缀,计数) Values (?,?)", {prefix, counter});
    conn.execute("Update 本地编号 Set 计数=? Where 前缀=? And 计数<?", {counter, prefix, counter});
}

std::string todayIso()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string isoDate(const std::string& dateText)
{
    int y = 0, m = 0, d = 0;
    char s1 = 0, s2 = 0;
    // Both separators must match and be - or /. One-digit months and days are padded, so yyyy/m/d
    // becomes yyyy-0m-0d. Text after the day, such as a time, is ignored.
    if (std::sscanf(dateText.c_str(), "%4d%c%2d%c%2d", &y, &s1, &m, &s2, &d) != 5 || s1 != s2 ||
        (s1 != '-' && s1 != '/') || m < 1 || m > 12 || d < 1 || d > 31)
        throw Error("日期格式不正确：" + dateText);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string localNumberPrefix(const std::string& kindCode, const std::string& todayIsoDate)
{
    const std::string iso = isoDate(todayIsoDate);
    return kindCode + "-" + iso.substr(2, 2) + iso.substr(5, 2) + iso.substr(8, 2) + "-本地-";
}

int nextLocalCounter(db::Connection& conn, const std::string& kindCode, const std::string& typeName,
                     const std::string& draftTable, const std::string& countDate,
                     const std::string& today)
{
    checkDraftTable(draftTable);
    int highest = 0;

    // Highest three-digit ending among the drafts of this type and document date.
    db::Statement byType(conn, "Select 单据编号 From " + draftTable +
                                   " Where 单据类型=? and substr(单据日期,1,10)=?");
    // Any number of this type and date that ends in three digits counts, not only local ones.
    byType.bind(1, typeName).bind(2, isoDate(countDate));
    while (byType.step()) {
        const std::string number = byType.text(0);
        if (number.size() < 3)
            continue;
        const std::string_view ending = std::string_view(number).substr(number.size() - 3);
        if (allDigits(ending))
            highest = std::max(highest, digitsValue(ending));
    }

    // Every local number already made with today's prefix, so none is ever made twice.
    const std::string prefix = localNumberPrefix(kindCode, today);
    db::Statement byPrefix(conn, "Select 单据编号 From " + draftTable + " Where substr(单据编号,1,?)=?");
    byPrefix.bind(1, static_cast<std::int64_t>(utf8Length(prefix))).bind(2, prefix);
    while (byPrefix.step()) {
        const std::string number = byPrefix.text(0);
        const std::string_view rest = std::string_view(number).substr(prefix.size());
        if (allDigits(rest) && rest.size() <= 9)
            highest = std::max(highest, digitsValue(rest));
    }
    // Numbers of today that left the drafts (uploaded and renumbered, or deleted).
    const db::Value kept = conn.scalar("Select 计数 From 本地编号 Where 前缀=?", {prefix});
    if (auto v = std::get_if<std::int64_t>(&kept))
        highest = std::max(highest, static_cast<int>(*v));
    // With no drafts and no remembered counter this is 1, which newLocalNumber pads to 001; above
    // 999 the number simply gets more digits.
    return highest + 1;
}

std::string newLocalNumber(db::Connection& conn, const std::string& kindCode,
                           const std::string& typeName, const std::string& draftTable,
                           const std::string& countDate, const std::string& today)
{
    const int counter = nextLocalCounter(conn, kindCode, typeName, draftTable, countDate, today);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%03d", counter);
    return localNumberPrefix(kindCode, today) + buf;
}

std::optional<std::string> newServerNumber(server::GatewayClient& client, const server::GatewayTarget& target,
                                           const std::string& kindCode)
{
    return validServerNumber(client.newNumber(target, kindCode), kindCode);
}

} // namespace vanta::documents
