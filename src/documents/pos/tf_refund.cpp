/*
 * Looks up a sale by the number on its receipt and turns the quantities and serials typed against
 * it into a stored refund document. The server is asked first while the session is online and the
 * local documents otherwise. subject_ holds the loaded sale and its earlier returns, and the
 * refund amount is recomputed from the table on every cell change. Refunding reloads the sale,
 * checks the plan again, saves the document, opens the cash drawer and prints a slip. filling_
 * keeps itemChanged from recomputing while rows are being built, and B_Refund is enabled only
 * between a successful find and a finished refund.
 */
#include "documents/pos/tf_refund.h"

#include "shell/tdm.h"
#include "base/number.h"
#include "documents/saving/documentsave.h"
#include "documents/saving/numbering.h"
#include "documents/pos/cashdrawer.h"
#include "documents/saving/savesources.h"
#include "printing/barcode.h"
#include "printing/reportprepare.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace vanta {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Amounts are shown with two decimals in the labels and the price column, so a price of 12.5 reads
// as 12.50.
QString money(double v) { return qs(number::fixed(v, 2)); }

// Sizes are given in pixels rather than points; every label, the bill field and the table use
// this.
QFont pixelFont(int px, bool bold = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Without ItemIsEditable these cells can be selected but not typed into, even though the table
// allows every edit trigger.
QTableWidgetItem* fixedItem(const QString& text, bool right = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Serial numbers as typed: separated by commas, blanks or line breaks.
std::vector<std::string> splitSerials(const QString& text)
{
    // The pattern splits on ASCII or full-width commas and semicolons and on any whitespace, and
    // empty parts are dropped. For example, "A1，A2  A3" gives three serials.
    std::vector<std::string> out;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,，;；\\s]+")), Qt::SkipEmptyParts))
        out.push_back(part.toStdString());
    return out;
}

} // namespace

