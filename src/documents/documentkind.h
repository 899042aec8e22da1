#pragma once
// The document kinds: one table that decides type name, family, purchase/sale side, editor
// captions, line and serial datasets, draft table and the new-number request of each kind.
#include <span>
#include <string>
#include <string_view>

namespace vanta::documents {

enum class Family { Goods, Money }; // "YW", "CW"
enum class Side { Purchase, Sale, None };

// The seven captions of the goods editor (the money editor uses only the customer caption).
struct LabelSet {
    std::string_view customer; // L_Cus
    std::string_view keeper;   // L_Store
    std::string_view account;  // L_Account
    std::string_view money;    // L_Money
    std::string_view cash;     // LMoney
    std::string_view increase; // LAdd
    std::string_view decrease; // LDel
};

struct DocumentKind {
    std::string_view code;          // "IO"; the families "YW" and "CW" are kinds too
    std::string_view typeName;      // 单据类型 and window title; empty for the families
    Family family;
    Side side;                      // None for money kinds and for the families
    LabelSet labels;
    std::string_view lineDataset;   // "Q_JHD"
    std::string_view serialDataset; // "Q_JHXL"; empty for money kinds
    std::string_view draftTable;    // 进销草稿 or 收付草稿
    std::string_view familyCode() const { return family == Family::Goods ? "YW" : "CW"; }
    bool isFamily() const { return code == "YW" || code == "CW"; }
    // The request part that asks the gateway for a new server number: "&GetIOCode=1".
    std::string newNumberRequest() const;
};

// Every kind: IO, IB, SO, SB, PG, SK, FK, then the families YW and CW.
std::span<const DocumentKind> allKinds();
// The kind of a code; throws vanta::Error for an unknown code.
const DocumentKind& kindOf(std::string_view code);
// The kind of a code, or nullptr.
const DocumentKind* findKind(std::string_view code);
// The kind named by a document number's first two characters (a draft's number); nullptr if none.
const DocumentKind* kindOfNumber(std::string_view number);
// The kind whose document type name is typeName ("收款单" -> SK); nullptr if none.
const DocumentKind* kindOfType(std::string_view typeName);
// The kind code a new number of a window starts with: its own kind, or for a window opened on a
// draft of a family (YW, CW) the kind of its document type, so the server knows the kind.
std::string numberingKind(std::string_view kindCode, std::string_view typeName);
// Purchase side is decided by the first two characters: "IO" and "IB".
bool isPurchaseSide(std::string_view codeOrNumber);
// The captions an editor shows for a kind code or a draft's number; the design captions when
// the code names no goods kind.
const LabelSet& labelsFor(std::string_view codeOrNumber);
// The editor's design captions.
const LabelSet& designLabels();
// How a document of this type counts in a list's totals: -1 for returns (进货退货单, 销售退货单 and
// the server's other "…退货单" types), which take back what their kind brought, else +1.
int totalsSign(std::string_view typeName);

} // namespace vanta::documents
