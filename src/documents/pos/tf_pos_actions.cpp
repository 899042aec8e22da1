// TF_POS commands: new sale, hold, collect, drafts, line entry, drawer and receipt.
#include "documents/pos/tf_pos.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "base/number.h"
#include "documents/businessdocument.h"
#include "documents/pos/cashdrawer.h"
#include "documents/documentsave.h"
#include "documents/numbering.h"
#include "documents/savesources.h"
#include "documents/scanning.h"
#include "documents/pos/tf_collect.h"
#include "documents/ui_customerwait.h"
#include "documents/ui_typeahead.h"
#include "documents/editor/tf_serial.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/pickers/tf_selectcus.h"
#include "documents/pickers/tf_selectgoods.h"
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
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <cstdlib>

namespace vanta {

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

QDate dateOf(const std::string& text)
{
    try {
        return QDate::fromString(qs(documents::isoDate(text)), QStringLiteral("yyyy-MM-dd"));
    } catch (const Error&) {
        return QDate::currentDate();
    }
}

void selectById(QComboBox* box, std::int64_t id)
{
    const int i = box->findData(QVariant::fromValue<qlonglong>(id));
    box->setCurrentIndex(std::max(i, 0));
}

// Empties the session parameters for the life of the object (the session counts as offline),
// and puts them back however the work ends.
// Sets a flag for the life of the object.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = was_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool was_;
};

class OfflineForHold {
public:
    explicit OfflineForHold(Session& s) : session_(s), kept_(s.sessionParameters()) { s.setSessionParameters({}); }
    ~OfflineForHold() { session_.setSessionParameters(kept_); }
    OfflineForHold(const OfflineForHold&) = delete;
    OfflineForHold& operator=(const OfflineForHold&) = delete;

private:
    Session& session_;
    std::string kept_;
};

} // namespace

bool TF_POS::editing() const
{
    const auto state = const_cast<TF_POS*>(this)->lines().state();
    return state == db::Dataset::State::Edit || state == db::Dataset::State::Insert || modified_;
}

bool TF_POS::askDiscard()
{
    return !editing() || tdm_.SM().question(QString::fromUtf8(documents::kDiscardQuestion));
}

void TF_POS::setCustomer(const std::string& id, const std::string& name)
{
    typeAhead_->cancel();
    cusKey_ = id;
    cusName_ = id == "-1" ? std::string() : name;
    cusLen_ = 256;
    E_Cus->setText(qs(cusName_));
    cusLen_ = static_cast<int>(E_Cus->text().size()); // also when the text was already there
}

void TF_POS::newNumber(db::Connection& conn)
{
    const std::string today = documents::todayIso();
    E_Code->setText(qs(documents::newLocalNumber(conn, documents::kPosKind, documents::kPosTypeName, "进销草稿", today, today)));
}

void TF_POS::headerReset(bool defaults)
{
    const Settings& s = tdm_.settings();
    if (defaults || s.keepDocumentSettings != "是") {
        const std::string& id = s.defaultCustomer;
        setCustomer(id.empty() ? "-1" : id, pw_.editors->data.customerName(id));
        CB_Type->setCurrentIndex(std::max(CB_Type->findText(qs(s.invoiceType)), 0));
        selectById(DBLCB_Manage, s.salesAssistant);
        selectById(DBLCB_Store, s.stockIssuer);
        selectById(DBLCB_Account, s.posCollectionAccount);
    }
    if (auto* hint = findChild<QLabel*>(QStringLiteral("L_DefaultsHint")))
        hint->setVisible(s.defaultCustomer.empty() || s.defaultCustomer == "-1" || s.salesAssistant == 0 ||
                         s.stockIssuer == 0);
    E_Date->setDate(QDate::currentDate());
    EDate->setDate(QDate::currentDate());
    E_Brief->clear();
    plan_ = {};
    showPlan();
    SDBG->clearSelection();
    L_SumNumber->setText(QStringLiteral("0"));
    L_SumMoney->setText(QStringLiteral("0"));
    pw_.editors->data.lines.resetTotals(documents::kPosKind);
}

