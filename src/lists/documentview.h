#pragma once
// What the document viewer shows of one stored document: its header from a list row, the
// captions of its kind and the statement of its lines.
#include "localdb/dataset.h"

#include <string>
#include <vector>

namespace vanta::lists {

// The header of a document as a list row carries it (money rows carry 收款人姓名 as 业务员姓名
// and 收款金额 as 合计金额).
struct BillHeader {
    std::string number;
    std::string family; // "YW" or "CW"
    std::string typeName;
    std::string date;   // as stored (ISO text)
    std::string customer;
    std::string manager;
    std::string brief;
    std::string maker;
    double amount = 0;
    bool posted = false; // 过帐人ID above 0
    // goods only
    std::string invoiceType;
    std::string keeper;
    double quantity = 0;
    std::string account;
    double received = 0;
    double discount = 0;
    double extra = 0;
};

BillHeader billHeaderOf(const db::RowView& row);

// ": " + 实收金额 + "(-优惠减免: " + 优惠金额 + "  +附加收入: " + 附加费用 + ")", numbers in general format.
std::string receivedText(const BillHeader& h);

// The captions by kind (the first two characters of the number); an empty caption means hidden.
struct BillCaptions {
    std::string customer;
    std::string keeper;
    std::string account;
    std::string money;
};
BillCaptions billCaptions(const std::string& number);

// The table suffixes a viewer may read: "草稿", "单据", "款单". Anything else throws vanta::Error.
void checkSuffix(const std::string& suffix);

// The statement of the lines (the document number is its one parameter) and the grid's column
// widths in pixels, row-number column first.
struct BillLines {
    std::string sql;
    std::vector<int> widths;
    int frozen = 0;
};
BillLines billLines(const std::string& family, const std::string& suffix);

} // namespace vanta::lists
