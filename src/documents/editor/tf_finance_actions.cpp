// TF_Finance: its own document commands (a blank document, loading, save), customer entry
// and the account lines.
#include "documents/editor/tf_finance.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "documents/saving/businessdocument.h"
#include "documents/documentkind.h"
#include "documents/saving/documentsave.h"
#include "documents/saving/moneydocument.h"
#include "documents/saving/numbering.h"
#include "documents/saving/savesources.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/pickers/tf_selectaccount.h"
#include "documents/pickers/tf_selectcus.h"
#include "grid/ui_gridbinding.h"
#include "grid/ui_gridhelpers.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>

#include <cstdlib>

namespace vanta {

using editor::isoOf;
using editor::keyOf;
using editor::qs;
using editor::selectKey;

namespace {

// The column the cursor is placed on for a new or loaded document. accountKey also accepts column
// 1.
constexpr int kNameColumn = 2;
// After accounts are picked, the cursor moves to this column so the amount can be typed next.
constexpr int kAmountColumn = 3;

} // namespace

// ---- state ----

void TF_Finance::showTotals()
{
    // The total is read from the shared line totals for this editor's dataset kind rather than
    // summed from the grid, so it is only current after those totals have been updated.
    L_SumMoney->setText(qs(number::general(ew_.data.lines.totals(lineDatasetKind()).amount)));
}

// ---- header ----

void TF_Finance::setCustomer(const std::string& id, const std::string& name)
{
    doc_.setCustomer(id, name);
    E_Cus->setText(qs(doc_.customerName));
}

void TF_Finance::headerReset()
{
    // When documents keep their settings, the customer and handler carry over to the next
    // document. Otherwise the customer becomes "-1" with no name and the handler becomes key 0.
    if (!Settings::isYes(tdm_.settings().keepDocumentSettings)) {
        setCustomer("-1", {});
        selectKey(DBLCB_Manage, 0);
    }
    E_Date->setDate(QDate::currentDate());
    E_Brief->clear();
    SDBG->clearSelection();
    L_SumMoney->setText(QStringLiteral("0"));
    ew_.data.lines.resetTotals(lineDatasetKind());
}

void TF_Finance::newNumber(db::Connection& conn)
{
    // A window opened on a CW draft numbers its new documents by their type: 收款单 SK, 付款单 FK.
    const std::string title = windowTitle().toStdString();
    // The number depends on the kind, the window title and the date in E_Date, so the date must
    // already be set when this runs. startNew does that through headerReset first.
    E_Code->setText(qs(documents::newLocalNumber(conn, documents::numberingKind(kind_.toStdString(), title), title,
                                                 "收付草稿", isoOf(E_Date))));
}

void TF_Finance::startNew(db::Connection& conn)
{
    // busy_ stops lineEdited and focus-out handling from reacting while the lines are cleared. The
    // header is reset before newNumber so that the number is taken for today's date.
    busy_ = true;
    lines().cancel();
    headerReset();
    ew_.data.lines.discardAll(lineDatasetKind());
    newNumber(conn);
    // The maker is set to the session user only when none is selected, so a maker kept by the
    // settings stays.
    if (keyOf(DBLCB_Maker) == 0)
        selectKey(DBLCB_Maker, tdm_.session.userId);
    busy_ = false;
    setUploaded(false);
    setStored(false);
    grid_->syncFromDataset();
    SDBG->setCurrentIndex(SDBG->model()->index(0, kNameColumn));
}

void TF_Finance::loadDraft(db::Connection& conn)
{
    // The draft number is read from E_Code, so the caller must have put the draft's number there
    // before this runs.
    const std::string number = E_Code->text().toStdString();
    ew_.data.lines.resetTotals(lineDatasetKind()); // a draft loaded after another starts from zero
    busy_ = true;
    // When no header is found, the header keeps what headerReset left, but the draft's lines are
    // still loaded. A missing handler selects key 0.
    if (const auto h = documents::readMoneyDraftHeader(conn, number)) {
        E_Date->setDate(QDate::fromString(qs(h->date), QStringLiteral("yyyy-MM-dd")));
        setCustomer(std::to_string(h->customerId), h->customerName);
        selectKey(DBLCB_Manage, h->handlerId.value_or(0));
        E_Brief->setText(qs(h->brief));
        E_Note->clear();
        selectKey(DBLCB_Maker, h->makerId);
        setUploaded(h->uploaded);
    }
    documents::loadMoneyDraftLines(conn, number, lines());
    busy_ = false;
    // Every stored line is loaded, so the total shown is the sum of the lines the draft holds.
    showTotals();
    grid_->syncFromDataset();
    fitColumnsToContents(SDBG);
    SDBG->setCurrentIndex(SDBG->model()->index(0, kNameColumn));
}

// ---- new, navigate, delete ----

void TF_Finance::startBlank()
{
    db::Connection conn = tdm_.openLocal();
    startNew(conn);
}

void TF_Finance::loadNeighbour(db::Connection& conn)
{
    // Lines and header are cleared before loading, so nothing from the previous draft survives
    // into the neighbour.
    ew_.data.lines.discardAll(lineDatasetKind());
    headerReset();
    loadDraft(conn);
}

// ---- customer ----

void TF_Finance::E_CusButtonClick()
{
    TF_SelectCus* picker = ew_.customerPicker;
    // picking_ stops a second picker from opening, for example from a double-click on E_Cus while
    // one is already running. If the pick is cancelled, the customer stays unchanged.
    if (!picker || picking_)
        return;
    picking_ = true;
    const bool picked = picker->pick();
    picking_ = false;
    if (!picked)
        return;
    setCustomer(picker->currentId(), picker->currentName());
    DBLCB_Manage->setFocus(); // on to the next field
}

// ---- lines ----

void TF_Finance::lineEdited()
{
    if (busy_)
        return;
    // A cell left in Browse state was not edited, so leaving it does not mark the document
    // modified.
    if (lines().state() != db::Dataset::State::Browse) // a cell left unchanged changes nothing
        doc_.modified = true;
    lines().moveBy(0);
    showTotals();
}

void TF_Finance::B_SelectClick()
{
    TF_SelectAccount* picker = ew_.accountPicker;
    if (!picker || picking_)
        return;
    const QModelIndex cur = SDBG->currentIndex();
    // The grid row is 0-based and the dataset record is 1-based. Grid row 2 is record 3, so the
    // picker fills the line under the cursor.
    if (cur.isValid() && lines().recNo() != cur.row() + 1)
        lines().moveTo(cur.row() + 1);
    lines().moveBy(0);
    picker->kind = kind_;
    // chosen and lastFilledRow are reset before each run, so a result left over from an earlier
    // pick is never taken as this one's.
    picker->chosen = false;
    picker->lastFilledRow = 0;
    picking_ = true;
    picker->exec();
    picking_ = false;
    if (picker->chosen)
        accountsPicked();
}

void TF_Finance::accountsPicked()
{
    lines().moveBy(0);
    doc_.modified = true;
    const int row = ew_.accountPicker->lastFilledRow;
    // lastFilledRow is a 1-based record number. A value of 0 or one past the end leaves the
    // current record as it is.
    if (row > 0 && row <= lines().recordCount())
        lines().moveTo(row);
    grid_->syncFromDataset();
    fitColumnsToContents(SDBG); // a 19-digit bank account shows whole
    SDBG->setFocus();
    SDBG->setCurrentIndex(SDBG->model()->index(lines().recNo() - 1, kAmountColumn));
    showTotals();
}

bool TF_Finance::accountKey(const QString& text)
{
    // Blank text and a non-printable first character are passed on as ordinary keys and do not
    // open the picker.
    if (text.trimmed().isEmpty() || !text.at(0).isPrint())
        return false;
    const QModelIndex cur = SDBG->currentIndex();
    if (!cur.isValid() || (cur.column() != 1 && cur.column() != kNameColumn))
        return false;
    // Only a line that exists and has a null ZHID opens the picker. Typing "6" in column 2 of such
    // a line starts the picker's search with "6", and the key is consumed.
    if (cur.row() >= lines().recordCount() || !lines().row(cur.row() + 1).isNull("ZHID"))
        return false; // a filled line keeps its account; the picker replaces it on F11
    if (ew_.accountPicker)
        ew_.accountPicker->E_Find->setText(text);
    B_SelectClick();
    return true;
}

void TF_Finance::B_DeleteClick()
{
    // The user is asked before anything moves. Declining leaves the line and the current record
    // untouched.
    if (!tdm_.SM().question(QString::fromUtf8(documents::kDeleteAccountQuestion)))
        return;
    const QModelIndex cur = SDBG->currentIndex();
    if (cur.isValid() && lines().recNo() != cur.row() + 1)
        lines().moveTo(cur.row() + 1);
    const std::size_t before = doc_.deletedLines.size();
    if (!documents::deleteAccountLine(lines(), doc_.deletedLines))
        return;
    // The document counts as modified only when the deletion added an entry to deletedLines.
    if (doc_.deletedLines.size() != before)
        doc_.modified = true;
    grid_->syncFromDataset();
    showTotals();
}

// ---- saving ----

documents::MoneyDocument TF_Finance::gatherDocument()
{
    documents::MoneyDocument d;
    fillIdentity(d);
    d.date = isoOf(E_Date);
    d.typeName = windowTitle().toStdString();
    d.brief = E_Brief->text().toStdString();
    if (const std::int64_t handler = keyOf(DBLCB_Manage); handler != 0)
        d.handlerId = handler;
    d.handlerName = DBLCB_Manage->currentText().toStdString();
    // The customer key is parsed as a number. "-1" gives -1, and text that is not a number gives
    // 0.
    d.customerId = std::atoll(doc_.customerKey.c_str());
    d.customerName = E_Cus->text().toStdString();
    d.totalAmount = ew_.data.lines.totals(lineDatasetKind()).amount;
    d.makerId = keyOf(DBLCB_Maker);
    d.makerName = DBLCB_Maker->currentText().toStdString();
    d.lines = documents::moneyLinesOf(lines());
    d.removedLineIds = documents::parseDeletedLines(doc_.deletedLines);
    return d;
}

void TF_Finance::B_SaveClick()
{
    // A cell still being typed into is posted first.
    QWidget* focus = QApplication::focusWidget();
    // When a cell editor has focus, its value is committed and the editor is closed, so the last
    // typed amount is part of the lines and the total that are gathered.
    if (focus && SDBG->viewport()->isAncestorOf(focus)) {
        if (QAbstractItemDelegate* d = SDBG->itemDelegateForColumn(SDBG->currentIndex().column())) {
            emit d->commitData(focus);
            emit d->closeEditor(focus, QAbstractItemDelegate::NoHint);
        }
    }
    lines().moveBy(0);
    showTotals();
    const documents::MoneyDocument doc = gatherDocument();
    // saveAllowed decides from checkMoney's result. When it refuses, the document stays modified
    // and unchanged.
    if (!saveAllowed(documents::checkMoney(doc)))
        return;
    try {
        saver().saveMoney(doc);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return;
    }
    draftsChanged();
    doc_.modified = false;
    doc_.deletedLines.clear();
    saved_ = true;
    // savedOut_ passes the result to exec while it is running.
    if (savedOut_)
        *savedOut_ = true;
    // A draft window closes after saving, while the 收款单 and 付款单 windows go straight on to a blank
    // document.
    if (kind_ == "CW") {
        close();
        return;
    }
    // Ready for the next document.
    db::Connection conn = tdm_.openLocal();
    startNew(conn);
}

} // namespace vanta
