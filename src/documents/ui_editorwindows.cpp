/*
 * Sets up the editor windows' shared data and pickers at session start, and routes the editor
 * opener to TF_Business::open.
 */
#include "documents/ui_editorwindows.h"

#include "app/tdm.h"
#include "documents/tf_business.h"
#include "lists/tf_selectaccount.h"
#include "lists/tf_selectcus.h"
#include "lists/tf_selectgoods.h"

#include <QMdiArea>

#include <cstdlib>

namespace vanta {

void EditorWindows::start(TDM& tdm, QWidget* mainWindow)
{
    {
        db::Connection conn = tdm.openLocal();
        data.open(conn, std::atoll(tdm.session.branchStoreId.c_str()), tdm.settings().defaultCustomer);
    }
    goodsPicker = new TF_SelectGoods(tdm, data, mainWindow);
    customerPicker = new TF_SelectCus(tdm, data, mainWindow);
    accountPicker = new TF_SelectAccount(tdm, data, mainWindow);
}

std::shared_ptr<EditorWindows> registerEditorWindows(TDM& tdm)
{
    auto ew = std::make_shared<EditorWindows>();
    // start runs when a session's windows are opened, so data opens with that session's store and
    // default customer.
    tdm.openers.sessionWindows.push_back([ew](TDM& t, QWidget* main) { ew->start(t, main); });
    tdm.openers.editor = [ew](TDM& t, QMdiArea& area, const QString& kind, const QString& title) {
        TF_Business::open(t, *ew, area, kind, title);
    };
    return ew;
}

} // namespace vanta
