#pragma once
// Typed or scanned entry into a goods document: member card numbers choosing the customer,
// barcodes and serial numbers adding lines, and the serial numbers of serial-managed lines.
// Shared by the goods editor and the POS sale window; the windows only show the outcome.
#include "lists/pickers/addgoodsline.h"
#include "localdb/dataset.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vanta::documents {

inline constexpr const char* kCardUnknown = "输入的会员卡号不存在！";
inline constexpr const char* kCustomerFirst = "请先输入客户！";
inline constexpr const char* kCodeUnknown = "输入的条形码/序列号不存在！";
inline constexpr const char* kDeleteSerialQuestion = "是否要删除当前的序列号？";

// A customer found by member card: its ID and 名称.
struct CardCustomer {
    std::int64_t id = 0;
    std::string name;
};
// The customer whose 会员卡号 equals the card exactly, read from Ledo.db through the card index,
// so a card needs no customer list in memory.
std::optional<CardCustomer> findMemberCard(db::Connection& conn, const std::string& card);

// The row a scan takes among the store's rows of one goods article (in the list's order): in the
// chosen warehouse, else among rows whose 仓库 is Null; with no warehouse chosen (0) the first.
// 0 when none.
int chooseGoodsRow(const db::Dataset& candidates, std::int64_t chosenWarehouseId);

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
};

// Whether a typed text is a code a scan would take: a barcode with a row to take, or a serial
// number held in stock.
bool isKnownCode(db::Connection& conn, std::int64_t storeId, std::int64_t chosenWarehouseId, const std::string& code);

// Barcode or serial number entered (E_Serial + Enter), after the caller's customer check. The goods
// rows are read from Ledo.db by index, so no list needs to be in memory. Adds the line through AddGoodsLine (which may throw, nothing changed, when a customer price cannot be
// had); the new or raised line is posted and stays current.
ScanResult scanCode(ScanContext& ctx, const std::string& code);

} // namespace vanta::documents
