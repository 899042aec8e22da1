#pragma once
// Sending one stored draft to the server exactly once. Before a draft's transaction goes out,
// the number it is sent under is committed into the draft's upload mark 服务器 (Null: never
// sent, 0: on the server, a text: sent under that server number, outcome not yet known). When
// the outcome stays unknown (time-out, broken connection, an answer that is neither "0" nor the
// gateway's error text), the next attempt first asks the server whether that number exists and
// marks the draft uploaded if it does; otherwise it sends again under the same number.
#include "documents/serverlink.h"
#include "localdb/connection.h"

#include <optional>
#include <string>
#include <string_view>

namespace vanta::documents {

inline constexpr const char* kDraftGone =
    "当前单据已不在本地草稿中（可能已被上传并重新编号），本次没有保存。";
inline constexpr const char* kDraftUploaded = "当前单据已上传到服务器，不能再修改，本次没有保存。";
inline constexpr const char* kPendingUnconfirmed =
    "当前单据已发送到服务器，但未收到确认。请连接服务器后再保存，系统会先核对服务器上是否已有此单据。";
inline constexpr const char* kPendingMoney =
    "当前单据已发送到服务器，但未收到确认。请先上传本地单据，系统会核对服务器上是否已有此单据。";
inline constexpr const char* kFoundOnServer = "服务器上已有此单据，已标记为已上传。";
inline constexpr const char* kSaleCollected = "此销售单已收款，只能查看和打印，不能再修改、挂单、收款或删除。";

// A draft family: its draft header table and the server header table.
struct DraftFamily {
    const char* draftTable;  // 进销草稿 or 收付草稿
    const char* serverTable; // 进销单据 or 收付款单
    bool goods;
};
inline constexpr DraftFamily kGoodsFamily{"进销草稿", "进销单据", true};
inline constexpr DraftFamily kMoneyFamily{"收付草稿", "收付款单", false};

// Where a stored draft stands with the server.
struct DraftState {
    bool exists = false;
    bool uploaded = false;       // 服务器 = 0
    std::string pendingNumber;   // 服务器 holds a server number: sent, outcome unknown
    bool collected = false;      // a POS sale collected (POS状态 2): never changed or deleted again
};
DraftState readDraftState(db::Connection& conn, const DraftFamily& family, const std::string& number);

// How a transaction reply is taken. Only "0" is a commit; a body beginning with "error" (any
// case) is the gateway saying that it stored nothing; everything else is not known.
enum class ReplyKind { Committed, Refused, Unclear };
ReplyKind classifyTransactionReply(std::string_view body);

// The new-number reply as a number: non-empty, beginning with the kind code, printable
// characters only, at most 50 of them. nullopt for an empty reply (no number given).
// Throws vanta::Error naming the reply when it has any other form (an error text, garbage).
std::optional<std::string> validServerNumber(const std::string& reply, const std::string& kind);

// Asks the server whether a document numbered serverNumber exists in the family's server table.
// Throws when the request fails or the answer is not a clear yes or no.
bool existsOnServer(const ServerLink& link, const DraftFamily& family, const std::string& serverNumber);

// The server batch of a stored draft under serverNumber: header, lines and (goods) serial rows,
// read from the draft tables.
std::string draftBatch(db::Connection& conn, const DraftFamily& family, const std::string& draftNumber,
                       const std::string& serverNumber);

// Commits the pending mark: 服务器 := serverNumber for a draft not yet on the server.
void recordPending(db::Connection& conn, const DraftFamily& family, const std::string& draftNumber,
                   const std::string& serverNumber);
// Clears the pending mark after a clear refusal of a first send.
void releasePending(db::Connection& conn, const DraftFamily& family, const std::string& draftNumber);
// One local transaction: the draft, its lines and (goods) serials take serverNumber and the
// draft is marked uploaded. Throws when the draft row is not there to change.
void markUploaded(db::Connection& conn, const DraftFamily& family, const std::string& draftNumber,
                  const std::string& serverNumber);

// What one send of a stored draft came to.
enum class SendOutcome {
    Uploaded,   // committed (or found on the server): renumbered and marked
    Refused,    // the gateway said it stored nothing; the draft is as it was before
    Unconfirmed // outcome unknown: the draft keeps its pending number for the next attempt
};
struct SendResult {
    SendOutcome outcome = SendOutcome::Unconfirmed;
    std::string serverNumber;
    bool foundOnServer = false; // recognised by the check, nothing sent
    std::string reply;          // the transaction reply when one came
    std::string failure;        // text of a failed request or of a local failure after "0"
    bool requestFailed = false; // a request itself failed (network, HTTP status, not GBK)
};

// One send of a stored draft.
struct SendRequest {
    std::string draftNumber;  // the draft's own 单据编号 (local or server number)
    std::string serverNumber; // the number to send under
    // serverNumber was recorded by an earlier attempt whose outcome is unknown: the server is
    // asked first, and a refusal keeps the mark (that earlier request may still land).
    bool pending = false;
    // With pending: the server was asked just now and does not hold it; send without asking.
    bool checked = false;
    // The pending mark is already committed (the direct save writes it with the draft).
    bool recorded = false;
    // The statements of a first send; empty: built from the draft tables.
    std::string batch;
};

// Sends a stored draft exactly once. Throws vanta::Error only before anything is sent: when the
// server cannot be asked (a pending draft) or the pending mark cannot be written.
SendResult sendDraft(db::Connection& conn, const ServerLink& link, const DraftFamily& family,
                     const SendRequest& request);

} // namespace vanta::documents