void TF_POS::startNew(bool defaults)
{
    modified_ = false;
    collected_ = false;
    deleted_.clear();
    {
        FlagScope loading(loading_);
        db::Connection conn = tdm_.openLocal();
        pw_.editors->data.lines.discardAll(documents::kPosKind);
        headerReset(defaults);
        newNumber(conn);
        pw_.editors->data.lines.reopenSerials(conn, documents::kPosKind, E_Code->text().toStdString());
    }
    showTotals();
    showCollected(false);
    B_Save->setEnabled(true);
    B_Audit->setEnabled(true);
    B_Prior->setEnabled(true);
    B_Del->setEnabled(false);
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
    selectById(DBLCB_Maker, tdm_.session.userId);
}

void TF_POS::setUploaded(bool uploaded)
{
    L_Server->setVisible(uploaded);
    B_Save->setEnabled(!uploaded);
    B_Audit->setEnabled(!uploaded);
}

void TF_POS::B_CreateClick()
{
    if (!askDiscard())
        return;
    startNew();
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
        selectById(DBLCB_Manage, h.salesmanId);
        selectById(DBLCB_Store, h.keeperId);
        E_Brief->setText(qs(h.brief));
        EDate->setDate(dateOf(h.settleDate));
        selectById(DBLCB_Account, h.accountId);
        selectById(DBLCB_Maker, h.makerId);
        plan_.discount = h.discount;
        plan_.extra = h.extraCharge;
        plan_.net = h.received;
        plan_.cash = h.cash;
        plan_.increase = h.increase;
        plan_.decrease = h.decrease;
        setUploaded(header->uploaded);
        showCollected(header->posState == documents::PosState::Collected);
    }
    documents::loadDraftLines(conn, number, lines());
    if (header) {
        showPlan();
        const auto& t = pw_.editors->data.lines.totals(documents::kPosKind);
        L_SumNumber->setText(qs(number::general(t.quantity)));
        L_SumMoney->setText(qs(number::general(t.amount)));
    }
}

void TF_POS::showDocument(const std::string& number)
{
    E_Code->setText(qs(number));
    deleted_.clear();
    modified_ = false;
    showCollected(false);
    // The draft is shown as stored: loading its lines must not recompute its amounts.
    FlagScope loading(loading_);
    auto& ld = pw_.editors->data.lines;
    ld.discardAll(documents::kPosKind);
    ld.resetTotals(documents::kPosKind);
    db::Connection conn = tdm_.openLocal();
    ld.reopenSerials(conn, documents::kPosKind, number);
    loadDraft(conn);
    B_Del->setEnabled(!collected_ || L_Server->isVisibleTo(this));
    SDBG->setCurrentIndex(model_->index(0, 2));
    updateSerialButton();
}

bool TF_POS::navigate(bool previous)
{
    if (!askDiscard())
        return false;
    modified_ = false;
    std::optional<std::string> found;
    {
        db::Connection conn = tdm_.openLocal();
        found = documents::neighbourDraft(conn, documents::kPosTypeName, E_Code->text().toStdString(), previous);
    }
    if (found)
        showDocument(*found);
    else
        (previous ? B_Prior : B_Next)->setEnabled(false);
    (previous ? B_Next : B_Prior)->setEnabled(true);
    return found.has_value();
}

void TF_POS::B_PriorClick()
{
    navigate(true);
}

void TF_POS::B_NextClick()
{
    navigate(false);
}

void TF_POS::B_DelClick()
{
    if (!L_Server->isVisibleTo(this) && refuseCollected())
        return;
    if (!tdm_.SM().question(QString::fromUtf8(documents::kDeleteDocumentQuestion)))
        return;
    modified_ = false;
    try {
        db::Connection conn = tdm_.openLocal();
        documents::deleteDraft(conn, E_Code->text().toStdString());
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return;
    }
    if (tdm_.registry().contains("BillLocal") && tdm_.openers.refreshLocalList)
        tdm_.openers.refreshLocalList(tdm_);
    // The deleted draft is gone: nothing is left to discard.
    lines().cancel();
    navigate(true);
    if (!B_Prior->isEnabled())
        startNew();
}

// ---- checks, save, hold, collect ----

