// TF_POS's commands: a new sale, a stored sale shown, hold, collect, the drawer and the receipt.
#include "documents/pos/tf_pos.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "base/number.h"
#include "documents/saving/businessdocument.h"
#include "documents/pos/cashdrawer.h"
#include "documents/saving/documentsave.h"
#include "documents/saving/numbering.h"
#include "documents/saving/savesources.h"
#include "documents/pos/tf_collect.h"
#include "documents/ui_customerwait.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "grid/ui_datasetmodel.h"
#include "printing/reportprepare.h"
#include "printing/tf_design.h"
#include "printing/ui_report.h"

#include <QComboBox>
#include <QGroupBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <cstdlib>

namespace vanta {

using editor::qs;

namespace {

QDate dateOf(const std::string& text)
{
    try {
        return QDate::fromString(qs(documents::isoDate(text)), QStringLiteral("yyyy-MM-dd"));
    } catch (const Error&) {
        return QDate::currentDate();
    }
}

} // namespace

void TF_POS::newNumber(db::Connection& conn)
{
    const std::string today = documents::todayIso();
    E_Code->setText(
        qs(documents::newLocalNumber(conn, documents::kPosKind, documents::kPosTypeName, "进销草稿", today, today)));
}

void TF_POS::headerReset(bool defaults)
{
    const Settings& s = tdm_.settings();
    if (defaults || s.keepDocumentSettings != "是") {
        const std::string& id = s.defaultCustomer;
        setCustomer(id.empty() ? "-1" : id, ew_.data.customerName(id));
        CB_Type->setCurrentIndex(std::max(CB_Type->findText(qs(s.invoiceType)), 0));
        editor::selectKey(DBLCB_Manage, s.salesAssistant);
        editor::selectKey(DBLCB_Store, s.stockIssuer);
        editor::selectKey(DBLCB_Account, s.posCollectionAccount);
    }
    if (auto* hint = findChild<QLabel*>(QStringLiteral("L_DefaultsHint")))
        hint->setVisible(s.defaultCustomer.empty() || s.defaultCustomer == "-1" || s.salesAssistant == 0 ||
                         s.stockIssuer == 0);
    E_Date->setDate(QDate::currentDate());
    EDate->setDate(QDate::currentDate());
    E_Brief->clear();
    doc_.plan = documents::CashPlan(documents::CashPlan::Follower::Cash);
    showPlan();
    SDBG->clearSelection();
    L_SumNumber->setText(QStringLiteral("0"));
    L_SumMoney->setText(QStringLiteral("0"));
    ew_.data.lines.resetTotals(documents::kPosKind);
}

void TF_POS::startNew(bool defaults)
{
    doc_.startBlank();
    {
        const QScopedValueRollback<bool> loading(loading_, true);
        db::Connection conn = tdm_.openLocal();
        ew_.data.lines.discardAll(documents::kPosKind);
        headerReset(defaults);
        newNumber(conn);
        ew_.data.lines.reopenSerials(conn, documents::kPosKind, E_Code->text().toStdString());
    }
    showTotals();
    showCollected(false);
    B_Save->setEnabled(true);
    B_Audit->setEnabled(true);
    B_Prior->setEnabled(true);
    B_Del->setEnabled(doc_.deletable());
    setUploaded(false);
    SDBG->setCurrentIndex(model_->index(0, 2));
    updateSerialButton();
}

void TF_POS::setUp()
{
    // The first sale takes the header defaults whatever 保存单据设置 says: that setting only
    // carries choices from one sale to the next.
    startNew(true);
    // The maker is the user who opened the window; a new sale keeps it.
    editor::selectKey(DBLCB_Maker, tdm_.session.userId);
}

void TF_POS::setUploaded(bool uploaded)
{
    doc_.uploaded = uploaded;
    L_Server->setVisible(uploaded);
    B_Save->setEnabled(!uploaded);
    B_Audit->setEnabled(!uploaded);
}

void TF_POS::loadDraft(db::Connection& conn)
{
    const std::string number = E_Code->text().toStdString();
    const auto header = documents::readDraftHeader(conn, number);
    if (header) {
        const documents::GoodsHeader& h = header->values;
        E_Date->setDate(dateOf(h.date));
        ECode->setText(qs(h.originalNumber));
        setCustomer(std::to_string(h.customerId), h.customerName);
        CB_Type->setCurrentIndex(CB_Type->findText(qs(h.invoiceType)));
        editor::selectKey(DBLCB_Manage, h.salesmanId);
        editor::selectKey(DBLCB_Store, h.keeperId);
        E_Brief->setText(qs(h.brief));
        EDate->setDate(dateOf(h.settleDate));
        editor::selectKey(DBLCB_Account, h.accountId);
        editor::selectKey(DBLCB_Maker, h.makerId);
        doc_.plan.discount = h.discount;
        doc_.plan.extra = h.extraCharge;
        doc_.plan.net = h.received;
        doc_.plan.cash = h.cash;
        doc_.plan.increase = h.increase;
        doc_.plan.decrease = h.decrease;
        setUploaded(header->uploaded);
        showCollected(header->posState == documents::PosState::Collected);
    }
    documents::loadDraftLines(conn, number, lines());
    if (header) {
        showPlan();
        const auto& t = ew_.data.lines.totals(documents::kPosKind);
        L_SumNumber->setText(qs(number::general(t.quantity)));
        L_SumMoney->setText(qs(number::general(t.amount)));
    }
}

void TF_POS::loadNeighbour(db::Connection& conn)
{
    const std::string number = E_Code->text().toStdString();
    doc_.showStored(doc_.uploaded, false); // its own marks follow as the draft is read
    showCollected(false);
    // The draft is shown as stored: loading its lines must not recompute its amounts.
    const QScopedValueRollback<bool> loading(loading_, true);
    auto& ld = ew_.data.lines;
    ld.discardAll(documents::kPosKind);
    ld.resetTotals(documents::kPosKind);
    ld.reopenSerials(conn, documents::kPosKind, number);
    loadDraft(conn);
    B_Del->setEnabled(doc_.deletable());
    SDBG->setCurrentIndex(model_->index(0, 2));
    updateSerialButton();
}

void TF_POS::showDocument(const std::string& number)
{
    E_Code->setText(qs(number));
    db::Connection conn = tdm_.openLocal();
    loadNeighbour(conn);
}

bool TF_POS::checkSale()
{
    // A money field still being typed in (F9 or F8 pressed without leaving it) counts as left,
    // so the sale is checked, collected and stored with what the cashier sees.
    planFieldLeft(focusWidget());
    // Collected once: no second drawer, receipt or save.
    if (doc_.uploaded || refuseCollected())
        return false;
    settleCustomer();
    lines().moveBy(0);
    if (lines().state() != db::Dataset::State::Browse)
        lines().post();
    auto refusal = documents::checkGoods(gatherDocument(), documents::SaveWindow::Pos);
    // The till never pays out on a sale: nothing below 0 to collect, no cash part below 0.
    if (!refusal)
        if (auto why = doc_.plan.refusal(ew_.data.lines.totals(documents::kPosKind).amount))
            refusal = documents::Refusal{*why, "NE_Del"};
    return saveAllowed(refusal);
}

TF_POS::SaveOutcome TF_POS::save(bool hold)
{
    documents::SaveResult r;
    try {
        CustomerWait wait(tdm_); // the sale's number and its sending
        documents::GoodsDocument d = gatherDocument();
        d.posState = hold ? documents::PosState::Held : documents::PosState::Collected;
        r = saver().saveGoods(std::move(d), hold ? documents::SaveMode::Hold : documents::SaveMode::Normal);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return SaveOutcome::Failed; // rolled back; the window keeps the sale
    }
    draftsChanged();
    if (!r.reload)
        return SaveOutcome::Saved;
    showDocument(r.number);
    if (r.uploaded)
        setUploaded(true);
    if (!r.requestError.empty()) {
        // The sale is stored locally and not marked; the collection goes no further.
        tdm_.SM().error(qs(r.requestError));
        return SaveOutcome::Stopped;
    }
    return SaveOutcome::Saved;
}

void TF_POS::B_SaveClick()
{
    if (!checkSale())
        return;
    // A held sale is no sale yet: stored locally, never sent, whatever the session.
    save(true);
}

void TF_POS::B_AuditClick()
{
    if (!checkSale())
        return;
    TF_Collect* dlg = pw_.collect;
    if (!dlg)
        return;
    dlg->prepare(documents::cashValue(NEMoney->text().toStdString()));
    dlg->exec();
    if (!dlg->state.collected)
        return;
    const SaveOutcome saved = save(false);
    if (saved == SaveOutcome::Failed)
        return; // nothing stored: the sale stays on screen to be collected again
    // Stored as collected, also when the gateway's answer was lost (the upload settles that
    // later): the cash goes into the drawer and the sale is never collected twice.
    showCollected(true);
    OpenDrawer();
    if (tdm_.settings().printOnCollection == "是") {
        printReceipt(false);
        if (saved == SaveOutcome::Saved)
            startNew(); // after a lost answer the sale stays shown with its message
    }
}

void TF_POS::OpenDrawer()
{
    const Settings& s = tdm_.settings();
    try {
        openCashDrawer(s.drawerPort, s.drawerCommand);
    } catch (const Error& e) {
        tdm_.SM().warning(qs(e.what()));
    }
}

void TF_POS::printReceipt(bool preview)
{
    printing::ReportData data;
    try {
        db::Connection conn = tdm_.openLocal();
        data = printing::PrepareReceiptReport(conn, tdm_.session.branchStoreName, E_Code->text().toStdString(),
                                              NE_pgH->value(), tdm_.session.cashReceived, tdm_.session.changeGiven);
        if (preview)
            printing::previewReport(data, tdm_.programFolder(), this);
        else if (pw_.printReceipt)
            pw_.printReceipt(data, tdm_.programFolder());
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
}

void TF_POS::N_DesignClick()
{
    // The designer previews with this sale's data when it can be read, else with example data.
    printing::ReportData data;
    try {
        db::Connection conn = tdm_.openLocal();
        data = printing::PrepareReceiptReport(conn, tdm_.session.branchStoreName, E_Code->text().toStdString(),
                                              NE_pgH->value(), tdm_.session.cashReceived, tdm_.session.changeGiven);
    } catch (const Error&) {
    }
    try {
        printing::TF_Design designer(tdm_.programFolder() + "POS销售.frf", std::move(data), tdm_.SM(), this);
        designer.exec();
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
}

} // namespace vanta
