// TF_POS's line entry: the customer (picker, type-ahead, member card), scanning barcodes and
// serials, the goods picker, deleting a line, the serial dialog; a collected sale takes none.
#include "documents/pos/tf_pos.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "base/number.h"
#include "documents/saving/businessdocument.h"
#include "documents/scanning.h"
#include "documents/ui_typeahead.h"
#include "documents/editor/tf_serial.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/pickers/tf_selectcus.h"
#include "documents/pickers/tf_selectgoods.h"
#include "grid/ui_datasetmodel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vanta {

using editor::qs;

void TF_POS::setCustomer(const std::string& id, const std::string& name)
{
    typeAhead_->cancel();
    doc_.setCustomer(id, name);
    cusLen_ = 256;
    E_Cus->setText(qs(doc_.customerName));
    cusLen_ = static_cast<int>(E_Cus->text().size()); // also when the text was already there
}

void TF_POS::E_CusButtonClick() { chooseCustomer(nullptr); }

void TF_POS::chooseCustomer(const QString* search)
{
    TF_SelectCus* picker = ew_.customerPicker;
    if (!picker)
        return;
    bool picked = false;
    {
        const QScopedValueRollback<bool> open(settling_, true);
        picked = picker->pick(search);
    }
    if (!picked) {
        setCustomer(doc_.customerKey, doc_.customerName); // typed text that chose nobody does not stay
        return;
    }
    setCustomer(picker->currentId(), picker->currentName());
    SDBG->setFocus();
    SDBG->setCurrentIndex(model_->index(std::max(0, lines().recNo() - 1), 2));
}

void TF_POS::settleCustomer()
{
    if (settling_ || closing_)
        return;
    typeAhead_->cancel();
    const QString text = E_Cus->text();
    if (text.isEmpty()) {
        doc_.setCustomer("-1", {});
        return;
    }
    if (text.toStdString() == doc_.customerName && doc_.customerKey != "-1")
        return;
    chooseCustomer(&text);
}

void TF_POS::E_CardKeyPress()
{
    const std::string card = E_Card->text().toStdString();
    if (card.empty())
        return;
    std::optional<documents::CardCustomer> customer;
    if (!ew_.memberCard(tdm_, card, customer))
        return;
    if (!customer) {
        tdm_.SM().warning(QString::fromUtf8(documents::kCardUnknown));
        return;
    }
    setCustomer(std::to_string(customer->id), customer->name);
    E_Card->clear();
    E_Serial->setFocus();
}

void TF_POS::E_SerialKeyPress()
{
    if (refuseCollected()) {
        E_Serial->clear();
        return;
    }
    // Scanning needs no customer at the till: the line is priced for the key as it stands.
    const std::string code = E_Serial->text().toStdString();
    documents::ScanResult r;
    if (!ew_.scan(tdm_, documents::kPosKind, doc_.customerKey, lines(), serials(), E_Code->text().toStdString(), code,
                  r)) {
        // The code stays selected: the next scan replaces it.
        E_Serial->setFocus();
        E_Serial->selectAll();
        return;
    }
    doc_.modified = true;
    E_Serial->clear();
    SDBG->setCurrentIndex(model_->index(std::max(0, lines().recNo() - 1), 5));
    updateSerialButton();
    if (r.openSerialDialog)
        B_SerialClick();
    showTotals();
    E_Serial->setFocus();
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

void TF_POS::B_AddClick()
{
    if (refuseCollected())
        return;
    if (doc_.customerKey == "-1") {
        E_Cus->setFocus();
        tdm_.SM().warning(QString::fromUtf8(documents::kCustomerFirst));
        return;
    }
    TF_SelectGoods* picker = ew_.goodsPicker;
    if (!picker)
        return;
    lines().moveBy(0);
    picker->setCaller(documents::kPosKind, doc_.customerKey);
    picker->exec();
    if (!picker->chosen)
        return;
    doc_.modified = true;
    SDBG->setFocus();
    SDBG->setCurrentIndex(model_->index(std::max(0, lines().recNo() - 1), 5));
    showTotals();
    updateSerialButton();
    if (!lines().isEmpty() && lines().current().asBool("ZT"))
        B_SerialClick();
}

void TF_POS::B_DeleteClick()
{
    if (refuseCollected())
        return;
    // The question names the line it deletes: the highlighted one.
    lines().moveBy(0);
    if (!tdm_.SM().question(qs(documents::deleteLineQuestion(lines()))))
        return;
    const std::size_t before = doc_.deletedLines.size();
    if (!documents::deleteLine(lines(), serials(), doc_.deletedLines))
        return;
    if (doc_.deletedLines.size() != before)
        doc_.modified = true;
    showTotals();
}

void TF_POS::B_SerialClick()
{
    if (lines().isEmpty() || !lines().current().asBool("ZT") || refuseCollected())
        return;
    documents::filterSerials(serials(), lines().current().asInt("SPID"));
    TF_Serial dlg(tdm_.SM(), serials(), lines(), std::atoll(tdm_.session.branchStoreId.c_str()),
                  E_Code->text().toStdString(), this);
    dlg.exec();
    doc_.modified = true;
    showTotals();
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
