#include "sync/tabletransfer.h"

#include "base/error.h"
#include "base/gbk.h"
#include "base/number.h"
#include "server/gatewayreply.h"

#include <cstdio>
#include <future>

namespace vanta::server {
namespace {

// The lines, each ended by CR LF: the text of SQL.txt.
std::string joinLines(const std::vector<std::string>& lines)
{
    std::size_t size = 0;
    for (const std::string& l : lines)
        size += l.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& l : lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

// Writes the text, replacing the file; throws on a failed write.
void writeText(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw Error("无法写入文件 " + path + "。");
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        throw Error("无法写入文件 " + path + "。");
}

// The fields of one line of the answer (quotes kept); none when a quote is left open.
std::optional<std::vector<std::string_view>> splitFields(std::string_view line)
{
    std::vector<std::string_view> out;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted) {
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    if (quoted)
        return std::nullopt;
    out.push_back(line.substr(start));
    return out;
}

bool isWholeNumber(std::string_view s)
{
    if (s.empty() || s.size() > 18)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string batchSelect(const std::string& table, const std::string& columns, const std::string& after,
                        const std::string& condition)
{
    return "Select Top " + std::to_string(TableTransfer::kBatchRows) + " " + columns + " From " + table + " Where ID>" +
           after + condition + " Order By ID";
}

// A query asked ahead on the worker: its lines, or none when it failed or the gateway answered an
// error text (the pass then asks again in the ordinary way, and fails or renews the session there).
std::optional<std::vector<std::string>> askAhead(GatewayClient& client, const GatewayTarget& target,
                                                 const std::string& select)
{
    try {
        std::string body = client.tableQueryBytes(target, select);
        if (reply::isErrorText(body))
            return std::nullopt;
        std::vector<std::string> lines;
        for (std::string_view l : reply::lines(body))
            lines.emplace_back(l);
        return lines;
    } catch (...) {
        return std::nullopt;
    }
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
    // SQL.txt is written as the record of the pass; the import reads the same text from memory.
    const std::string text = joinLines(lastLines_);
    writeText(sqlTextPath(), text);
    return importTableText(conn_, table, columns, text, importOptions_);
}

std::optional<std::string> TableTransfer::nextPassAfter() const
{
    if (lastLines_.size() != static_cast<std::size_t>(kBatchRows) + 1)
        return std::nullopt;
    const auto header = splitFields(lastLines_.front());
    const auto last = splitFields(lastLines_.back());
    if (!header || !last || header->size() != last->size())
        return std::nullopt;
    for (std::size_t i = 0; i < header->size(); ++i) {
        std::string_view name = (*header)[i];
        if (name.size() == 2 && (name[0] == 'I' || name[0] == 'i') && (name[1] == 'D' || name[1] == 'd'))
            return isWholeNumber((*last)[i]) ? std::optional<std::string>(std::string((*last)[i])) : std::nullopt;
    }
    return std::nullopt;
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
    // The next pass asked ahead while this one is imported, and the statement it was asked with.
    std::future<std::optional<std::vector<std::string>>> ahead;
    std::string aheadSelect;
    for (;;) {
        std::string maxId = maxIdText(conn_, table);
        if (pass > 0 && maxId == previousMax)
            throw Error(table + "：下载的行没有新的 ID，已停止下载。");
        previousMax = maxId;
        const std::string select = batchSelect(table, columns, maxId, condition);
        // An answer asked ahead counts only when it was asked after the ID the pass starts from
        // now that the previous one is in; else the pass asks again.
        std::optional<std::vector<std::string>> early;
        if (ahead.valid()) {
            early = ahead.get();
            if (aheadSelect != select)
                early.reset();
        }
        if (early)
            lastLines_ = std::move(*early);
        else
            query(table, select);
        if (const auto after = nextPassAfter()) {
            if (!aheadClient_)
                aheadClient_ = std::make_unique<GatewayClient>(client_.options());
            aheadClient_->setWaitLimit(client_.waitLimit());
            aheadSelect = batchSelect(table, columns, *after, condition);
            ahead = std::async(std::launch::async, askAhead, std::ref(*aheadClient_), session_.gatewayTarget(),
                               aheadSelect);
        }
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
