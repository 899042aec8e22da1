#pragma once
// The two document lists' queries (local drafts and the local copies of server documents) built
// from a plain description of the filters, with every typed value bound as a parameter; and the
// delete of one local draft.
#include "localdb/connection.h"

#include <string>
#include <vector>

namespace vanta::lists {

// What the filter panel of a document list holds. Dates are "yyyy-mm-dd"; an empty text is no
// condition; typeName empty means every type (the chooser's first item).
struct DocumentFilter {
    std::string dateFrom;
    std::string dateTo;
    std::string typeName;
    std::string code;     // 单号: a line's document number contains it
    std::string brief;    // 摘要
    std::string customer; // 客户名称
    std::string manager;  // 经手: 业务员姓名 / 收款人姓名
    std::string store;    // 仓库: a goods line's warehouse (money documents drop out)
    std::string goods;    // 商品: a goods line's goods name (money documents drop out)
    std::string account;  // 账户: the goods header's account, a money line's account
};

struct BoundQuery {
    std::string sql;
    std::vector<db::Value> params;
};

// Q_CG: goods and money drafts (进销草稿, 收付草稿) with their upload mark 服务器, BillType and
// 收款状态 ("挂单" a POS sale held and not paid, "已收款" one collected, else empty).
BoundQuery localDocumentsQuery(const DocumentFilter& filter);
// Q_JY: the server documents held locally (进销单据, 收付款单), only those with lines, newest first.
BoundQuery businessHistoryQuery(const DocumentFilter& filter);

// The date condition on a column: from the start of dateFrom up to midnight of the day after
// dateTo, both included, whether the column holds "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", slashes or
// a "T" between date and time. Appends its two parameters.
std::string dateRangeCondition(const std::string& column, const DocumentFilter& filter, std::vector<db::Value>& params);

// A Like pattern that matches the text literally anywhere ('\' escapes % _ and itself).
std::string containsPattern(const std::string& text);

// The master table of a family: "进销" or "收付" + suffix ("草稿", "单据"/"款单").
// Deletes a draft's header, lines and serial rows in one transaction; family "YW" or "CW".
// Throws vanta::Error "单据删除失败！" (nothing deleted) when any of it fails, or the reason when
// the draft is a collected POS sale, which is never deleted.
void deleteLocalDraft(db::Connection& conn, const std::string& family, const std::string& number);

} // namespace vanta::lists
