// GoodsEditorWindow: line entry (scanning, the goods picker, the serial dialog, deleting a line)
// and the document gathered for a save.
#include "documents/editor/ui_goodseditor.h"

#include "shell/tdm.h"
#include "documents/saving/businessdocument.h"
#include "documents/saving/savesources.h"
#include "documents/scanning.h"
#include "documents/editor/tf_serial.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/pickers/tf_selectgoods.h"
#include "grid/ui_datasetmodel.h"
#include "grid/ui_gridbinding.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vanta {

using editor::isoOf;
using editor::keyOf;
using editor::qs;

namespace {

// The serials the serial dataset's filter shows, in order.
std::vector<std::string> shownSerials(const db::Dataset& serials)
{
    // Rows are read by 1-based record number through the dataset's filter, so after filterSerials
    // the list holds only the current line's serials. B_SerialClick compares two of these lists to
    // tell whether the dialog changed anything.
    std::vector<std::string> out;
    for (int n = 1; n <= serials.recordCount(); ++n)
        out.push_back(serials.row(n).asString("序列号"));
    return out;
}

} // namespace

db::Dataset& GoodsEditorWindow::serials() { return ew_.data.lines.serials(lineDatasetKind()); }

void GoodsEditorWindow::updateSerialButton()
{
    const db::Dataset& ds = ew_.data.lines.lines(lineDatasetKind());
    // The button is enabled only when the grid has a line and the current line has ZT set. Each
    // path that adds or moves lines calls this afterwards.
    B_Serial->setEnabled(!ds.isEmpty() && ds.current().asBool("ZT"));
}

void GoodsEditorWindow::showNewLine(bool picked)
{
    grid_->syncFromDataset();
    if (picked)
        SDBG->setCurrentIndex(model_->index(std::max(0, lines().recNo() - 1), 5));
}

// ---- scanning ----

void GoodsEditorWindow::E_SerialKeyPress()
{
    const std::string code = E_Serial->text().toStdString();
    if (scanRefused(code))
        return;
    documents::ScanResult r;
    // ew_.scan fills r and returns false when the code added no line. In that case nothing is
    // marked modified.
    if (!ew_.scan(tdm_, lineDatasetKind(), doc_.customerKey, lines(), serials(), E_Code->text().toStdString(), code,
                  r)) {
        // The code stays selected: the next scan replaces it.
        E_Serial->setFocus();
        E_Serial->selectAll();
        return;
    }
    doc_.modified = true;
    E_Serial->clear();
    showNewLine(false);
    updateSerialButton();
    // The serial dialog opens for the line just scanned before the totals are shown and the focus
    // goes back to the scan field.
    if (r.openSerialDialog)
        B_SerialClick();
    showTotals();
    E_Serial->setFocus();
}

// ---- the goods picker ----

void GoodsEditorWindow::B_AddClick()
{
    // A customer is required first because the picker is given doc_.customerKey. Without a picker
    // in ew_ the click does nothing.
    if (linesRefused() || customerMissing())
        return;
    TF_SelectGoods* picker = ew_.goodsPicker;
    if (!picker)
        return;
    lines().moveBy(0);
    picker->setCaller(lineDatasetKind(), doc_.customerKey);
    picker->exec();
    // chosen is read after exec returns. The document is marked modified only when a pick was
    // confirmed.
    if (picker->chosen)
        goodsPicked();
}

void GoodsEditorWindow::goodsPicked()
{
    lines().moveBy(0);
    doc_.modified = true;
    showNewLine(true);
    showTotals();
    updateSerialButton();
    // A picked line that keeps serials (ZT) opens the serial dialog at once, so its serials are
    // entered with it.
    if (!lines().isEmpty() && lines().current().asBool("ZT"))
        B_SerialClick();
}

// ---- a line's serials, deleting a line ----

void GoodsEditorWindow::B_SerialClick()
{
    db::Dataset& ds = lines();
    ds.moveBy(0);
    // linesRefused is checked last, so its message appears only when a serial line would otherwise
    // have opened.
    if (ds.isEmpty() || ds.current().isNull("SPID") || !ds.current().asBool("ZT") || linesRefused())
        return;
    documents::filterSerials(serials(), ds.current().asInt("SPID"));
    const std::vector<std::string> before = shownSerials(serials());
    // A branch store id that is not a number is passed as 0 by std::atoll.
    TF_Serial dialog(tdm_.SM(), serials(), ds, std::atoll(tdm_.session.branchStoreId.c_str()),
                     E_Code->text().toStdString(), this);
    // The dialog adds and removes serials as it goes: left with Esc, what it changed stays.
    if (dialog.exec() == QDialog::Accepted || shownSerials(serials()) != before)
        doc_.modified = true;
    // Totals are refreshed whether the dialog was accepted or left with Esc.
    showTotals();
}

void GoodsEditorWindow::B_DeleteClick()
{
    if (linesRefused())
        return;
    // The question names the line it deletes: the highlighted one.
    lines().moveBy(0);
    if (!tdm_.SM().question(qs(documents::deleteLineQuestion(lines()))))
        return;
    const std::size_t before = doc_.deletedLines.size();
    if (!documents::deleteLine(lines(), serials(), doc_.deletedLines))
        return;
    // The flag is set only when deleteLine added an entry to deletedLines. The grid and totals are
    // refreshed either way.
    if (doc_.deletedLines.size() != before)
        doc_.modified = true;
    grid_->syncFromDataset();
    showTotals();
}

// ---- saving ----

documents::GoodsDocument GoodsEditorWindow::gatherDocument()
{
    documents::GoodsDocument d;
    fillIdentity(d);
    documents::GoodsHeader& h = d.header;
    h.date = isoOf(E_Date);
    h.typeName = draftTypeName();
    h.brief = E_Brief->text().toStdString();
    h.salesmanId = keyOf(DBLCB_Manage);
    h.salesmanName = DBLCB_Manage->currentText().toStdString();
    // No customer is saved as -1. A key that is not a number gives 0 through std::atoll.
    h.customerId = doc_.customerKey.empty() ? -1 : std::atoll(doc_.customerKey.c_str());
    h.customerName = doc_.customerName;
    h.totalQuantity = editor::numberOf(L_SumNumber->text());
    // The totals are taken from the label text, so the saved figures are the ones the cashier saw.
    h.totalAmount = editor::numberOf(L_SumMoney->text());
    h.makerId = keyOf(DBLCB_Maker);
    h.makerName = DBLCB_Maker->currentText().toStdString();
    h.accountId = keyOf(DBLCB_Account);
    h.accountName = DBLCB_Account->currentText().toStdString();
    // readPlan refreshes doc_.plan from the plan fields before net, discount, extra, cash,
    // increase and decrease are copied from it.
    readPlan();
    h.received = doc_.plan.net;
    h.originalNumber = ECode->text().toStdString();
    h.invoiceType = CB_Type->currentText().toStdString();
    h.keeperId = keyOf(DBLCB_Store);
    h.keeperName = DBLCB_Store->currentText().toStdString();
    h.settleDate = isoOf(EDate);
    h.discount = doc_.plan.discount;
    h.extraCharge = doc_.plan.extra;
    h.cash = doc_.plan.cash;
    h.increase = doc_.plan.increase;
    h.decrease = doc_.plan.decrease;
    lines().moveBy(0);
    d.lines = documents::goodsLinesOf(lines());
    d.removedLineIds = documents::parseDeletedLines(doc_.deletedLines);
    d.serials = documents::serialRowsOf(serials());
    return d;
}

} // namespace vanta
