#pragma once
// Table downloads from the gateway into the local database: the batch form (rows after the highest
// local ID, 1000 per pass), the full form and the statement form. Every pass writes the answer to
// SQL.txt in the program folder (GBK, left in place) and imports it; each form gives back the
// download report line "表名 N 条记录".
#include "localdb/connection.h"
#include "server/gatewayclient.h"
#include "server/sessionlink.h"
#include "sync/tableimport.h"

#include <functional>
#include <string>
#include <vector>

namespace vanta::server {

struct TransferReport {
    std::string table;
    std::size_t rows = 0;
    // "商品信息 250 条记录"
    std::string line() const { return table + " " + std::to_string(rows) + " 条记录"; }
};

// After every pass: the table, the pass number (from 1), rows of this pass, rows so far.
struct TransferProgress {
    std::string table;
    int pass = 0;
    std::size_t passRows = 0;
    std::size_t totalRows = 0;
};
using TransferProgressFn = std::function<void(const TransferProgress&)>;

class TableTransfer {
public:
    static constexpr int kBatchRows = 1000;

    // programFolder ends with a path separator; SQL.txt is written there.
    TableTransfer(GatewayClient& client, const SessionLink& session, db::Connection& conn, std::string programFolder);

    void setProgress(TransferProgressFn fn) { progress_ = std::move(fn); }
    void setImportOptions(const ImportOptions& o) { importOptions_ = o; }

    // columns: a column list or "*"; condition: empty or " and ...".
    TransferReport batch(const std::string& table, const std::string& columns, const std::string& condition = {});
    // condition: empty or " Where ...".
    TransferReport full(const std::string& table, const std::string& condition = {});
    // A complete SELECT; when it returns no rows the newest server row of the table is taken instead.
    TransferReport statement(const std::string& table, const std::string& select);

    // Empties every server copy table (not the line templates CWD and YWD, not the draft tables)
    // and adds the seed row of 仓库, in one transaction.
    void clearServerCopies();

    // The lines of the last answer (GBK bytes, without line breaks).
    const std::vector<std::string>& lastResponse() const { return lastLines_; }
    std::string sqlTextPath() const { return folder_ + "SQL.txt"; }

private:
    // Sends a table query and keeps its lines; throws on a gateway error text.
    void query(const std::string& table, const std::string& select);
    std::size_t importAnswer(const std::string& table, const std::string& columns);
    void report(const std::string& table, int pass, std::size_t passRows, std::size_t total);

    GatewayClient& client_;
    const SessionLink& session_;
    db::Connection& conn_;
    std::string folder_;
    ImportOptions importOptions_;
    TransferProgressFn progress_;
    std::vector<std::string> lastLines_;
};

} // namespace vanta::server
