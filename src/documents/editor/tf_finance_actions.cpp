// TF_Finance: the document commands (new, load, navigate, delete, save, print), customer entry
// and the account lines.
#include "documents/editor/tf_finance.h"

#include "app/tdm.h"
#include "base/error.h"
#include "documents/businessdocument.h"
#include "documents/documentkind.h"
#include "documents/documentsave.h"
#include "documents/moneydocument.h"
#include "documents/numbering.h"
#include "documents/savesources.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "lists/pickers/tf_selectaccount.h"
#include "lists/pickers/tf_selectcus.h"
#include "lists/grid/ui_gridbinding.h"
#include "printing/reportprepare.h"
#include "printing/tf_design.h"
#include "printing/ui_report.h"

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

constexpr int kNameColumn = 2;
constexpr int kAmountColumn = 3;

} // namespace

// ---- state ----

bool TF_Finance::editing() const
{
    return modified_ || ew_.data.lines.lines(kind_.toStdString()).state() != db::Dataset::State::Browse;
}

bool TF_Finance::askDiscard(const char* question)
{
    return !editing() || tdm_.SM().question(QString::fromUtf8(question));
}

void TF_Finance::setUploaded(bool uploaded)
{
    B_Save->setEnabled(!uploaded);
    S_Server->setVisible(uploaded);
    L_Server->setVisible(uploaded);
}

void TF_Finance::showTotals()
{
    L_SumMoney->setText(qs(number::general(ew_.data.lines.totals(kind_.toStdString()).amount)));
}

void TF_Finance::refreshLocalList()
{
    if (tdm_.openers.refreshLocalList && tdm_.registry().contains("BillLocal"))
        tdm_.openers.refreshLocalList(tdm_);
}

// ---- header ----

void TF_Finance::setCustomer(const std::string& id, const std::string& name)
{
    cusKey_ = id;
    E_Cus->setText(id == "-1" ? QString() : qs(name));
}

void TF_Finance::headerReset()
{
    if (!Settings::isYes(tdm_.settings().keepDocumentSettings)) {
        setCustomer("-1", {});
        selectKey(DBLCB_Manage, 0);
    }
    E_Date->setDate(QDate::currentDate());
    E_Brief->clear();
    SDBG->clearSelection();
    L_SumMoney->setText(QStringLiteral("0"));
    ew_.data.lines.resetTotals(kind_.toStdString());
}

void TF_Finance::newNumber(db::Connection& conn)
{
    // A window opened on a CW draft numbers its new documents by their type: 收款单 SK, 付款单 FK.
    const std::string title = windowTitle().toStdString();
    E_Code->setText(qs(documents::newLocalNumber(conn, documents::numberingKind(kind_.toStdString(), title), title,
                                                 "收付草稿", isoOf(E_Date))));
}

void TF_Finance::startNew(db::Connection& conn)
{
    busy_ = true;
    lines().cancel();
    headerReset();
    ew_.data.lines.discardAll(kind_.toStdString());
    newNumber(conn);
    if (keyOf(DBLCB_Maker) == 0)
        selectKey(DBLCB_Maker, tdm_.session.userId);
    busy_ = false;
    setUploaded(false);
    B_Del->setEnabled(false);
    grid_->syncFromDataset();
    SDBG->setCurrentIndex(SDBG->model()->index(0, kNameColumn));
}

void TF_Finance::loadDraft(db::Connection& conn)
{
    const std::string number = E_Code->text().toStdString();
    ew_.data.lines.resetTotals(kind_.toStdString()); // a draft loaded after another starts from zero
    busy_ = true;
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
    SDBG->setCurrentIndex(SDBG->model()->index(0, kNameColumn));
}

// ---- new, navigate, delete ----

void TF_Finance::B_CreateClick()
{
    if (!askDiscard(documents::kDiscardQuestion))
        return;
    modified_ = false;
    deleted_.clear();
    {
        db::Connection conn = tdm_.openLocal();
        startNew(conn);
    }
    B_Prior->setEnabled(true);
}

bool TF_Finance::navigate(bool previous, bool ask)
{
    if (ask && !askDiscard(documents::kDiscardQuestion))
        return false;
    modified_ = false;
    deleted_.clear();
    lines().cancel();
    db::Connection conn = tdm_.openLocal();
    const auto number = documents::neighbourDraft(conn, windowTitle().toStdString(), E_Code->text().toStdString(),
                                                  previous, documents::kMoneyFamily);
    if (number) {
        E_Code->setText(qs(*number));
        ew_.data.lines.discardAll(kind_.toStdString());
        headerReset();
        loadDraft(conn);
        B_Del->setEnabled(true);
    } else {
        (previous ? B_Prior : B_Next)->setEnabled(false);
    }
    (previous ? B_Next : B_Prior)->setEnabled(true);
    return number.has_value();
}

void TF_Finance::B_PriorClick()
{
    navigate(true, true);
}

void TF_Finance::B_NextClick()
{
    navigate(false, true);
}

void TF_Finance::B_DelClick()
{
    if (!tdm_.SM().question(QString::fromUtf8(documents::kDeleteDocumentQuestion)))
        return;
    modified_ = false;
    try {
        db::Connection conn = tdm_.openLocal();
        documents::deleteDraft(conn, E_Code->text().toStdString(), documents::kMoneyFamily);
    } catch (const Error&) {
        tdm_.SM().error(QString::fromUtf8(documents::kDeleteDocumentFailed));
        return;
    }
    refreshLocalList();
    navigate(true, false);
    if (!B_Prior->isEnabled()) {
        lines().cancel();
        B_CreateClick();
    }
}

// ---- customer ----

