#pragma once
// Typed or scanned entry into a goods document: member card numbers choosing the customer,
// barcodes and serial numbers adding lines, and the serial numbers of serial-managed lines.
// Shared by the goods editor and the POS sale window; the windows only show the outcome.
#include "documents/addgoodsline.h"
#include "localdb/dataset.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vanta::documents {

inline constexpr const char* kCardUnknown = "输入的会员卡号不存在！";
inline constexpr const char* kCustomerFirst = "请先输入客户！";
inline constexpr const char* kCodeUnknown = "输入的条形码/序列号不存在！";
inline constexpr const char* kDeleteSerialQuestion = "是否要删除当前的序列号？";
// After a scan that priced its line at 0 (no price known for it in this store).
inline constexpr const char* kZeroPriceNotice = "的单价为 0，请输入单价。";

// The customer row (1-based, in Q_KH) whose 会员卡号 equals the card exactly, or 0. Q_KH's filter
// is removed first, as the picker may have left one.
int findMemberCard(db::Dataset& customers, const std::string& card);

// One warehouse's row of the goods list for the goods being entered.
struct GoodsCandidate {
    int row = 0;                 // the row in the goods list
    std::int64_t warehouseId = 0;
    bool listed = false;         // the warehouse has a stock row for the goods (and so its prices)
    double stock = 0;            // 库存数量 there
};

// Which warehouse a new goods line takes, of the candidates in list order: the window's own
// warehouse when it has the goods in stock, else the first with stock, else (nothing in stock)
// the own one or the first that keeps a stock row (and so the store's last prices), else the
// own one, else the first. Returns the chosen candidate's row, 0 when there are none.
int chooseGoodsRow(const std::vector<GoodsCandidate>& candidates, std::int64_t ownWarehouseId);

// The row of Q_KCSP a goods field (条形码 or ID) and value enters a line from: the goods' rows
// (one per warehouse of the store) chosen by chooseGoodsRow with the window's own warehouse
// (0: none). 0 when the goods are not listed. Q_KCSP's filter is removed first.
int findGoodsRow(db::Dataset& goods, std::int64_t ownWarehouseId, const std::string& field,
                 const db::Value& value);

// The goods id of a serial number held in stock (业务序列号), if any.
std::optional<std::int64_t> serialGoodsId(db::Connection& conn, const std::string& serial);

// Puts the cursor of the line dataset on the slot a scan fills: the first blank slot (SPID Null)
// from the current line on; when none follows, the first blank slot from the top; when every slot
// is taken, a new row appended after the last.
void moveToBlankSlot(db::Dataset& lines);

// Filters the serial dataset to one goods id.
void filterSerials(db::Dataset& serials, std::int64_t goodsId);

// Appends a serial row for the current line of `lines` (warehouse, goods, cost, price of the line,
// the branch store id and the document number) unless the goods already has that serial number.
// The serial dataset is left filtered to the line's goods. Returns whether a row was added.
bool addSerialRow(db::Dataset& serials, const db::Dataset& lines, std::int64_t branchId,
                  const std::string& number, const std::string& serial);

// Sets the current line's quantity to the number of serial rows shown (the line's serials) and
// posts it; the line dataset's handlers keep amount and totals.
void confirmSerials(db::Dataset& lines, const db::Dataset& serials);

// Deletes the current line of a document: a stored line's id goes to the deleted-line list
// (",id"), a serial-managed line's serial rows go with it. The dataset keeps at least one row:
// with one row nothing happens and false is returned. The cursor ends one row up.
bool deleteLine(db::Dataset& lines, db::Dataset& serials, std::string& deletedLines);

// What a scan needs from its window.
struct ScanContext {
    ScanContext(db::Dataset& l, db::Dataset& s, db::Dataset& g, lists::GoodsLineContext& c)
        : lines(l), serials(s), goods(g), line(c)
    {
    }
    db::Dataset& lines;            // line dataset of the window's kind
    db::Dataset& serials;          // serial dataset of the window's kind
    db::Dataset& goods;            // Q_KCSP
    lists::GoodsLineContext& line; // the goods picker's kind, customer and prices
    std::int64_t chosenWarehouseId = 0; // the picker's warehouse chooser, 0 = none
    std::int64_t branchId = 0;
    std::string number;            // the document number shown
    // Opens the local database for the serial number lookup.
    std::function<db::Connection()> openLocal;
};

struct ScanResult {
    enum class Outcome {
        Barcode,       // a line was added or raised
        Serial,        // a serial number: a line was added or raised, its serial row kept
        Unknown,       // neither a barcode nor a known serial number: warn kCodeUnknown
        NotInStore,    // a known serial number whose goods are not in this store: ignored silently
    };
    Outcome outcome = Outcome::Unknown;
    bool serialAdded = false;     // Serial: a new serial row was appended
    bool openSerialDialog = false; // Barcode of serial-managed goods: the window opens the dialog
    bool zeroPrice = false;       // the line was priced 0: the window says so, nobody sells it free unnoticed
};

// Barcode or serial number entered (E_Serial + Enter), after the caller's customer check. Adds the
// line through AddGoodsLine (which may throw, nothing changed, when a customer price cannot be
// had); the new or raised line is posted and stays current.
ScanResult scanCode(ScanContext& ctx, const std::string& code);

} // namespace vanta::documents
