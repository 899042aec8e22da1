#pragma once
// Statement text for saving documents: the local draft statements (run in one local
// transaction) and the server statements sent through the gateway's transaction request.
// Every value goes in through sql::quote or number::general.
#include "documents/savedocument.h"
#include "localdb/connection.h"

#include <string>
#include <vector>

namespace vanta::documents {

// The first 31 header columns of a goods document, as the draft and the direct save list them.
extern const char* const kGoodsHeaderColumns;
// The 28 header columns every server goods header carries before the amount pair.
extern const char* const kServerGoodsHeaderColumns;
extern const char* const kGoodsLineColumns;
extern const char* const kSerialColumns; // without 单据编号
extern const char* const kMoneyHeaderColumns;
extern const char* const kMoneyLineColumns;

// The bracket of every server batch.
inline constexpr const char* kBeginTran = "Begin Tran";
inline constexpr const char* kCommitTran = " Commit Tran IsError:If @@TranCount>0 Rollback Tran";
inline constexpr const char* kIfError = " If @@Error>0 GoTo IsError";

// The amount pair of a server goods header: ",应付,应收" for purchase-side numbers, else ",应收,应付".
std::string serverAmountColumns(const std::string& number);
// One statement of a server batch: a blank, the statement, " If @@Error>0 GoTo IsError".
std::string serverStatement(const std::string& statement);
// The whole batch as the gateway receives it: "Begin Tran" + statements + " Commit Tran ...".
std::string transactionBatch(const std::string& statements);

// A date as the server gets it: yyyy-mm-dd -> yyyy/mm/dd, the time kept unless it is midnight.
std::string serverDate(const std::string& isoDateTime);
// The summary written when E_Brief is empty: "【" + first slot's goods name + "】等商品".
std::string defaultBrief(const std::vector<GoodsLine>& lines);
// True when a line counts as a free gift: its price reads "0" (zero or Null).
bool isFreeGift(const GoodsLine& line);

// Local statements of a goods save, in order: header insert (new) or update (stored), one
// insert or update per non-blank slot, deletion of removed lines, the serial rows of the
// document replaced by the serial dataset's rows.
std::vector<std::string> localGoodsStatements(const GoodsDocument& doc);
// Server statements of a new goods document under serverNumber: header, lines, removed lines,
// serial rows; each one followed by the error jump.
std::string serverGoodsStatements(const GoodsDocument& doc, const std::string& serverNumber);

// Local statements of a money save: header insert or update, lines, removed lines.
std::vector<std::string> localMoneyStatements(const MoneyDocument& doc);

// A value read from a draft table written for a server statement: Null, a quoted text (dates
// in the server's form, yes/no as True/False in headers) or a plain number.
std::string serverLiteral(const db::Value& value, const std::string& declaredType, bool header);

} // namespace vanta::documents
