#pragma once
// A document as the editors hand it to the save: header values, line slots, removed stored
// lines and serial rows. Plain values only; the windows fill it from their controls and line
// datasets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vanta::documents {

// One slot of a goods line dataset.
struct GoodsLine {
    std::int64_t id = 0;                     // ID: stored line id; 0 (or Null) = not stored yet
    std::optional<std::int64_t> warehouseId; // CKID
    std::string warehouseName;               // CKMC
    std::optional<std::int64_t> goodsId;     // SPID; none marks a blank slot
    std::string goodsName;                   // SPMC
    std::optional<double> quantity;          // SL
    std::string unit;                        // DW
    std::optional<double> price;             // DJ
    std::optional<double> cost;              // CB
    std::optional<double> amount;            // JE
    std::string remark;                      // BZ
    std::string warranty;                    // BX
};

// One row of a serial dataset (序列号草稿 without its document number).
struct SerialRow {
    std::string serial;                              // 序列号
    std::optional<std::int64_t> branchId;            // 分店ID
    std::optional<std::int64_t> warehouseId;         // 仓库ID
    std::optional<std::string> warehouseName;        // 仓库名称
    std::optional<std::int64_t> goodsId;             // 商品ID
    std::optional<std::string> goodsName;            // 商品名称
    std::optional<double> cost;                      // 成本
    std::optional<std::int64_t> targetWarehouseId;   // 目的仓库ID
    std::optional<double> price;                     // 单价
};

struct GoodsHeader {
    std::string date;             // E_Date, yyyy-mm-dd
    std::string typeName;         // 单据类型: the document type name
    std::string brief;            // E_Brief
    std::int64_t salesmanId = 0;  // DBLCB_Manage; 0 = none
    std::string salesmanName;
    std::int64_t customerId = -1; // customer key; -1 = none
    std::string customerName;     // E_Cus
    double totalQuantity = 0;     // L_SumNumber
    double totalAmount = 0;       // L_SumMoney
    std::int64_t makerId = 0;
    std::string makerName;
    std::int64_t accountId = 0;   // 0 = none
    std::string accountName;
    double received = 0;          // NE_Money
    std::string originalNumber;   // ECode
    std::string invoiceType;      // CB_Type
    std::int64_t keeperId = 0;    // DBLCB_Store; 0 = none
    std::string keeperName;
    std::string settleDate;       // EDate, yyyy-mm-dd
    double discount = 0;          // NE_Del
    double extraCharge = 0;       // NE_Add
    double cash = 0;              // NEMoney
    double increase = 0;          // NEAdd: 应收 in the draft
    double decrease = 0;          // NEDel: 应付 in the draft
};

// 进销草稿.POS状态: a sale of the POS window held unpaid, or collected. Other drafts carry none.
enum class PosState { None = 0, Held = 1, Collected = 2 };

struct GoodsDocument {
    std::string kind;             // kind code of the window (IO, IB, SO, SB, PG, YW)
    std::string number;           // E_Code
    bool stored = false;          // a stored draft (B_Del enabled): update, nothing sent
    bool uploaded = false;        // on the server (L_Server shown): the save does nothing
    std::int64_t branchId = 0;    // branch store id of the session
    GoodsHeader header;
    std::vector<GoodsLine> lines; // every slot in order, blank ones included
    std::vector<std::int64_t> removedLineIds;
    std::vector<SerialRow> serials; // every row of the serial dataset
    PosState posState = PosState::None; // stored with the local draft only, never sent
};

// One slot of an account line dataset.
struct MoneyLine {
    std::int64_t id = 0;                     // ID: stored line id; 0 = not stored yet
    std::optional<std::int64_t> accountId;   // ZHID; none marks a blank slot
    std::string accountName;                 // ZHMC
    std::optional<double> amount;            // JE
    std::string remark;                      // BZ
};

struct MoneyDocument {
    std::string kind;             // SK, FK or CW
    std::string number;           // E_Code
    bool stored = false;          // a loaded draft (B_Del enabled)
    bool uploaded = false;        // on the server (L_Server shown): the save does nothing
    std::int64_t branchId = 0;
    std::string date;             // E_Date, yyyy-mm-dd
    std::string typeName;         // window title
    std::string brief;            // E_Brief
    std::optional<std::int64_t> handlerId; // DBLCB_Manage; none = not chosen
    std::string handlerName;
    std::int64_t customerId = -1; // -1 = none
    std::string customerName;     // E_Cus
    double totalAmount = 0;       // L_SumMoney
    std::int64_t makerId = 0;
    std::string makerName;
    std::vector<MoneyLine> lines;
    std::vector<std::int64_t> removedLineIds;
};

} // namespace vanta::documents