// Builds the dialog empty. Nothing is loaded until B_FindClick succeeds.
TF_Refund::TF_Refund(TDM& tdm, PrintSlip printSlip, int paperHeight, QWidget* parent)
    : QDialog(parent), tdm_(tdm), printSlip_(std::move(printSlip)), paperHeight_(paperHeight)
{
    setObjectName(QStringLiteral("TF_Refund"));
    setWindowTitle(QStringLiteral("退货"));
    resize(860, 520);

    auto* billLabel = new QLabel(QStringLiteral("小票单号(&B)"), this);
    billLabel->setFont(pixelFont(16));
    E_Bill = new QLineEdit(this);
    E_Bill->setObjectName(QStringLiteral("E_Bill"));
    E_Bill->setFont(pixelFont(19));
    E_Bill->setPlaceholderText(QStringLiteral("输入或扫描小票上的单号"));
    billLabel->setBuddy(E_Bill);
    B_Find = new QPushButton(QStringLiteral("查找"), this);
    B_Find->setObjectName(QStringLiteral("B_Find"));
    B_Find->setAutoDefault(false);

    L_Sale = new QLabel(this);
    L_Sale->setObjectName(QStringLiteral("L_Sale"));
    L_Sale->setFont(pixelFont(16));
    L_Sale->setWordWrap(true);

    SDBG = new QTableWidget(0, ColumnCount, this);
    SDBG->setObjectName(QStringLiteral("SDBG"));
    SDBG->setHorizontalHeaderLabels({QStringLiteral("商品名称"), QStringLiteral("仓库"), QStringLiteral("单价"),
                                     QStringLiteral("已售"), QStringLiteral("可退"), QStringLiteral("退货数量"),
                                     QStringLiteral("序列号")});
    SDBG->horizontalHeader()->setSectionResizeMode(ColGoods, QHeaderView::Stretch);
    SDBG->setColumnWidth(ColWarehouse, 100);
    for (int c : {ColPrice, ColSold, ColLeft, ColQuantity})
        SDBG->setColumnWidth(c, 80);
    SDBG->setColumnWidth(ColSerials, 180);
    SDBG->setSelectionBehavior(QAbstractItemView::SelectItems);
    // AllEditTriggers lets the cashier start typing a quantity at once. The read-only columns are
    // protected by their item flags, not by the table.
    SDBG->setEditTriggers(QAbstractItemView::AllEditTriggers);
    SDBG->setFont(pixelFont(16));

    L_Refund = new QLabel(QStringLiteral("应退金额：￥0.00"), this);
    L_Refund->setObjectName(QStringLiteral("L_Refund"));
    L_Refund->setFont(pixelFont(24, true));
    L_Give = new QLabel(this);
    L_Give->setObjectName(QStringLiteral("L_Give"));
    L_Give->setFont(pixelFont(29, true));
    L_Give->setStyleSheet(QStringLiteral("color:#c00000"));

    B_Refund = new QPushButton(QStringLiteral("退款(F8)"), this);
    B_Refund->setObjectName(QStringLiteral("B_Refund"));
    B_Close = new QPushButton(QStringLiteral("关闭(Esc)"), this);
    B_Close->setObjectName(QStringLiteral("B_Close"));
    for (QPushButton* b : {B_Refund, B_Close}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(34);
    }
    // Stays disabled until a sale has been found, so F8 or a click does nothing before then.
    B_Refund->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(billLabel);
    top->addWidget(E_Bill, 1);
    top->addWidget(B_Find);
    // The amounts one above the other, so neither is cut off beside the buttons.
    auto* amounts = new QVBoxLayout;
    amounts->addWidget(L_Refund);
    amounts->addWidget(L_Give);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(amounts, 1);
    bottom->addWidget(B_Refund, 0, Qt::AlignBottom);
    bottom->addWidget(B_Close, 0, Qt::AlignBottom);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(L_Sale);
    root->addWidget(SDBG, 1);
    root->addLayout(bottom);

    connect(B_Find, &QPushButton::clicked, this, [this] { B_FindClick(); });
    connect(B_Refund, &QPushButton::clicked, this, [this] { B_RefundClick(); });
    connect(B_Close, &QPushButton::clicked, this, &QDialog::reject);
    // setItem emits itemChanged for each cell while a sale is being filled in. filling_ keeps
    // showAmount from planning against a half-built table.
    connect(SDBG, &QTableWidget::itemChanged, this, [this] {
        if (!filling_)
            showAmount();
    });
    // Lets eventFilter take Return and Enter in the bill field before the dialog sees them.
    E_Bill->installEventFilter(this);
}

bool TF_Refund::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter in the bill field runs the search and is consumed. keyPressEvent therefore
    // never receives it from there.
    if (watched == E_Bill && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            B_FindClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Refund::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F8:
        B_RefundClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return; // Enter never closes the dialog: it only finishes what is typed
    default:
        QDialog::keyPressEvent(event);
    }
}

// Drops the loaded sale and its rows. showAmount then finds no subject_ and shows 0.00.
void TF_Refund::clearSale()
{
    subject_.reset();
    filling_ = true;
    SDBG->setRowCount(0);
    filling_ = false;
    L_Sale->clear();
    L_Give->clear();
    B_Refund->setEnabled(false);
    showAmount();
}

// When online, the server lookup comes first. If the server is unreachable, the link is switched
// offline, a notice is shown and the local documents are searched instead. Any Error, from a
// lookup or from opening the local database, is shown as a warning and gives no subject.
std::optional<documents::RefundSubject> TF_Refund::load(const std::string& number)
{
    const documents::ServerLink link = documents::gatewayLink(tdm_.IHTTP(), tdm_.link());
    try {
        db::Connection conn = tdm_.openLocal();
        if (tdm_.session.online()) {
            try {
                return documents::findSale(conn, &link, number);
            } catch (const documents::ServerUnreachable&) {
                // The network is gone: the refund goes on from the local documents.
                link.goOffline();
                tdm_.SM().warning(QString::fromUtf8(documents::kOfflineNotice));
            }
        }
        return documents::findSale(conn, nullptr, number);
    } catch (const Error& e) {
        tdm_.SM().warning(qs(e.what()));
    }
    return std::nullopt;
}

