#pragma once
// The goods editors' share of the session: the datasets they and the pickers work on, and the
// three pickers created once after login and reused modally. registerEditorWindows puts the
// editor opener and the creation of these into the main window's openers.
#include "documents/editordata.h"
#include "documents/scanning.h"

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace vanta {

class TDM;
class TF_SelectGoods;
class TF_SelectCus;
class TF_SelectAccount;

struct EditorWindows {
    documents::EditorData data;
    TF_SelectGoods* goodsPicker = nullptr;
    TF_SelectCus* customerPicker = nullptr;
    TF_SelectAccount* accountPicker = nullptr;

    // Reads the customers and the goods with stock in the background after start (the program
    // does; set by registerEditorWindows) instead of before the first window shows.
    bool listsLater = false;

    // Opens the datasets from Ledo.db and creates the pickers (parent: the main window).
    void start(TDM& tdm, QWidget* mainWindow);

    // Enter in a goods window's scan field: looks the code up and fills the lines. Shows the
    // error or the unknown-code warning itself; returns false when nothing was added.
    bool scan(TDM& tdm, const std::string& kind, const std::string& customerKey, db::Dataset& lines,
              db::Dataset& serials, const std::string& number, const std::string& code,
              documents::ScanResult& result);

    // Enter in a window's member card field: the customer of the card, read by index whether or
    // not the customer list is in (a list that is in loses the picker's filter, as a card always
    // did, and stands on the customer). Shows a failure itself and returns false then.
    bool memberCard(TDM& tdm, const std::string& card, std::optional<documents::CardCustomer>& customer);

private:
    // Gone with this object: a background reading that ends later finds nothing to fill.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Adds the goods and money editor openers and the session step (datasets and pickers) to tdm.openers; the returned
// object lives as long as the openers hold it.
std::shared_ptr<EditorWindows> registerEditorWindows(TDM& tdm);

} // namespace vanta
