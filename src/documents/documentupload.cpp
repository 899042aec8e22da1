/*
 * Uploads every local draft not yet on the server (服务器 Is Null), goods drafts first and money
 * drafts after. Each draft gets a new server number and is sent, with its lines and for goods its
 * serials, in one batch under that number. On success, one local transaction renumbers the draft
 * and its rows and marks it uploaded. Progress is reported for every awaiting draft, including any
 * that get no number.
 */
#include "documents/documentupload.h"

#include "base/error.h"
#include "base/sql.h"
#include "documents/documentstatements.h"

#include <exception>
#include <vector>

namespace vanta::documents {

namespace {

struct Family {
    const char* draftTable;
    const char* serverTable;
    bool goods;
};

// Values keep their declared column types beside them so serverLiteral can write each value by its
// type.
struct Row {
    std::vector<db::Value> values;
    std::vector<std::string> types;
};

// Every row of a select, with the declared column types.
std::vector<Row> readRows(db::Connection& conn, const std::string& sql,
                          const std::vector<db::Value>& params = {})
{
    db::Statement st(conn, sql);
    st.bindAll(params);
    std::vector<Row> rows;
    while (st.step()) {
        Row r;
        for (int c = 0; c < st.columnCount(); ++c) {
            r.values.push_back(st.value(c));
            r.types.push_back(st.columnDeclType(c));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// "(" + the server number + the row's further values + ")": the first value is the number.
std::string valuesAfterNumber(const Row& r, const std::string& number, bool header)
{
    // Column 0 of every row read here is the old 单据编号, replaced by the new number; the other
    // values follow in order.
    std::string out = sql::quote(number);
    for (std::size_t i = 1; i < r.values.size(); ++i)
        out += ',' + serverLiteral(r.values[i], r.types[i], header);
    return out;
}

std::string headerReadColumns(bool goods)
{
    // Goods headers also read 应收 and 应付; at write time these two values go under the columns
    // serverAmountColumns picks for the draft's number.
    return goods ? std::string(kServerGoodsHeaderColumns) + ",应收,应付" : kMoneyHeaderColumns;
}

int awaiting(db::Connection& conn, const char* table)
{
    auto v = conn.scalar(std::string("Select Count(*) From ") + table + " Where 服务器 Is Null");
    // Count(*) is read as an integer; std::get throws if the value has another type.
    return static_cast<int>(std::get<std::int64_t>(v));
}

} // namespace

DocumentUpload::DocumentUpload(LocalOpener openLocal, ServerLink link)
    : openLocal_(std::move(openLocal)), link_(std::move(link))
{
}

UploadResult DocumentUpload::run(const UploadProgress& progress)
{
    static const Family families[] = {{"进销草稿", "进销单据", true}, {"收付草稿", "收付款单", false}};
    UploadResult result;
    db::Connection conn = openLocal_();
    // The total is counted once before the loop, so it spans both tables.
    const int total = awaiting(conn, "进销草稿") + awaiting(conn, "收付草稿");
    int done = 0;

    for (const auto& f : families) {
        const std::string draft = f.draftTable;
        const std::string lines = draft + "明细";
        const std::string serverLines = std::string(f.serverTable) + "明细";
        const std::string lineCols = f.goods ? kGoodsLineColumns : kMoneyLineColumns;
        int count = 0;

        auto drafts = readRows(conn, "Select " + headerReadColumns(f.goods) + " From " + draft +
                                         " Where 服务器 Is Null Order By rowid");
        for (const auto& d : drafts) {
            const std::string oldNumber = std::get<std::string>(d.values[0]);
            // The kind asked for a number is the old number's first two characters.
            const std::string kind = oldNumber.substr(0, 2);
            // A throw from newNumber or transaction ends the run; drafts committed before it stay
            // uploaded.
            const std::string number = link_.newNumber(kind);
            if (number.empty()) {
                if (progress)
                    progress(++done, total);
                // A draft without a number still advances progress.
                continue; // tried again at the next upload
            }

            const std::string writeCols = f.goods ? std::string(kServerGoodsHeaderColumns) +
                                                        serverAmountColumns(oldNumber)
                                                  : std::string(kMoneyHeaderColumns);
            // The header, the lines and the serials are joined into one batch sent by a single
            // transaction call.
            std::string batch = serverStatement("Insert InTo " + std::string(f.serverTable) + " (" +
                                                writeCols + ") Values (" +
                                                valuesAfterNumber(d, number, true) + ")");
            for (const auto& l : readRows(conn, "Select " + lineCols + " From " + lines +
                                                    " Where 单据编号=? Order By ID", {oldNumber}))
                batch += serverStatement("Insert InTo " + serverLines + " (" + lineCols +
                                         ") Values (" + valuesAfterNumber(l, number, false) + ")");
            if (f.goods) {
                for (const auto& s : readRows(conn, std::string("Select 单据编号,") + kSerialColumns +
                                                        " From 序列号草稿 Where 单据编号=? Order By ID",
                                              {oldNumber}))
                    batch += serverStatement(std::string("Insert InTo 序列号 (单据编号,") +
                                             kSerialColumns + ") Values (" +
                                             valuesAfterNumber(s, number, false) + ")");
            }

            // On "0" the draft, its lines and its serials take the server number together and
            // 服务器=0, so later runs no longer select it; any other reply leaves it awaiting and
            // uncounted.
            if (link_.transaction(batch) == "0") {
                db::Transaction tx(conn);
                conn.execute("Update " + draft + " Set 单据编号=?,服务器=0 Where 单据编号=?",
                             {number, oldNumber});
                conn.execute("Update " + lines + " Set 单据编号=? Where 单据编号=?", {number, oldNumber});
                if (f.goods)
                    conn.execute("Update 序列号草稿 Set 单据编号=? Where 单据编号=?", {number, oldNumber});
                tx.commit();
                ++count;
            }
            if (progress)
                progress(++done, total);
        }
        // Each table adds one line, e.g. 成功上传 3 条进销单据到服务器。, and its count goes to goods or money.
        result.report += "\r\n成功上传 " + std::to_string(count) + " 条" + f.serverTable + "到服务器。";
        (f.goods ? result.goods : result.money) = count;
    }
    return result;
}

} // namespace vanta::documents