void TF_Refund::B_FindClick()
{
    // The old sale is cleared before the number is checked, so a failed search never leaves the
    // previous sale's rows on screen.
    const std::string number = printing::numberFromBarcode(E_Bill->text().toStdString());
    clearSale();
    if (number.empty()) {
        E_Bill->setFocus();
        tdm_.SM().warning(QStringLiteral("请输入或扫描小票上的单号！"));
        return;
    }
    auto subject = load(number);
    if (!subject) {
        E_Bill->setFocus();
        E_Bill->selectAll();
        return;
    }
    // A sale that may not be refunded is reported and not kept; subject_ stays empty.
    if (auto refusal = documents::refusalOfSale(subject->sale)) {
        E_Bill->setFocus();
        E_Bill->selectAll();
        tdm_.SM().warning(qs(*refusal));
        return;
    }
    subject_ = std::move(subject);
    // The field shows the sale's stored number, replacing the scanned or typed text.
    E_Bill->setText(qs(subject_->sale.number));
    // left is read by the same index as sale.lines, so row r, line r and left[r] all refer to the
    // same goods.
    const auto left = documents::returnableQuantities(subject_->sale, subject_->earlier);
    filling_ = true;
    SDBG->setRowCount(static_cast<int>(subject_->sale.lines.size()));
    for (std::size_t i = 0; i < subject_->sale.lines.size(); ++i) {
        const documents::SoldLine& l = subject_->sale.lines[i];
        const int r = static_cast<int>(i);
        SDBG->setItem(r, ColGoods, fixedItem(qs(l.goodsName)));
        SDBG->setItem(r, ColWarehouse, fixedItem(qs(l.warehouseName)));
        SDBG->setItem(r, ColPrice, fixedItem(money(l.price), true));
        SDBG->setItem(r, ColSold, fixedItem(qs(number::general(l.quantity) + l.unit), true));
        SDBG->setItem(r, ColLeft, fixedItem(qs(number::general(left[i]) + l.unit), true));
        // Each quantity starts at "0", which requests() skips, so only rows the cashier changes
        // take part.
        auto* q = new QTableWidgetItem(QStringLiteral("0"));
        q->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SDBG->setItem(r, ColQuantity, q);
        auto* s = new QTableWidgetItem;
        // Goods without serial management get a serial cell that is enabled but cannot be edited
        // or selected.
        if (!l.serialManaged)
            s->setFlags(Qt::ItemIsEnabled);
        SDBG->setItem(r, ColSerials, s);
    }
    filling_ = false;
    const double refundable = documents::refundableAmount(subject_->sale, subject_->earlier);
    // "本地单据" is appended when the sale came from the local documents rather than the server.
    L_Sale->setText(QStringLiteral("客户：%1    销售金额：￥%2    还可退：￥%3%4")
                        .arg(qs(subject_->sale.customerName), money(subject_->sale.received), money(refundable),
                             subject_->fromServer ? QString() : QStringLiteral("    （本地单据）")));
    B_Refund->setEnabled(true);
    showAmount();
    SDBG->setFocus();
    SDBG->setCurrentCell(0, ColQuantity);
}

// Collects one request for each row whose quantity is not zero, keeping the row index as the sale
// line. An empty cell counts as 0, and unparseable text becomes -1. For example, "2" with serials
// "S1,S2" gives line r, quantity 2 and serials {S1, S2}.
std::vector<documents::ReturnRequest> TF_Refund::requests() const
{
    std::vector<documents::ReturnRequest> out;
    for (int r = 0; r < SDBG->rowCount(); ++r) {
        const QString q = SDBG->item(r, ColQuantity) ? SDBG->item(r, ColQuantity)->text().trimmed() : QString();
        double quantity = 0;
        if (!q.isEmpty() && !number::parse(q.toStdString(), quantity))
            quantity = -1; // refused as a quantity below 0, with the goods named
        if (quantity == 0)
            continue;
        documents::ReturnRequest rq;
        rq.line = static_cast<std::size_t>(r);
        rq.quantity = quantity;
        if (SDBG->item(r, ColSerials))
            rq.serials = splitSerials(SDBG->item(r, ColSerials)->text());
        out.push_back(std::move(rq));
    }
    return out;
}

