// TF_POS's line entry where the till differs from the goods editor: what a scan asks first, where
// a new line is shown, a name typed into a blank line; a collected sale takes no entry.
#include "documents/pos/tf_pos.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "documents/saving/businessdocument.h"
#include "documents/scanning.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/pickers/tf_selectgoods.h"
#include "grid/ui_datasetmodel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cstdlib>

namespace vanta {

using editor::qs;

bool TF_POS::scanRefused(const std::string&)
{
    if (!refuseCollected())
        return false;
    E_Serial->clear();
    return true;
}

void TF_POS::showNewLine(bool picked)
{
    if (picked)
        SDBG->setFocus();
    SDBG->setCurrentIndex(model_->index(std::max(0, lines().recNo() - 1), 5));
}

bool TF_POS::isScanCode(const std::string& code)
{
    if (code.empty() || !ew_.goodsPicker)
        return false;
    try {
        db::Connection conn = tdm_.openLocal();
        return documents::isKnownCode(conn, std::atoll(tdm_.session.branchStoreId.c_str()), code);
    } catch (const Error&) {
        return false;
    }
}

void TF_POS::nameTyped(int row)
{
    db::Dataset& ds = lines();
    if (closing_ || row < 0 || row >= ds.recordCount() || !ds.row(row + 1).isNull("SPID"))
        return;
    const std::string typed = ds.row(row + 1).asString("SPMC");
    if (typed.empty())
        return;
    ds.moveTo(row + 1);
    ds.edit();
    ds.field("SPMC").setString("");
    ds.post();
    if (isScanCode(typed)) {
        E_Serial->setText(qs(typed));
        E_SerialKeyPress();
        return;
    }
    if (ew_.goodsPicker && doc_.customerKey != "-1")
        ew_.goodsPicker->E_Find->setText(qs(typed));
    B_AddClick();
}

void TF_POS::showCollected(bool collected)
{
    doc_.collected = collected;
    const std::vector<QWidget*> entry = {E_Date, ECode,  E_Cus,  CB_Type, DBLCB_Manage,  DBLCB_Store, E_Brief,
                                         EDate,  NE_Del, NE_Add, P_Money, DBLCB_Account, DBLCB_Maker};
    for (QWidget* w : entry)
        w->setEnabled(!collected);
    if (collected) {
        B_Save->setEnabled(false);
        B_Audit->setEnabled(false);
        // Once on the server only the local copy would go: that may be deleted.
        B_Del->setEnabled(doc_.uploaded);
    }
}

bool TF_POS::refuseCollected()
{
    if (!doc_.collected)
        return false;
    tdm_.SM().warning(QString::fromUtf8(documents::kSaleCollectedView));
    return true;
}

} // namespace vanta
