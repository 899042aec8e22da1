#include "documents/saving/documentupload.h"

#include "base/applog.h"
#include "base/error.h"
#include "documents/documentkind.h"
#include "documents/saving/pendingsend.h"

#include <exception>
#include <vector>

namespace vanta::documents {

namespace {

struct Draft {
    std::string number;
    std::string typeName;      // 单据类型
    std::string pendingNumber; // sent before under this number, outcome unknown
};

// Drafts not yet on the server: 服务器 Null, or a pending number. A POS sale held and not paid
// (POS状态 1) is not a sale yet and stays local until it is collected or deleted.
std::string awaitingCondition(const DraftFamily& f)
{
    return std::string(" Where (服务器 Is Null Or 服务器<>0)") + (f.goods ? " And POS状态 Is Not 1" : "");
}

// The awaiting drafts in the table's natural order.
std::vector<Draft> awaitingDrafts(db::Connection& conn, const DraftFamily& f)
{
    db::Statement st(conn, std::string("Select 单据编号,服务器,单据类型 From ") + f.draftTable +
                               awaitingCondition(f) + " Order By rowid");
    std::vector<Draft> out;
    while (st.step()) {
        Draft d;
        d.number = st.text(0);
        const db::Value mark = st.value(1);
        if (auto t = std::get_if<std::string>(&mark))
            d.pendingNumber = *t;
        d.typeName = st.text(2);
        out.push_back(std::move(d));
    }
    return out;
}

// Local numbers carry "本地-" after the date; server numbers are the server's.
bool isLocalNumber(const std::string& number) { return number.find("本地-") != std::string::npos; }

int awaiting(db::Connection& conn, const DraftFamily& f)
{
    auto v = conn.scalar(std::string("Select Count(*) From ") + f.draftTable + awaitingCondition(f));
    return static_cast<int>(std::get<std::int64_t>(v));
}

int heldSales(db::Connection& conn)
{
    auto v = conn.scalar("Select Count(*) From 进销草稿 Where POS状态=1 And (服务器 Is Null Or 服务器<>0)");
    return static_cast<int>(std::get<std::int64_t>(v));
}

} // namespace

DocumentUpload::DocumentUpload(LocalOpener openLocal, ServerLink link)
    : openLocal_(std::move(openLocal)), link_(std::move(link))
{
}

UploadResult DocumentUpload::run(const UploadProgress& progress)
{
    const applog::Timer timer;
    uploaded_.clear();
    try {
        UploadResult r = send(progress);
        applog::write("upload: " + std::to_string(r.goods) + " goods and " + std::to_string(r.money) +
                      " money drafts uploaded, " + std::to_string(r.unconfirmed) + " unconfirmed, in " +
                      timer.elapsed() +
                      (r.held > 0 ? "; " + std::to_string(r.held) + " held sales kept local" : std::string()));
        return r;
    } catch (const std::exception& e) {
        applog::write("upload failed after " + timer.elapsed() + ": " + e.what());
        throw;
    }
}

UploadResult DocumentUpload::send(const UploadProgress& progress)
{
    static const DraftFamily families[] = {kGoodsFamily, kMoneyFamily};
    UploadResult result;
    db::Connection conn = openLocal_();
    const int total = awaiting(conn, kGoodsFamily) + awaiting(conn, kMoneyFamily);
    int done = 0;

    for (const auto& f : families) {
        int count = 0;
        for (auto d : awaitingDrafts(conn, f)) {
            // A draft already under a server number was sent by a save whose answer never came
            // (files of older clients carry no pending mark for it): ask before sending again.
            if (d.pendingNumber.empty() && !isLocalNumber(d.number)) {
                recordPending(conn, f, d.number, d.number);
                d.pendingNumber = d.number;
            }
            SendRequest req;
            req.draftNumber = d.number;
            if (!d.pendingNumber.empty()) {
                req.serverNumber = d.pendingNumber;
                req.pending = true;
            } else {
                // A draft numbered by its family (CW-…, made by older clients) is asked for by the
                // kind of its document type: the server knows no family kinds.
                const std::string kind = numberingKind(d.number.substr(0, 2), d.typeName);
                const auto number = validServerNumber(link_.newNumber(kind), kind);
                if (!number) {
                    if (progress)
                        progress(++done, total);
                    continue; // no number given: tried again at the next upload
                }
                req.serverNumber = *number;
            }
            const SendResult sent = sendDraft(conn, link_, f, req);
            if (sent.outcome == SendOutcome::Uploaded) {
                ++count;
                uploaded_[d.number] = req.serverNumber;
            }
            else if (sent.outcome == SendOutcome::Unconfirmed)
                ++result.unconfirmed;
            // A failed request or a local failure after the server's "0" stops the upload; the
            // draft keeps its pending number, so the next upload asks the server first.
            if (!sent.failure.empty()) {
                (f.goods ? result.goods : result.money) = count;
                throw Error(sent.failure);
            }
            if (progress)
                progress(++done, total);
        }
        result.report += "\r\n成功上传 " + std::to_string(count) + " 条" + f.serverTable + "到服务器。";
        (f.goods ? result.goods : result.money) = count;
    }
    if (result.unconfirmed > 0)
        result.report += "\r\n" + std::to_string(result.unconfirmed) + kUnconfirmedReport;
    result.held = heldSales(conn);
    if (result.held > 0)
        result.report += "\r\n" + std::to_string(result.held) + kHeldReport;
    return result;
}

} // namespace vanta::documents