void TF_Refund::showAmount()
{
    double refund = 0;
    if (subject_) {
        // A refused plan shows 0.00 here without a message. The refusal is only reported when
        // refunding.
        const auto check = documents::planRefund(subject_->sale, subject_->earlier, requests());
        if (check.plan)
            refund = check.plan->refund;
    }
    L_Refund->setText(QStringLiteral("应退金额：￥") + money(refund));
}

// Builds the refund document from the sale's header and the plan's lines. Salesman and keeper fall
// back to the settings when the sale has none.
documents::GoodsDocument TF_Refund::refundDocument(const documents::RefundPlan& plan, const std::string& number)
{
    const documents::SaleRecord& sale = subject_->sale;
    const Settings& s = tdm_.settings();
    documents::GoodsDocument d;
    d.kind = documents::kRefundKind;
    d.number = number;
    // atoll gives 0 when the branch id is not a number.
    d.branchId = std::atoll(tdm_.session.branchStoreId.c_str());
    documents::GoodsHeader& h = d.header;
    h.date = documents::todayIso();
    h.settleDate = h.date;
    h.typeName = documents::kRefundTypeName;
    h.customerId = sale.customerId;
    h.customerName = sale.customerName;
    // The salesperson of the sale; the cashier paying out keeps the goods and makes the return.
    h.salesmanId = sale.salesmanId ? sale.salesmanId : s.salesAssistant;
    h.salesmanName = sale.salesmanName;
    h.keeperId = sale.keeperId ? sale.keeperId : s.stockIssuer;
    h.keeperName = sale.keeperName;
    h.makerId = tdm_.session.userId;
    h.makerName = tdm_.session.userName;
    h.accountId = s.posCollectionAccount;
    if (tdm_.Q_ZH.active()) {
        const int row = tdm_.Q_ZH.findRow({{"ID", db::Value(static_cast<std::int64_t>(s.posCollectionAccount))}});
        if (row > 0)
            h.accountName = tdm_.Q_ZH.row(row).asString("名称");
    }
    h.originalNumber = sale.number;
    for (const documents::RefundLine& l : plan.lines)
        h.totalQuantity += l.quantity;
    h.totalAmount = plan.goodsAmount;
    h.discount = plan.discount;
    // The whole refund is paid out in cash, so received and cash are both the refund amount.
    h.received = plan.refund;
    h.cash = plan.refund;
    for (const documents::RefundLine& l : plan.lines) {
        documents::GoodsLine g;
        g.warehouseId = l.sold.warehouseId;
        g.warehouseName = l.sold.warehouseName;
        g.goodsId = l.sold.goodsId;
        g.goodsName = l.sold.goodsName;
        g.quantity = l.quantity;
        g.unit = l.sold.unit;
        g.price = l.sold.price;
        g.cost = l.sold.cost;
        g.amount = l.amount;
        d.lines.push_back(std::move(g));
    }
    // Each serial row copies warehouse, cost and price from the first plan line with the same
    // goods. If no line matches, those fields keep their defaults.
    for (const documents::SoldSerial& sn : plan.serials) {
        documents::SerialRow row;
        row.serial = sn.serial;
        row.branchId = d.branchId;
        row.goodsId = sn.goodsId;
        for (const documents::RefundLine& l : plan.lines) {
            if (l.sold.goodsId != sn.goodsId)
                continue;
            row.warehouseId = l.sold.warehouseId;
            row.warehouseName = l.sold.warehouseName;
            row.goodsName = l.sold.goodsName;
            row.cost = l.sold.cost;
            row.targetWarehouseId = l.sold.warehouseId;
            row.price = l.sold.price;
            break;
        }
        d.serials.push_back(std::move(row));
    }
    return d;
}