bool TF_POS::checkSale()
{
    // Collected once: no second drawer, receipt or save.
    if (L_Server->isVisibleTo(this) || refuseCollected())
        return false;
    settleCustomer();
    lines().moveBy(0);
    if (lines().state() != db::Dataset::State::Browse)
        lines().post();
    auto refusal = documents::checkGoods(gatherDocument(), documents::SaveWindow::Pos);
    // The till never pays out on a sale: nothing below 0 to collect, no cash part below 0.
    if (!refusal)
        if (auto why = plan_.refusal(pw_.editors->data.lines.totals(documents::kPosKind).amount))
            refusal = documents::Refusal{*why, "NE_Del"};
    if (!refusal)
        return true;
    if (!refusal->message.empty()) {
        if (QWidget* w = refusal->focus.empty() ? nullptr : findChild<QWidget*>(qs(refusal->focus)))
            w->setFocus(); // a refusal naming no control leaves the focus where it is
        if (refusal->line > 0 && refusal->line <= model_->rowCount()) // on the line it names
            SDBG->setCurrentIndex(model_->index(refusal->line - 1, std::max(1, SDBG->currentIndex().column())));
        tdm_.SM().warning(qs(refusal->message));
    }
    return false;
}

documents::GoodsDocument TF_POS::gatherDocument()
{
    documents::GoodsDocument d;
    d.kind = documents::kPosKind;
    d.number = E_Code->text().toStdString();
    d.stored = B_Del->isEnabled();
    d.uploaded = L_Server->isVisibleTo(this);
    d.branchId = std::atoll(tdm_.session.branchStoreId.c_str());
    documents::GoodsHeader& h = d.header;
    h.date = E_Date->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    h.typeName = documents::kPosTypeName;
    h.brief = E_Brief->text().toStdString();
    h.salesmanId = DBLCB_Manage->currentData().toLongLong();
    h.salesmanName = DBLCB_Manage->currentText().toStdString();
    h.customerId = std::atoll(cusKey_.c_str());
    if (cusKey_.empty())
        h.customerId = -1;
    h.customerName = cusName_;
    h.totalQuantity = documents::cashValue(L_SumNumber->text().toStdString());
    h.totalAmount = documents::cashValue(L_SumMoney->text().toStdString());
    h.makerId = DBLCB_Maker->currentData().toLongLong();
    h.makerName = DBLCB_Maker->currentText().toStdString();
    h.accountId = DBLCB_Account->currentData().toLongLong();
    h.accountName = DBLCB_Account->currentText().toStdString();
    readPlan();
    h.received = plan_.net;
    h.originalNumber = ECode->text().toStdString();
    h.invoiceType = CB_Type->currentText().toStdString();
    h.keeperId = DBLCB_Store->currentData().toLongLong();
    h.keeperName = DBLCB_Store->currentText().toStdString();
    h.settleDate = EDate->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    h.discount = plan_.discount;
    h.extraCharge = plan_.extra;
    h.cash = plan_.cash;
    h.increase = plan_.increase;
    h.decrease = plan_.decrease;
    d.lines = documents::goodsLinesOf(lines());
    d.removedLineIds = documents::parseDeletedLines(deleted_);
    d.serials = documents::serialRowsOf(serials());
    return d;
}

