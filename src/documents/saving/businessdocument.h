#pragma once
// The goods editor's work that needs no window: reading a stored draft into the
// header values and the line slots, finding the previous and next draft, deleting a draft, and
// gathering the document for the save.
#include "documents/cashplan.h"
#include "documents/saving/pendingsend.h"
#include "documents/savedocument.h"
#include "localdb/dataset.h"

#include <optional>
#include <string>
#include <vector>

namespace vanta::documents {

inline constexpr const char* kDiscardQuestion = "当前单据处于编辑状态。是否要废弃？";
inline constexpr const char* kDiscardCloseQuestion = "当前单据处于编辑状态。是否要废弃退出？";
inline constexpr const char* kDeleteLineQuestion = "是否要删除当前的商品？";
inline constexpr const char* kDeleteDocumentQuestion = "是否要删除当前的单据？";
inline constexpr const char* kDeleteDocumentFailed = "单据删除失败！";

// The warranty terms of the warranty column's pick list, in stored order.
std::vector<std::string> warrantyTerms(db::Connection& conn);

// A stored draft's header as the editor shows it.
struct DraftHeader {
    GoodsHeader values;
    bool uploaded = false; // 服务器 reads 0
    PosState posState = PosState::None; // POS状态
};

// Reads the header of a stored draft; nullopt when there is no such draft.
std::optional<DraftHeader> readDraftHeader(db::Connection& conn, const std::string& number);

// Copies the stored lines of a draft, in stored order, into the line slots from the first on
// (appending rows when there are more lines than slots). The line dataset's handlers run, so the
// running totals end as the sums of the loaded lines. Lines whose goods are no longer known are
// left out. The cursor ends on the first slot.
void loadDraftLines(db::Connection& conn, const std::string& number, db::Dataset& lines);

// The number of the draft of the same type just before (previous) or after the number, compared
// as text, among the drafts of the family; nullopt when there is none.
std::optional<std::string> neighbourDraft(db::Connection& conn, const std::string& typeName,
                                          const std::string& number, bool previous,
                                          const DraftFamily& family = kGoodsFamily);

// Deletes a draft's header, lines and (goods) serial rows in one transaction. Throws
// vanta::Error (kDeleteDocumentFailed) when a statement fails, kSaleCollected for a collected POS
// sale not yet on the server; nothing is deleted then.
void deleteDraft(db::Connection& conn, const std::string& number, const DraftFamily& family = kGoodsFamily);

// The question before the current line of a goods document is deleted: kDeleteLineQuestion,
// naming the line and its goods when it holds any ("…\n\n第 3 行：耳机").
std::string deleteLineQuestion(const db::Dataset& lines);

// The ids of a deleted-line list (",12,15").
std::vector<std::int64_t> parseDeletedLines(const std::string& list);

} // namespace vanta::documents