void TF_Refund::B_RefundClick()
{
    // F8 reaches this even when the button is disabled, so the same guard is checked here.
    if (!subject_ || !B_Refund->isEnabled())
        return;
    // Leaving the current cell commits what is being typed in it.
    const QModelIndex current = SDBG->currentIndex();
    SDBG->setCurrentIndex(QModelIndex());
    SDBG->setCurrentIndex(current);
    // The requests are read before the reload because they index the sale's lines, which the
    // reloaded sale is checked against.
    const auto asked = requests();
    // Earlier returns are read again: another till may have taken goods of this sale back since.
    auto fresh = load(subject_->sale.number);
    // load has already shown why the sale could not be read, so nothing is saved or paid out.
    if (!fresh)
        return;
    subject_ = std::move(fresh);
    const auto check = documents::planRefund(subject_->sale, subject_->earlier, asked);
    if (!check.plan) {
        tdm_.SM().warning(qs(check.refusal));
        showAmount();
        return;
    }
    const documents::RefundPlan& plan = *check.plan;

    documents::SaveResult saved;
    try {
        std::string number;
        {
            db::Connection conn = tdm_.openLocal();
            const std::string today = documents::todayIso();
            // The number is taken on a short-lived connection that is closed before the saver
            // opens its own.
            number = documents::newLocalNumber(conn, documents::kRefundKind, documents::kRefundTypeName, "进销草稿",
                                               today, today);
        }
        // The saver is given a way to open local connections, the server link and a callback that
        // shows its warnings.
        documents::DocumentSave saver([this] { return tdm_.openLocal(); },
                                      documents::gatewayLink(tdm_.IHTTP(), tdm_.link()),
                                      [this](const std::string& text) { tdm_.SM().warning(qs(text)); });
        saved = saver.saveGoods(refundDocument(plan, number));
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what())); // nothing stored, nothing paid out
        return;
    }
    refundNumber_ = saved.number;
    // The list of local documents is refreshed only when that window is registered and a refresher
    // is set.
    if (tdm_.registry().contains("BillLocal") && tdm_.openers.refreshLocalList)
        tdm_.openers.refreshLocalList(tdm_);

    // The return is stored: the cash goes back to the customer.
    B_Refund->setEnabled(false);
    // The table is frozen so that the amounts shown match what was stored. A second refund is
    // blocked by the disabled button and the guard above.
    SDBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    L_Refund->setText(QStringLiteral("应退金额：￥") + money(plan.refund));
    L_Give->setText(QStringLiteral("退给顾客现金￥") + money(plan.refund));
    // A drawer failure is only a warning, since the return is already stored and the amount is
    // shown on screen.
    try {
        openCashDrawer(tdm_.settings().drawerPort, tdm_.settings().drawerCommand);
    } catch (const Error& e) {
        tdm_.SM().warning(qs(e.what()));
    }
    printSlip(saved.number, plan.refund);
    if (!saved.requestError.empty())
        tdm_.SM().error(qs(saved.requestError)); // stored here, sent again by the upload
    B_Close->setFocus();
}

// Prints the stored refund through the receipt report with the refund passed as the amount, and
// relabels its titles. Errors are shown, but the document stays stored.
void TF_Refund::printSlip(const std::string& number, double refund)
{
    try {
        db::Connection conn = tdm_.openLocal();
        printing::ReportData data =
            printing::PrepareReceiptReport(conn, tdm_.session.branchStoreName, number, paperHeight_, 0, refund);
        data.variables["标题"] = tdm_.session.branchStoreName + " 退货单";
        // Nothing is due from the customer: the slip says what goes back.
        data.variables["应收标题"] = "应退";
        data.variables["找零标题"] = "退现金";
        // With no print callback, the slip is prepared but nothing is printed.
        if (printSlip_)
            printSlip_(data, tdm_.programFolder());
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
}

} // namespace vanta
