#pragma once
// Reads a document from the local database into report data: the header row, its lines and
// the report variables, ready for a template.
#include "printing/reportdata.h"

#include <string>

namespace vanta::db {
class Connection;
}

namespace vanta::printing {

// Goods document from 进销<suffix> and 进销<suffix>明细; suffix is "草稿", "单据" or "款单"
// (anything else throws vanta::Error). "标题" is the store name, a blank and the title text.
ReportData PrepareGoodsReport(db::Connection& conn, const std::string& storeName, const std::string& title,
                              const std::string& suffix, const std::string& number);

// Money document from 收付<suffix> and 收付<suffix>明细.
ReportData PrepareMoneyReport(db::Connection& conn, const std::string& storeName, const std::string& title,
                              const std::string& suffix, const std::string& number);

// POS receipt from the local drafts; "收现" and "找零" are those of the last cash collection,
// "应收标题" and "找零标题" their captions ("应收", "找零"; a refund slip puts its own).
// The first page is the paper height plus 48 for every line (tenths of a millimetre).
ReportData PrepareReceiptReport(db::Connection& conn, const std::string& storeName, const std::string& number,
                                int paperHeight, double cashReceived, double change);

// The statements each routine runs (exposed for the windows that show the same data).
std::string goodsMasterSql(const std::string& suffix, const std::string& number);
std::string goodsDetailSql(const std::string& suffix, const std::string& number);
std::string moneyMasterSql(const std::string& suffix, const std::string& number);
std::string moneyDetailSql(const std::string& suffix, const std::string& number);
std::string receiptMasterSql(const std::string& number);
std::string receiptDetailSql(const std::string& number);

// Height added to the receipt's first page for each line.
inline constexpr int kReceiptLineHeight = 48;

} // namespace vanta::printing
