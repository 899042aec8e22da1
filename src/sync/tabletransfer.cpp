#include "sync/tabletransfer.h"

#include "base/error.h"
#include "base/gbk.h"
#include "base/number.h"
#include "server/gatewayreply.h"

#include <cstdio>

namespace vanta::server {
namespace {

// Writes the lines, each ended by CR LF, replacing the file; throws on a failed write.
void writeLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw Error("无法写入文件 " + path + "。");
    bool ok = true;
    for (const std::string& l : lines) {
        ok = ok && std::fwrite(l.data(), 1, l.size(), f) == l.size();
        ok = ok && std::fwrite("\r\n", 1, 2, f) == 2;
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        throw Error("无法写入文件 " + path + "。");
}

std::string maxIdText(db::Connection& conn, const std::string& table)
{
    db::Value v = conn.scalar("Select Max(ID) From " + table);
    if (auto i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&v))
        return number::general(*d);
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    return "0";
}

} // namespace

TableTransfer::TableTransfer(GatewayClient& client, const SessionLink& session, db::Connection& conn, std::string programFolder)
    : client_(client), session_(session), conn_(conn), folder_(std::move(programFolder))
{
}

void TableTransfer::query(const std::string& table, const std::string& select)
{
    GatewayTarget target = session_.gatewayTarget();
    if (!target.online())
        throw Error(table + "：当前是脱机状态，无法下载。");
    std::string body = client_.tableQueryBytes(target, select);
    lastLines_.clear();
    for (std::string_view l : reply::lines(body))
        lastLines_.emplace_back(l);
    // An error text of the gateway is no table: it fails here instead of counting as no rows.
    if (reply::isErrorText(body)) {
        std::string first = lastLines_.empty() ? std::string() : lastLines_.front();
        throw Error(table + "：服务器返回错误：" + reply::shownText(gbk::isValid(first) ? gbk::toUtf8(first) : std::string("error")));
    }
}

std::size_t TableTransfer::importAnswer(const std::string& table, const std::string& columns)
{
    if (lastLines_.size() < 2)
        return 0;
    writeLines(sqlTextPath(), lastLines_);
    return importTableFile(conn_, table, columns, sqlTextPath(), importOptions_);
}

void TableTransfer::report(const std::string& table, int pass, std::size_t passRows, std::size_t total)
{
    if (progress_)
        progress_(TransferProgress{table, pass, passRows, total});
}

TransferReport TableTransfer::batch(const std::string& table, const std::string& columns, const std::string& condition)
{
    TransferReport r{table, 0};
    int pass = 0;
    std::string previousMax;
    for (;;) {
        std::string maxId = maxIdText(conn_, table);
        if (pass > 0 && maxId == previousMax)
            throw Error(table + "：下载的行没有新的 ID，已停止下载。");
        previousMax = maxId;
        query(table, "Select Top " + std::to_string(kBatchRows) + " " + columns + " From " + table +
                                            " Where ID>" + maxId + condition + " Order By ID");
        std::size_t n = importAnswer(table, columns);
        ++pass;
        r.rows += n;
        report(table, pass, n, r.rows);
        if (n != static_cast<std::size_t>(kBatchRows))
            break;
    }
    return r;
}

TransferReport TableTransfer::full(const std::string& table, const std::string& condition)
{
    query(table, "Select * From " + table + condition);
    TransferReport r{table, importAnswer(table, "*")};
    report(table, 1, r.rows, r.rows);
    return r;
}

TransferReport TableTransfer::statement(const std::string& table, const std::string& select)
{
    query(table, select);
    if (lastLines_.size() < 2)
        query(table, "Select Top 1 * From " + table + " Order By ID Desc");
    TransferReport r{table, importAnswer(table, "*")};
    report(table, 1, r.rows, r.rows);
    return r;
}

void TableTransfer::clearServerCopies()
{
    db::Transaction tx(conn_);
    for (const std::string& name : conn_.tableNames()) {
        // This computer's own: the line templates, the drafts, the counters of local numbers already
        // printed (a new one must never repeat them) and the closed shifts.
        if (name == "CWD" || name == "YWD" || name == "本地编号" || name == "交班记录" ||
            name.find("草稿") != std::string::npos)
            continue;
        conn_.exec("Delete From \"" + name + "\"");
    }
    conn_.exec("Insert InTo 仓库 Values (0,'0','所有仓库',0,0,'')");
    tx.commit();
}

} // namespace vanta::server
