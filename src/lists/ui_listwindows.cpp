/*
 * Fills the main window's openers with the list windows: local documents, business history and
 * stock query. Both document lists get a customer picker built over the editors' customer picker,
 * and the last local list opened is remembered so that refreshLocalList can query it again.
 */
#include "lists/ui_listwindows.h"

#include "shell/tdm.h"
#include "documents/editor/ui_editorwindows.h"
#include "grid/gridops.h"
#include "lists/tf_billindex.h"
#include "lists/tf_billlocal.h"
#include "documents/pickers/tf_selectcus.h"
#include "lists/tf_stocks.h"

#include <QPointer>

namespace vanta {

namespace {

// The editors' customer picker as the lists' customer field uses it.
class PickerChooser : public lists::CustomerChooser {
public:
    explicit PickerChooser(TF_SelectCus& picker) : picker_(picker) {}
    bool choose() override { return picker_.pick(); }
    std::string currentName() const override { return picker_.currentName(); }

private:
    TF_SelectCus& picker_;
};

void giveCustomerPicker(DocumentListWindow* w, const std::shared_ptr<EditorWindows>& editors)
{
    w->setCustomerPicker([editors]() -> std::string {
        // With no editors, or no customer picker in them, the field gets empty text, the same as
        // no choice.
        if (!editors || !editors->customerPicker)
            return {};
        PickerChooser chooser(*editors->customerPicker);
        return lists::PickCustomerName(chooser);
    });
}

} // namespace

void registerListWindows(TDM& tdm, std::shared_ptr<EditorWindows> editors)
{
    // The local list's opener and refreshLocalList share this one QPointer. It holds only the last
    // local list opened and turns null once that window is destroyed, so the refresh then does
    // nothing.
    auto open = std::make_shared<QPointer<TF_BillLocal>>();
    tdm.openers.billLocal = [editors, open](TDM& t) -> QWidget* {
        auto* w = new TF_BillLocal(t, editors.get());
        giveCustomerPicker(w, editors);
        *open = w;
        return w;
    };
    tdm.openers.billIndex = [editors](TDM& t) -> QWidget* {
        auto* w = new TF_BillIndex(t);
        giveCustomerPicker(w, editors);
        return w;
    };
    tdm.openers.stocks = [](TDM& t) -> QWidget* { return new TF_Stocks(t); };
    tdm.openers.refreshLocalList = [open](TDM&) {
        if (*open)
            (*open)->B_RequeryClick();
    };
}

} // namespace vanta
