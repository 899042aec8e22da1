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

// A customer found by member card: its ID and 名称.
struct CardCustomer {
    std::int64_t id = 0;
    std::string name;
};
// The customer whose 会员卡号 equals the card exactly, read from Ledo.db through the card index,
// so a card needs no customer list in memory.
std::optional<CardCustomer> findMemberCard(db::Connection& conn, const std::string& card);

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

// Opens in `rows` the store's rows of the goods whose field (条形码 or ID) equals value, read from
// Ledo.db by index (one per warehouse, in the goods list's order), and returns the row a new line
// takes, chosen by chooseGoodsRow with the window's own warehouse (0: none). 0 when the goods are
// not listed in the store. When several goods share a barcode, the first one's rows count.
int findGoodsRow(db::Dataset& rows, db::Connection& conn, std::int64_t storeId, std::int64_t ownWarehouseId,
                 const std::string& field, const db::Value& value);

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
    ScanContext(db::Dataset& l, db::Dataset& s, lists::GoodsLineContext& c) : lines(l), serials(s), line(c) {}
    db::Dataset& lines;            // line dataset of the window's kind
    db::Dataset& serials;          // serial dataset of the window's kind
    lists::GoodsLineContext& line; // the goods picker's kind, customer and prices
    std::int64_t chosenWarehouseId = 0; // the picker's warehouse chooser, 0 = none
    std::int64_t branchId = 0;         // also the store whose goods rows are looked up
    std::string number;            // the document number shown
    // Opens the local database for the goods, barcode and serial number lookups.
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

// Whether a typed text is a code a scan would take: a barcode listed in the store, or a serial
// number held in stock.
bool isKnownCode(db::Connection& conn, std::int64_t storeId, const std::string& code);

// Barcode or serial number entered (E_Serial + Enter), after the caller's customer check. The goods
// rows are read from Ledo.db by index, so no list needs to be in memory. Adds the line through
// AddGoodsLine (which may throw, nothing changed, when a customer price cannot be
// had); the new or raised line is posted and stays current.
ScanResult scanCode(ScanContext& ctx, const std::string& code);

} // namespace vanta::documents
