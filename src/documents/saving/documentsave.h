#pragma once
// Saving a goods document (editor and POS window) and a money document: the checks, the local
// transaction, the server number and the server transaction, and what the window must show
// afterwards.
#include "documents/saving/pendingsend.h"
#include "documents/savedocument.h"
#include "documents/serverlink.h"

#include <optional>
#include <string>

namespace vanta::documents {

inline constexpr const char* kOfflineNotice = "由于网络故障系统自动脱机工作。请重新连接服务器。";
inline constexpr const char* kSavedLocally = "当前单据已保存在本地。";
inline constexpr const char* kMoneySaveFailed = "单据保存失败！";

// Why a save did not start: a warning text and the control to focus. An empty text means the
// command does nothing, silently (the document is already on the server).
struct Refusal {
    std::string message;
    std::string focus; // objectName of the control, empty when none
    int line = 0;      // the grid line (1-based slot) the refusal names, 0 when none
};

// Which window saves: the POS window names the salesman and keeper fields differently.
enum class SaveWindow { Editor, Pos };

// A blank slot (no goods) with a quantity or an amount is refused, named by its line: it would
// count in the totals shown but is never stored.
std::optional<Refusal> checkGoods(const GoodsDocument& doc, SaveWindow window);
std::optional<Refusal> checkMoney(const MoneyDocument& doc);

// Hold (the POS window's 挂单) saves a local draft without asking for a number, while the
// session stays online.
enum class SaveMode { Normal, Hold };

struct SaveResult {
    // The number the draft is stored under. The window reloads this draft: discards its lines,
    // resets the kind's totals, loads serials and draft, clears the modified mark and the
    // deleted-line list, enables B_Del. Always set after the local commit, also when the
    // transaction request failed, so a second save updates the draft instead of storing it again.
    std::string number;
    bool reload = true;
    bool uploaded = false;      // the server committed: 服务器 = 0; disable saving, show L_Server
    bool savedLocally = false;  // no server number: the editor says kSavedLocally
    bool wentOffline = false;   // a request failed; the session is offline now
    std::string brief;          // the summary as stored
    std::string serverReply;    // the transaction reply when one came
    std::string requestError;   // the transaction request failed: its text, shown as an error
};

// The sums of the quantities and amounts of the lines that hold goods (the lines a save stores).
struct GoodsTotals {
    double quantity = 0;
    double amount = 0;
};
GoodsTotals goodsTotals(const std::vector<GoodsLine>& lines);

class DocumentSave {
public:
    DocumentSave(LocalOpener openLocal, ServerLink link, Warn warn);

    // Saves after the caller's checks; the header's 合计数量 and 合计金额 are the sums of the
    // lines stored, whatever the window showed. Throws vanta::Error with the database's text when the
    // local transaction fails, or with kDraftGone / kDraftUploaded when a stored draft is no
    // longer there to update (renumbered or uploaded meanwhile), or with kPendingUnconfirmed
    // when a draft sent before without a clear answer cannot be checked with the server now;
    // nothing is stored then and the window keeps its content.
    SaveResult saveGoods(GoodsDocument doc, SaveMode mode = SaveMode::Normal);
    // Saves a money draft locally; one shown as uploaded is not written at all. Throws vanta::Error(kMoneySaveFailed) when writing fails,
    // kDraftGone / kDraftUploaded / kPendingMoney when a stored draft cannot be updated.
    void saveMoney(const MoneyDocument& doc);

private:
    SaveResult saveStoredGoods(const GoodsDocument& doc, bool canAsk);
    void finishSend(SaveResult& result, const SendResult& sent);

    LocalOpener openLocal_;
    ServerLink link_;
    Warn warn_;
};

} // namespace vanta::documents