TF_POS::SaveOutcome TF_POS::save(bool hold)
{
    documents::DocumentSave saver([this] { return tdm_.openLocal(); },
                                  documents::gatewayLink(tdm_.IHTTP(), tdm_.link()),
                                  [this](const std::string& text) { tdm_.SM().warning(qs(text)); });
    documents::SaveResult r;
    try {
        CustomerWait wait(tdm_); // the sale's number and its sending
        documents::GoodsDocument d = gatherDocument();
        d.posState = hold ? documents::PosState::Held : documents::PosState::Collected;
        r = saver.saveGoods(std::move(d), hold ? documents::SaveMode::Hold : documents::SaveMode::Normal);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return SaveOutcome::Failed; // rolled back; the window keeps the sale
    }
    if (tdm_.registry().contains("BillLocal") && tdm_.openers.refreshLocalList)
        tdm_.openers.refreshLocalList(tdm_);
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
    OfflineForHold offline(tdm_.session);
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

// ---- receipt ----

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

void TF_POS::N_PrintClick()
{
    printReceipt(false);
}

void TF_POS::N_PreviewClick()
{
    printReceipt(true);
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

// ---- entry ----

void TF_POS::E_CusButtonClick()
{
    chooseCustomer(nullptr);
}

void TF_POS::chooseCustomer(const QString* search)
{
    TF_SelectCus* picker = pw_.editors ? pw_.editors->customerPicker : nullptr;
    if (!picker)
        return;
    bool picked = false;
    {
        FlagScope open(settling_);
        picked = picker->pick(search);
    }
    if (!picked) {
        setCustomer(cusKey_, cusName_); // typed text that chose nobody does not stay
        return;
    }
    setCustomer(picker->currentId(), picker->currentName());
    SDBG->setFocus();
    SDBG->setCurrentIndex(model_->index(std::max(0, lines().recNo() - 1), 2));
}

void TF_POS::E_CardKeyPress()
{
    const std::string card = E_Card->text().toStdString();
    if (card.empty())
        return;
    pw_.editors->data.finishLoading(); // a card read before the customers are in waits for them
    db::Dataset& kh = pw_.editors->data.Q_KH;
    const int row = documents::findMemberCard(kh, card);
    if (row == 0) {
        tdm_.SM().warning(QString::fromUtf8(documents::kCardUnknown));
        return;
    }
    const db::RowView r = kh.row(row);
    setCustomer(r.asString("ID"), r.asString("名称"));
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
    if (!pw_.editors->scan(tdm_, documents::kPosKind, cusKey_, lines(), serials(), E_Code->text().toStdString(), code, r)) {
        // The code stays selected: the next scan replaces it.
        E_Serial->setFocus();
        E_Serial->selectAll();
        return;
    }
    modified_ = true;
    E_Serial->clear();
    SDBG->setCurrentIndex(model_->index(std::max(0, lines().recNo() - 1), 5));
    updateSerialButton();
    if (r.openSerialDialog)
        B_SerialClick();
    showTotals();
    E_Serial->setFocus();
}

void TF_POS::B_AddClick()
{
    if (refuseCollected())
        return;
    if (cusKey_ == "-1") {
        E_Cus->setFocus();
        tdm_.SM().warning(QString::fromUtf8(documents::kCustomerFirst));
        return;
    }
    TF_SelectGoods* picker = pw_.editors ? pw_.editors->goodsPicker : nullptr;
    if (!picker)
        return;
    lines().moveBy(0);
    picker->setCaller(documents::kPosKind, cusKey_);
    picker->exec();
    if (!picker->chosen)
        return;
    modified_ = true;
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
    const std::size_t before = deleted_.size();
    if (!documents::deleteLine(lines(), serials(), deleted_))
        return;
    if (deleted_.size() != before)
        modified_ = true;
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
    modified_ = true;
    showTotals();
}

} // namespace vanta

namespace vanta {

void TF_POS::settleCustomer()
{
    if (settling_ || closing_)
        return;
    typeAhead_->cancel();
    const QString text = E_Cus->text();
    if (text.isEmpty()) {
        cusKey_ = "-1";
        cusName_.clear();
        return;
    }
    if (text.toStdString() == cusName_ && cusKey_ != "-1")
        return;
    chooseCustomer(&text);
}

bool TF_POS::isScanCode(const std::string& code)
{
    if (code.empty() || !pw_.editors || !pw_.editors->goodsPicker)
        return false;
    const std::int64_t warehouse = pw_.editors->goodsPicker->chosenWarehouseId();
    pw_.editors->data.finishLoading();
    if (documents::findGoodsRow(pw_.editors->data.Q_KCSP, warehouse, "条形码", db::Value(code)) > 0)
        return true;
    try {
        db::Connection conn = tdm_.openLocal();
        return documents::serialGoodsId(conn, code).has_value();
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
    if (pw_.editors && pw_.editors->goodsPicker && cusKey_ != "-1")
        pw_.editors->goodsPicker->E_Find->setText(qs(typed));
    B_AddClick();
}

void TF_POS::showCollected(bool collected)
{
    collected_ = collected;
    const std::vector<QWidget*> entry = {E_Date, ECode,  E_Cus,  CB_Type, DBLCB_Manage,  DBLCB_Store, E_Brief,
                                         EDate,  NE_Del, NE_Add, P_Money, DBLCB_Account, DBLCB_Maker};
    for (QWidget* w : entry)
        w->setEnabled(!collected);
    if (collected) {
        B_Save->setEnabled(false);
        B_Audit->setEnabled(false);
        // Once on the server only the local copy would go: that may be deleted.
        B_Del->setEnabled(L_Server->isVisibleTo(this));
    }
}

bool TF_POS::refuseCollected()
{
    if (!collected_)
        return false;
    tdm_.SM().warning(QString::fromUtf8(documents::kSaleCollectedView));
    return true;
}

} // namespace vanta
