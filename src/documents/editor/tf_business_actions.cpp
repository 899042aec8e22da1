// TF_Business: its own document commands (a blank document, loading, save), the cash plan's
// fields, what scanning asks first and a name typed into a blank line.
#include "documents/editor/tf_business.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "base/number.h"
#include "documents/documentkind.h"
#include "documents/saving/documentsave.h"
#include "documents/saving/numbering.h"
#include "documents/scanning.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/pickers/tf_selectgoods.h"
#include "grid/ui_gridbinding.h"
#include "server/gatewayreply.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <cstdlib>
#include <map>

namespace vanta {

using editor::isoOf;
using editor::keyOf;
using editor::qs;
using editor::selectKey;

namespace {

// Reads a field's text through editor::numberOf, so both the editable fields and the total
// captions give doubles in the same way.
double numberOf(const QLineEdit* e) { return editor::numberOf(e->text()); }

double numberOf(const QLabel* l) { return editor::numberOf(l->text()); }

// Writes a value back as number::general formats it; each cash plan setter below goes through
// this.
void setNumber(QLineEdit* e, double v) { e->setText(QString::fromStdString(number::general(v))); }

// Whether the serial dataset holds the serial (whatever its filter shows).
bool serialEntered(db::Dataset& serials, const std::string& serial)
{
    // The filter is cleared first so that a serial entered for any line or goods is found, not
    // only those the grid's current row shows; found rows are 1-based, so 0 means absent.
    serials.clearFilter();
    return serials.findRow({{"序列号", serial}}) > 0;
}

// The first line of serial-managed goods whose quantity differs from the serials entered for
// those goods (all lines of the goods together): its 1-based row, quantity and serial count.
struct SerialMismatch {
    // A row of 0 means every checked goods has as many serials as pieces; B_SaveClick goes on only
    // then.
    int row = 0;
    double quantity = 0;
    int serials = 0;
};
// Counts serials per goods ID, then sums SL per SPID over lines whose ZT is set, noting each
// goods' first row. Of the goods whose sum differs from its count, the one with the smallest first
// row wins. Example: goods 7 on rows 2 and 4 with SL 1 and 2 and two serials gives 3 ≠ 2, so row
// 2, quantity 3, serials 2. Goods with no serials read a count of 0. A null SL adds 0.
SerialMismatch serialMismatch(const db::Dataset& lines, db::Dataset& serials)
{
    serials.clearFilter();
    std::map<std::int64_t, int> count;
    for (int n = 1; n <= serials.recordCount(); ++n)
        if (!serials.row(n).isNull("商品ID"))
            ++count[serials.row(n).asInt("商品ID")];
    std::map<std::int64_t, double> quantity;
    std::map<std::int64_t, int> firstRow;
    for (int n = 1; n <= lines.recordCount(); ++n) {
        const db::RowView r = lines.row(n);
        if (r.isNull("SPID") || !r.asBool("ZT"))
            continue;
        quantity[r.asInt("SPID")] += r.isNull("SL") ? 0 : r.asDouble("SL");
        // emplace leaves an existing key alone, so each goods keeps the first row it appeared on.
        firstRow.emplace(r.asInt("SPID"), n);
    }
    SerialMismatch m;
    for (const auto& [goods, q] : quantity)
        if (q != count[goods] && (m.row == 0 || firstRow[goods] < m.row))
            m = {firstRow[goods], q, count[goods]};
    return m;
}

} // namespace

// ---- header ----

void TF_Business::setDefaults()
{
    // With no default customer set, "-1" is passed as the customer key.
    const Settings& s = tdm_.settings();
    setCustomer(s.defaultCustomer.empty() ? "-1" : s.defaultCustomer, ew_.data.defaultCustomerName);
    selectKey(DBLCB_Maker, tdm_.session.userId);
    CB_Type->setCurrentIndex(CB_Type->findText(qs(s.invoiceType)));
    selectKey(DBLCB_Manage, s.salesAssistant);
    selectKey(DBLCB_Store, s.stockIssuer);
    selectKey(DBLCB_Account, 0);
}

// When the keep-document-settings option is yes, the customer, invoice type, salesman and keeper
// stay as the last document left them. The dates, brief, money fields, account and totals are
// reset in every case.
void TF_Business::headerReset()
{
    const Settings& s = tdm_.settings();
    if (!Settings::isYes(s.keepDocumentSettings)) {
        setCustomer(s.defaultCustomer.empty() ? "-1" : s.defaultCustomer, ew_.data.defaultCustomerName);
        CB_Type->setCurrentIndex(CB_Type->findText(qs(s.invoiceType)));
        selectKey(DBLCB_Manage, s.salesAssistant);
        selectKey(DBLCB_Store, s.stockIssuer);
    }
    E_Date->setDate(QDate::currentDate());
    // The settlement date starts one week after today's date.
    EDate->setDate(QDate::currentDate().addDays(7));
    E_Brief->clear();
    for (QLineEdit* e : {NE_Del, NE_Add, NE_Money, NEMoney, NEAdd, NEDel})
        e->setText(QStringLiteral("0"));
    selectKey(DBLCB_Account, 0);
    SDBG->clearSelection();
    L_SumNumber->setText(QStringLiteral("0"));
    L_SumMoney->setText(QStringLiteral("0"));
    ew_.data.lines.resetTotals(lineDatasetKind());
}

// Asks numbering for the next local number from the kind's code, the window title, the kind's
// draft table and the document date, so the date must be set before this runs.
void TF_Business::newNumber(db::Connection& conn)
{
    const documents::DocumentKind& k = documents::kindOf(kind_.toStdString());
    E_Code->setText(qs(documents::newLocalNumber(conn, std::string(k.code), windowTitle().toStdString(),
                                                 std::string(k.draftTable), isoOf(E_Date))));
}

void TF_Business::loadSerials(db::Connection& conn)
{
    ew_.data.lines.reopenSerials(conn, lineDatasetKind(), E_Code->text().toStdString());
}

// busy_ is raised while the fields and lines are filled, so handlers that test it stay quiet. When
// no header is stored, the fields keep their values but the lines are still loaded. The grid is
// synced only after busy_ drops.
void TF_Business::loadDraft(db::Connection& conn)
{
    const std::string number = E_Code->text().toStdString();
    const auto header = documents::readDraftHeader(conn, number);
    busy_ = true;
    if (header) {
        const documents::GoodsHeader& h = header->values;
        E_Date->setDate(QDate::fromString(qs(h.date), QStringLiteral("yyyy-MM-dd")));
        ECode->setText(qs(h.originalNumber));
        setCustomer(std::to_string(h.customerId), h.customerName);
        CB_Type->setCurrentIndex(CB_Type->findText(qs(h.invoiceType)));
        selectKey(DBLCB_Manage, h.salesmanId);
        selectKey(DBLCB_Store, h.keeperId);
        E_Brief->setText(qs(h.brief));
        EDate->setDate(QDate::fromString(qs(h.settleDate), QStringLiteral("yyyy-MM-dd")));
        setNumber(NE_Del, h.discount);
        setNumber(NE_Add, h.extraCharge);
        setNumber(NE_Money, h.received);
        selectKey(DBLCB_Account, h.accountId);
        selectKey(DBLCB_Maker, h.makerId);
        L_SumNumber->setText(qs(number::general(h.totalQuantity)));
        L_SumMoney->setText(qs(number::general(h.totalAmount)));
        setNumber(NEMoney, h.cash);
        setNumber(NEAdd, h.increase);
        setNumber(NEDel, h.decrease);
        setUploaded(header->uploaded);
    }
    documents::loadDraftLines(conn, number, lines());
    busy_ = false;
    grid_->syncFromDataset();
    updateSerialButton();
}

// Used after a save that asks for a reload: the stored number replaces the shown one, the lines
// are reread, and the document counts as unmodified and stored.
void TF_Business::reloadStored(const std::string& number)
{
    E_Code->setText(qs(number));
    discardLines();
    db::Connection conn = tdm_.openLocal();
    loadSerials(conn);
    loadDraft(conn);
    doc_.modified = false;
    doc_.deletedLines.clear();
    setStored(true);
}

// ---- a blank document, a neighbouring draft ----

void TF_Business::startBlank()
{
    // The local connection lives only inside the inner block, so it is closed before the grid's
    // current cell and the serial button are updated. The pending line edit is cancelled before
    // the lines are discarded.
    busy_ = true;
    lines().cancel();
    {
        db::Connection conn = tdm_.openLocal();
        headerReset();
        ew_.data.lines.discardAll(lineDatasetKind());
        newNumber(conn);
        loadSerials(conn);
    }
    busy_ = false;
    setUploaded(false);
    setStored(false);
    // The first row's column 2 becomes current.
    SDBG->setCurrentIndex(model_->index(0, 2));
    updateSerialButton();
}

// The totals are zeroed before loadDraft fills the lines, so they are counted from the loaded
// lines alone.
void TF_Business::loadNeighbour(db::Connection& conn)
{
    ew_.data.lines.discardAll(lineDatasetKind());
    ew_.data.lines.resetTotals(lineDatasetKind());
    loadSerials(conn);
    loadDraft(conn);
}

// ---- totals and cash plan ----

void TF_Business::showTotals()
{
    // The running totals of the kind's line dataset give both captions; the cash plan is then
    // recomputed against the new amount.
    const documents::RunningTotals& t = ew_.data.lines.totals(lineDatasetKind());
    L_SumNumber->setText(qs(number::general(t.quantity)));
    L_SumMoney->setText(qs(number::general(t.amount)));
    recomputePlan();
}

bool TF_Business::readPlan()
{
    documents::CashPlan& p = doc_.plan;
    p.discount = numberOf(NE_Del);
    p.extra = numberOf(NE_Add);
    p.net = numberOf(NE_Money);
    p.cash = numberOf(NEMoney);
    p.increase = numberOf(NEAdd);
    p.decrease = numberOf(NEDel);
    return true; // the number fields take numbers only
}

// Every field is read into the plan first, so recompute sees the user's latest discount, extra
// charge and cash. Only the net and the increase are written back, and the others keep what was
// typed.
void TF_Business::recomputePlan()
{
    readPlan();
    doc_.plan.recompute(numberOf(L_SumMoney));
    setNumber(NE_Money, doc_.plan.net);
    setNumber(NEAdd, doc_.plan.increase);
}

void TF_Business::NE_DelExit() { recomputePlan(); }

// After the plan is recomputed, cashLeft settles the increase from the cash entered. The account
// then goes through accountAfterCash, with the current Q_ZH row's ID as the fallback, or 0 when
// Q_ZH is empty.
void TF_Business::NEMoneyExit()
{
    recomputePlan();
    doc_.plan.cashLeft();
    setNumber(NEAdd, doc_.plan.increase);
    const db::Dataset& zh = tdm_.Q_ZH;
    const std::int64_t fallback = zh.isEmpty() ? 0 : zh.current().asInt("ID");
    selectKey(DBLCB_Account, documents::accountAfterCash(doc_.plan.cash, keyOf(DBLCB_Account),
                                                         tdm_.settings().collectionAccount, fallback));
}

// Increase and decrease balance each other: leaving one rewrites the other only.
void TF_Business::NEAddExit()
{
    readPlan();
    doc_.plan.increaseLeft();
    setNumber(NEDel, doc_.plan.decrease);
}

void TF_Business::NEDelExit()
{
    readPlan();
    doc_.plan.decreaseLeft();
    setNumber(NEAdd, doc_.plan.increase);
}

// ---- lines ----

bool TF_Business::scanRefused(const std::string& code)
{
    // Without a customer every scan is refused; the customer check runs before the serial check.
    if (customerMissing())
        return true;
    // An empty code is not looked up among the serials and is let through.
    if (code.empty() || !serialEntered(serials(), code))
        return false;
    // One serial is one piece: scanned again it raises nothing.
    tdm_.SM().warning(QStringLiteral("序列号 %1 已经录入，不能重复录入！").arg(qs(code)));
    E_Serial->clear();
    E_Serial->setFocus();
    return true;
}

// previousRow is the grid's 0-based row, and dataset rows are 1-based, hence +1. Only a line with
// a typed name and no goods ID is acted on, and only when the goods picker exists. The dataset
// moves to that line and the name goes into the picker's search field before B_AddClick.
void TF_Business::SDBGColumnChanged(int, int previousRow)
{
    db::Dataset& ds = lines();
    if (previousRow < 0 || previousRow >= ds.recordCount() || !ds.row(previousRow + 1).isNull("SPID"))
        return;
    const QString typed = QString::fromStdString(ds.row(previousRow + 1).asString("SPMC"));
    if (typed.isEmpty() || !ew_.goodsPicker)
        return;
    ds.moveTo(previousRow + 1);
    ew_.goodsPicker->E_Find->setText(typed);
    B_AddClick();
}

// ---- saving ----

void TF_Business::B_SaveClick()
{
    // The customer is settled and the totals and cash plan are refreshed before gatherDocument, so
    // the gathered document carries the latest totals.
    settleCustomer();
    lines().moveBy(0);
    showTotals();
    documents::GoodsDocument doc = gatherDocument();
    if (!saveAllowed(documents::checkGoods(doc, documents::SaveWindow::Editor)))
        return;
    // Serial-managed goods: as many serials as pieces, before anything is stored.
    if (const SerialMismatch m = serialMismatch(lines(), serials()); m.row > 0) {
        SDBG->setFocus();
        // The cursor lands on column 5 of the mismatched line; m.row is 1-based, the model's rows
        // 0-based.
        SDBG->setCurrentIndex(model_->index(m.row - 1, 5));
        tdm_.SM().warning(
            QStringLiteral("第%1行的数量（%2）与录入的序列号个数（%3）不符，请用“序列号(S)”录入或修改数量！")
                .arg(m.row)
                .arg(qs(number::general(m.quantity)))
                .arg(m.serials));
        return;
    }
    documents::SaveResult result;
    try {
        // A thrown Error shows its message and stops here, with no reload and no change to the
        // uploaded mark.
        result = saver().saveGoods(std::move(doc));
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return;
    }
    // The steps after a save each depend on a separate flag in the result, so a reload, an upload
    // and a request error can all happen together.
    if (result.reload)
        reloadStored(result.number);
    if (result.uploaded)
        setUploaded(true);
    draftsChanged();
    if (!result.requestError.empty())
        tdm_.SM().error(qs(result.requestError));
    if (result.savedLocally)
        tdm_.SM().warning(QString::fromUtf8(documents::kSavedLocally));
}

} // namespace vanta