void TF_Finance::E_CusButtonClick()
{
    TF_SelectCus* picker = ew_.customerPicker;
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
    modified_ = true;
    lines().moveBy(0);
    showTotals();
}

void TF_Finance::B_SelectClick()
{
    TF_SelectAccount* picker = ew_.accountPicker;
    if (!picker || picking_)
        return;
    const QModelIndex cur = SDBG->currentIndex();
    if (cur.isValid() && lines().recNo() != cur.row() + 1)
        lines().moveTo(cur.row() + 1);
    lines().moveBy(0);
    picker->kind = kind_;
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
    modified_ = true;
    const int row = ew_.accountPicker->lastFilledRow;
    if (row > 0 && row <= lines().recordCount())
        lines().moveTo(row);
    grid_->syncFromDataset();
    SDBG->setFocus();
    SDBG->setCurrentIndex(SDBG->model()->index(lines().recNo() - 1, kAmountColumn));
    showTotals();
}

bool TF_Finance::accountKey(const QString& text)
{
    if (text.trimmed().isEmpty() || !text.at(0).isPrint())
        return false;
    const QModelIndex cur = SDBG->currentIndex();
    if (!cur.isValid() || (cur.column() != 1 && cur.column() != kNameColumn))
        return false;
    if (cur.row() >= lines().recordCount() || !lines().row(cur.row() + 1).isNull("ZHID"))
        return false; // a filled line keeps its account; the picker replaces it on F11
    if (ew_.accountPicker)
        ew_.accountPicker->E_Find->setText(text);
    B_SelectClick();
    return true;
}

void TF_Finance::B_DeleteClick()
{
    if (!tdm_.SM().question(QString::fromUtf8(documents::kDeleteAccountQuestion)))
        return;
    const QModelIndex cur = SDBG->currentIndex();
    if (cur.isValid() && lines().recNo() != cur.row() + 1)
        lines().moveTo(cur.row() + 1);
    const std::size_t before = deleted_.size();
    if (!documents::deleteAccountLine(lines(), deleted_))
        return;
    if (deleted_.size() != before)
        modified_ = true;
    grid_->syncFromDataset();
    showTotals();
}

// ---- saving ----

documents::MoneyDocument TF_Finance::gatherDocument()
{
    documents::MoneyDocument d;
    d.kind = kind_.toStdString();
    d.number = E_Code->text().toStdString();
    d.stored = B_Del->isEnabled();
    d.uploaded = !L_Server->isHidden();
    d.branchId = std::atoll(tdm_.session.branchStoreId.c_str());
    d.date = isoOf(E_Date);
    d.typeName = windowTitle().toStdString();
    d.brief = E_Brief->text().toStdString();
    if (const std::int64_t handler = keyOf(DBLCB_Manage); handler != 0)
        d.handlerId = handler;
    d.handlerName = DBLCB_Manage->currentText().toStdString();
    d.customerId = std::atoll(cusKey_.c_str());
    d.customerName = E_Cus->text().toStdString();
    d.totalAmount = ew_.data.lines.totals(kind_.toStdString()).amount;
    d.makerId = keyOf(DBLCB_Maker);
    d.makerName = DBLCB_Maker->currentText().toStdString();
    d.lines = documents::moneyLinesOf(lines());
    d.removedLineIds = documents::parseDeletedLines(deleted_);
    return d;
}

void TF_Finance::B_SaveClick()
{
    // A cell still being typed into is posted first.
    QWidget* focus = QApplication::focusWidget();
    if (focus && SDBG->viewport()->isAncestorOf(focus)) {
        if (QAbstractItemDelegate* d = SDBG->itemDelegateForColumn(SDBG->currentIndex().column())) {
            emit d->commitData(focus);
            emit d->closeEditor(focus, QAbstractItemDelegate::NoHint);
        }
    }
    lines().moveBy(0);
    showTotals();
    const documents::MoneyDocument doc = gatherDocument();
    if (const auto refusal = documents::checkMoney(doc)) {
        if (refusal->message.empty())
            return; // already on the server: nothing to save
        if (QWidget* w = findChild<QWidget*>(qs(refusal->focus)))
            w->setFocus();
        tdm_.SM().warning(qs(refusal->message));
        return;
    }
    documents::DocumentSave save([this] { return tdm_.openLocal(); }, documents::gatewayLink(tdm_.IHTTP(), tdm_.link()),
                                 [this](const std::string& text) { tdm_.SM().warning(qs(text)); });
    try {
        save.saveMoney(doc);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return;
    }
    refreshLocalList();
    modified_ = false;
    deleted_.clear();
    saved_ = true;
    if (savedOut_)
        *savedOut_ = true;
    if (kind_ == "CW") {
        close();
        return;
    }
    // Ready for the next document.
    db::Connection conn = tdm_.openLocal();
    startNew(conn);
}

// ---- printing ----

void TF_Finance::printDocument(bool preview)
{
    printing::ReportData data;
    try {
        db::Connection conn = tdm_.openLocal();
        data = printing::PrepareMoneyReport(conn, tdm_.session.branchStoreName, EP->text().toStdString(), "草稿",
                                            E_Code->text().toStdString());
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return;
    }
    try {
        if (preview)
            printing::previewReport(data, tdm_.programFolder(), this);
        else
            printing::printReport(data, tdm_.programFolder());
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
}

void TF_Finance::N_PrintClick()
{
    printDocument(false);
}

void TF_Finance::N_PreviewClick()
{
    printDocument(true);
}

void TF_Finance::N_DesignClick()
{
    printing::designReport(tdm_.programFolder(), printing::ReportKind::Money, nullptr, tdm_.SM(), this);
}

} // namespace vanta
