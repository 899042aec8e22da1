/*
 * Implements the 交班结算 dialog. The constructor builds the widgets, loads the open shift through
 * B_RefreshClick and fills the past-shift list. Refresh stores gatherShift's result in gathered_,
 * and every figure and difference shown is read from it. Edits to the pieces, the sum or the float
 * change count_ or float_ and redraw only from memory. Closing builds a record from gathered_ and
 * count_ and stores it, then prints and opens the drawer, then reloads both pages. Reprint,
 * preview and design find a list row's ID in listIds_ and read that shift again through
 * selectedReport.
 */
#include "documents/shift/tf_shift.h"

#include "shell/tdm.h"
#include "base/error.h"
#include "documents/pos/cashdrawer.h"
#include "documents/shift/shiftreport.h"
#include "printing/tf_design.h"
#include "printing/ui_report.h"

#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vanta {
namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }
QString money(shift::Cents c) { return q(shift::formatCents(c)); }

// A stored time as the till shows it: yyyy/mm/dd hh:mm.
QString shownTime(const std::string& iso) { return q(iso.substr(0, 16)).replace('-', '/'); }

// Same order as E_Count and shift::denominationCaptions(): index i ties an edit's object name, its
// caption and its slot in count_.pieces.
const char* const kCountNames[8] = {"E_100", "E_50", "E_20", "E_10", "E_5", "E_1", "E_0_5", "E_0_1"};

} // namespace

// buildLayout must come first, because both later calls write into the widgets it creates.
TF_Shift::TF_Shift(TDM& tdm, ShiftHooks& hooks, QWidget* parent) : QDialog(parent), tdm_(tdm), hooks_(hooks)
{
    setObjectName(QStringLiteral("TF_Shift"));
    setWindowTitle(QStringLiteral("交班结算"));
    buildLayout();
    B_RefreshClick();
    refreshList();
}

// Each widget's object name is its member's name.
void TF_Shift::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    root->addWidget(PC);

    // This shift: who and since when, the figures, the count.
    auto* page = new QWidget(PC);
    page->setObjectName(QStringLiteral("TS_Shift"));
    auto* pl = new QVBoxLayout(page);
    auto label = [&](const char* name) {
        auto* l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    L_User = label("L_User");
    L_Start = label("L_Start");
    L_Source = label("L_Source");
    pl->addWidget(L_User);
    pl->addWidget(L_Start);
    pl->addWidget(L_Source);

    auto* figures = new QGroupBox(QStringLiteral("本班收支"), page);
    auto* grid = new QGridLayout(figures);
    // row and col are shared with the figure lambda by reference, so figures fill two pairs per
    // row. The caption goes in column col*2 and the value in col*2+1, so the twelve figures take
    // six rows: L_Sales at row 0, columns 0/1; L_Refunds at row 0, columns 2/3; L_Gross at row 1,
    // columns 0/1.
    int row = 0, col = 0;
    auto figure = [&](const char* name, const QString& caption) {
        auto* l = label(name);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(110);
        grid->addWidget(new QLabel(caption, figures), row, col * 2);
        grid->addWidget(l, row, col * 2 + 1);
        if (++col == 2) {
            col = 0;
            ++row;
        }
        return l;
    };
    L_Sales = figure("L_Sales", QStringLiteral("销售笔数"));
    L_Refunds = figure("L_Refunds", QStringLiteral("退货笔数"));
    L_Gross = figure("L_Gross", QStringLiteral("销售总额"));
    L_RefundAmount = figure("L_RefundAmount", QStringLiteral("退货金额"));
    L_Discount = figure("L_Discount", QStringLiteral("优惠金额"));
    L_Extra = figure("L_Extra", QStringLiteral("附加收入"));
    L_Receipts = figure("L_Receipts", QStringLiteral("收款单"));
    L_Payments = figure("L_Payments", QStringLiteral("付款单"));
    L_OnAccount = figure("L_OnAccount", QStringLiteral("增往来"));
    L_Deposit = figure("L_Deposit", QStringLiteral("减定金"));
    L_CashIn = figure("L_CashIn", QStringLiteral("收入现金"));
    L_CashOut = figure("L_CashOut", QStringLiteral("支出现金"));
    pl->addWidget(figures);

    auto* cash = new QGroupBox(QStringLiteral("现金清点"), page);
    auto* cl = new QGridLayout(cash);
    auto moneyEdit = [&](const char* name) {
        auto* e = new QLineEdit(cash);
        e->setObjectName(QString::fromLatin1(name));
        e->setAlignment(Qt::AlignRight);
        // Up to nine digits and an optional point with up to two decimals. Empty text and a lone
        // "." also pass, so every parseCents caller has a fallback: value_or(0), or the warning in
        // B_CloseClick.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}(\\.\\d{0,2})?")), e));
        return e;
    };
    NE_Float = moneyEdit("NE_Float");
    L_Expected = label("L_Expected");
    L_Expected->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cl->addWidget(new QLabel(QStringLiteral("期初备用金"), cash), 0, 0);
    cl->addWidget(NE_Float, 0, 1);
    cl->addWidget(new QLabel(QStringLiteral("应有现金"), cash), 0, 2);
    cl->addWidget(L_Expected, 0, 3);
    // i / 4 puts four denominations on row 1 and four on row 2, and (i % 4) * 2 picks the column
    // pair. For example, i = 5 lands on row 2, columns 2/3. Row 3 then holds the sum, the
    // difference and the kept float.
    for (int i = 0; i < 8; ++i) {
        auto* e = new QLineEdit(cash);
        e->setObjectName(QString::fromLatin1(kCountNames[i]));
        e->setAlignment(Qt::AlignRight);
        // An empty edit shows the placeholder, and toInt reads it as 0.
        e->setValidator(new QIntValidator(0, 99999, e));
        e->setPlaceholderText(QStringLiteral("0"));
        E_Count[static_cast<std::size_t>(i)] = e;
        cl->addWidget(new QLabel(QString::fromLatin1(shift::denominationCaptions()[static_cast<std::size_t>(i)]) +
                                     QStringLiteral("元 ×"),
                                 cash),
                      1 + i / 4, (i % 4) * 2);
        cl->addWidget(e, 1 + i / 4, (i % 4) * 2 + 1);
        // textEdited fires only on typing, not on setText or clear. That is what lets piecesEdited
        // and totalEdited write each other's fields without calling each other back.
        connect(e, &QLineEdit::textEdited, this, [this] { piecesEdited(); });
    }
    E_Total = moneyEdit("E_Total");
    E_Total->setPlaceholderText(QStringLiteral("0.00"));
    L_Diff = label("L_Diff");
    L_Diff->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    NE_Keep = moneyEdit("NE_Keep");
    cl->addWidget(new QLabel(QStringLiteral("实点现金"), cash), 3, 0);
    cl->addWidget(E_Total, 3, 1);
    cl->addWidget(new QLabel(QStringLiteral("差额"), cash), 3, 2);
    cl->addWidget(L_Diff, 3, 3);
    cl->addWidget(new QLabel(QStringLiteral("留存备用金"), cash), 3, 4);
    cl->addWidget(NE_Keep, 3, 5);
    connect(E_Total, &QLineEdit::textEdited, this, [this] { totalEdited(); });
    connect(NE_Float, &QLineEdit::textEdited, this, [this] { floatEdited(); });
    pl->addWidget(cash);
    L_Held = label("L_Held");
    L_Held->setStyleSheet(QStringLiteral("color:#c00000;"));
    pl->addWidget(L_Held);

    auto* buttons = new QHBoxLayout;
    auto button = [&](QWidget* parent, const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        // Without auto-default, Enter in an edit does not press a button such as 交班.
        b->setAutoDefault(false);
        return b;
    };
    B_Refresh = button(page, "B_Refresh", QStringLiteral("刷新(F5)"));
    B_Close = button(page, "B_Close", QStringLiteral("交班(F8)"));
    // Parented to the dialog, not the page, so 退出 stays below the tabs on both pages.
    B_Exit = button(this, "B_Exit", QStringLiteral("退出(&X)"));
    buttons->addWidget(B_Refresh);
    buttons->addStretch();
    buttons->addWidget(B_Close);
    pl->addLayout(buttons);
    PC->addTab(page, QStringLiteral("本班结算"));

    // Past shifts.
    auto* list = new QWidget(PC);
    list->setObjectName(QStringLiteral("TS_List"));
    auto* ll = new QVBoxLayout(list);
    SDBG = new QTableWidget(list);
    SDBG->setObjectName(QStringLiteral("SDBG"));
    // Nine columns, matching the nine cells refreshList builds for each row.
    SDBG->setColumnCount(9);
    SDBG->setHorizontalHeaderLabels({QStringLiteral("交班号"), QStringLiteral("收银员"), QStringLiteral("开始时间"),
                                     QStringLiteral("结束时间"), QStringLiteral("销售笔数"), QStringLiteral("销售总额"),
                                     QStringLiteral("应有现金"), QStringLiteral("实点现金"), QStringLiteral("差额")});
    SDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    SDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    SDBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SDBG->verticalHeader()->hide();
    SDBG->horizontalHeader()->setStretchLastSection(true);
    ll->addWidget(SDBG);
    auto* lb = new QHBoxLayout;
    B_Reprint = button(list, "B_Reprint", QStringLiteral("补打(&P)"));
    B_Preview = button(list, "B_Preview", QStringLiteral("预览(&V)"));
    B_Design = button(list, "B_Design", QStringLiteral("设计报表(&D)"));
    lb->addWidget(B_Reprint);
    lb->addWidget(B_Preview);
    lb->addStretch();
    lb->addWidget(B_Design);
    ll->addLayout(lb);
    PC->addTab(list, QStringLiteral("交班记录"));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(B_Exit);
    root->addLayout(bottom);

    connect(B_Refresh, &QPushButton::clicked, this, [this] { B_RefreshClick(); });
    connect(B_Close, &QPushButton::clicked, this, [this] { B_CloseClick(); });
    connect(B_Exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_Reprint, &QPushButton::clicked, this, [this] { B_ReprintClick(); });
    connect(B_Preview, &QPushButton::clicked, this, [this] { B_PreviewClick(); });
    connect(B_Design, &QPushButton::clicked, this, [this] { B_DesignClick(); });
    connect(SDBG, &QTableWidget::doubleClicked, this, [this] { B_PreviewClick(); });
    auto key = [this](Qt::Key k, std::function<void()> run) {
        auto* s = new QShortcut(QKeySequence(k), this);
        connect(s, &QShortcut::activated, this, std::move(run));
    };
    key(Qt::Key_F5, [this] { B_RefreshClick(); });
    // F5 reloads the open shift from either tab. F8 closes only while the first tab is showing.
    key(Qt::Key_F8, [this] { if (PC->currentIndex() == 0) B_CloseClick(); });
    resize(720, 560);
}

// Builds the context from the session and this computer's host name. An unparsable store ID
// becomes 0 through atoll. now is read afresh on each call, so the record made at a close carries
// the close's own time.
shift::ShiftContext TF_Shift::context() const
{
    shift::ShiftContext c;
    c.userId = tdm_.session.userId;
    c.userName = tdm_.session.userName;
    c.storeId = std::atoll(tdm_.session.branchStoreId.c_str());
    c.till = QSysInfo::machineHostName().toStdString();
    c.now = hooks_.now ? hooks_.now()
                       : QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    return c;
}

// The query is left empty while the gateway is offline, which gatherShift takes as offline. On a
// vanta::Error the error is shown, and gathered_ and the widgets keep their previous values.
void TF_Shift::B_RefreshClick()
{
    shift::ServerQuery query;
    if (tdm_.link().gatewayTarget().online())
        query = [this](const std::string& select) {
            return tdm_.IHTTP().tableQueryBytes(tdm_.link().gatewayTarget(), select);
        };
    try {
        auto conn = tdm_.openLocal();
        gathered_ = shift::gatherShift(conn, context(), query);
    } catch (const Error& e) {
        tdm_.SM().error(q(e.what()));
        return;
    }
    // The kept float starts equal to the opening float. The count is reset, so the difference
    // starts at minus the expected cash.
    float_ = gathered_.open.openingFloat;
    NE_Float->setText(money(float_));
    // A float the last close declared stays as declared; the first shift on a till types it.
    NE_Float->setReadOnly(gathered_.open.floatDeclared);
    NE_Keep->setText(money(float_));
    count_ = {};
    for (auto* e : E_Count)
        e->clear();
    E_Total->clear(); // nothing counted yet: typing starts a fresh sum
    showFigures();
}

// Redraws the whole first page from gathered_. It finishes with showDifference so the difference
// always matches the current figures.
void TF_Shift::showFigures()
{
    const shift::ShiftFigures& f = gathered_.figures;
    L_User->setText(QStringLiteral("收银员：") + q(tdm_.session.userName) + QStringLiteral("    收银台：") +
                    q(context().till));
    L_Start->setText(QStringLiteral("本班开始：") + shownTime(gathered_.open.start));
    L_Source->setText(QStringLiteral("数据来源：") + q(gathered_.source));
    L_Sales->setText(QString::number(f.sales));
    L_Refunds->setText(QString::number(f.refunds));
    L_Gross->setText(money(f.grossSales));
    L_RefundAmount->setText(money(f.refundAmount));
    L_Discount->setText(money(f.discounts));
    L_Extra->setText(money(f.extraIncome));
    L_Receipts->setText(QString::number(f.receipts) + QStringLiteral(" 笔  ") + money(f.receiptAmount));
    L_Payments->setText(QString::number(f.payments) + QStringLiteral(" 笔  ") + money(f.paymentAmount));
    L_OnAccount->setText(money(f.onAccount));
    L_Deposit->setText(money(f.fromDeposit));
    L_CashIn->setText(money(f.cashIn));
    L_CashOut->setText(money(f.cashOut));
    L_Expected->setText(money(f.expectedCash));
    if (gathered_.open.held.empty())
        L_Held->clear();
    else
        L_Held->setText(QStringLiteral("挂单未收款：%1 张").arg(gathered_.open.held.size()));
    showDifference();
}

// count minus expected. For example, 50000 cents counted against 52050 expected shows -2050 in
// red.
void TF_Shift::showDifference()
{
    const shift::Cents diff = count_.cents() - gathered_.figures.expectedCash;
    L_Diff->setText(money(diff));
    // Short is red, over is blue: the manager's eye goes to it first.
    L_Diff->setStyleSheet(diff < 0 ? QStringLiteral("color:#c00000; font-weight:bold;")
                                   : diff > 0 ? QStringLiteral("color:#0040c0; font-weight:bold;") : QString());
}

// Drops any typed sum, then reads all eight edits afresh; empty text counts 0. The pieces' total
// goes into E_Total through setText, so totalEdited is not triggered.
void TF_Shift::piecesEdited()
{
    count_.total.reset();
    for (std::size_t i = 0; i < E_Count.size(); ++i)
        count_.pieces[i] = E_Count[i]->text().toInt();
    E_Total->setText(money(count_.cents()));
    showDifference();
}

// Zeroes the pieces so only the typed sum counts. Unparsable text, such as an empty field, counts
// as 0.
void TF_Shift::totalEdited()
{
    // A sum typed over the pieces replaces them.
    for (auto* e : E_Count)
        e->clear();
    count_.pieces = {};
    count_.total = shift::parseCents(E_Total->text().toStdString()).value_or(0);
    showDifference();
}

// Recomputes the figures from the documents already gathered, with no database or server read.
// Each float edit also overwrites NE_Keep, so a kept float typed earlier is lost.
void TF_Shift::floatEdited()
{
    float_ = shift::parseCents(NE_Float->text().toStdString()).value_or(0);
    gathered_.figures = shift::computeFigures(gathered_.documents, float_);
    NE_Keep->setText(money(float_));
    showFigures();
}

// Each step can stop the close: held sales need a yes, the kept float must parse and be at least
// 0, and the final figures need a yes. Only then is anything stored.
void TF_Shift::B_CloseClick()
{
    if (!gathered_.open.held.empty()) {
        QString list;
        for (const auto& h : gathered_.open.held)
            list += QStringLiteral("\n%1  %2  %3").arg(q(h.number), q(h.date), money(shift::centsOf(h.amount)));
        if (!tdm_.SM().question(QStringLiteral("还有挂单未收款：") + list + QStringLiteral("\n\n是否仍要交班？")))
            return;
    }
    const auto keep = shift::parseCents(NE_Keep->text().toStdString());
    // parseCents gives nothing for text the validator lets through, such as "" or ".".
    if (!keep || *keep < 0) {
        NE_Keep->setFocus();
        tdm_.SM().warning(QStringLiteral("留存备用金输入有误！"));
        return;
    }
    const shift::ShiftFigures& f = gathered_.figures;
    if (!tdm_.SM().question(QStringLiteral("应有现金 %1，实点现金 %2，差额 %3。\n交班后本班数据不能再修改。是否交班？")
                                .arg(money(f.expectedCash), money(count_.cents()),
                                     money(count_.cents() - f.expectedCash))))
        return;
    // The record and the marked documents are exactly what gathered_ holds. A document saved after
    // the last refresh is not counted in this close.
    shift::ShiftRecord record = shift::makeRecord(context(), gathered_.open, f, gathered_.source, count_, *keep);
    try {
        auto conn = tdm_.openLocal();
        // closeShift runs in one transaction; on failure nothing is stored and the window stays on
        // this shift.
        shift::closeShift(conn, record, gathered_.documents);
    } catch (const Error& e) {
        tdm_.SM().error(QStringLiteral("交班失败：") + q(e.what()));
        return;
    }
    // The shift is recorded: a printer or drawer that fails does not undo it.
    try {
        const auto data = shift::shiftReportData(record, tdm_.session.branchStoreName, false);
        // With no print hook set, no report is printed.
        if (hooks_.print)
            hooks_.print(data, tdm_.programFolder());
    } catch (const Error& e) {
        tdm_.SM().warning(q(e.what()));
    }
    try {
        openCashDrawer(tdm_.settings().drawerPort, tdm_.settings().drawerCommand);
    } catch (const Error& e) {
        tdm_.SM().warning(q(e.what()));
    }
    // Loads the next shift, whose start and opening float come from the close just stored. The
    // list is then reloaded so the new record appears.
    B_RefreshClick();
    refreshList();
}

void TF_Shift::refreshList()
{
    // The date part of the current time, minus kShiftListDays days.
    const std::string since =
        QDate::fromString(q(context().now.substr(0, 10)), QStringLiteral("yyyy-MM-dd"))
            .addDays(-shift::kShiftListDays)
            .toString(QStringLiteral("yyyy-MM-dd"))
            .toStdString();
    std::vector<shift::ShiftRecord> rows;
    try {
        auto conn = tdm_.openLocal();
        // On an error rows stays empty, so the table is cleared rather than left stale.
        rows = shift::listShifts(conn, since);
    } catch (const Error& e) {
        tdm_.SM().error(q(e.what()));
    }
    SDBG->setRowCount(static_cast<int>(rows.size()));
    listIds_.clear();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& s = rows[static_cast<std::size_t>(r)];
        // listIds_ follows the row order listShifts returns, so a row index finds that row's shift
        // ID.
        listIds_.push_back(s.id);
        const QStringList cells = {QString::number(s.id), q(s.userName), shownTime(s.start), shownTime(s.end),
                                   QString::number(s.figures.sales), money(s.figures.grossSales),
                                   money(s.figures.expectedCash), money(s.counted), money(s.difference)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Columns 0 and 4 to 8 hold numbers and are right-aligned.
            if (c == 0 || c >= 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            SDBG->setItem(r, c, item);
        }
    }
    // The newest shift starts selected.
    if (!rows.empty())
        SDBG->selectRow(0);
    SDBG->resizeColumnsToContents();
}

// openLocal and readShift can throw vanta::Error. Every caller wraps this call in try, so the
// failure ends as a warning there.
bool TF_Shift::selectedReport(printing::ReportData& data)
{
    const int row = SDBG->currentRow();
    if (row < 0 || row >= static_cast<int>(listIds_.size())) {
        tdm_.SM().warning(QStringLiteral("请先选择交班记录！"));
        return false;
    }
    auto conn = tdm_.openLocal();
    data = shift::shiftReportData(shift::readShift(conn, listIds_[static_cast<std::size_t>(row)]),
                                  tdm_.session.branchStoreName, true);
    return true;
}

void TF_Shift::B_ReprintClick()
{
    try {
        printing::ReportData data;
        // Does nothing when no row is chosen or no print hook is set.
        if (selectedReport(data) && hooks_.print)
            hooks_.print(data, tdm_.programFolder());
    } catch (const Error& e) {
        tdm_.SM().warning(q(e.what()));
    }
}

void TF_Shift::B_PreviewClick()
{
    try {
        printing::ReportData data;
        if (selectedReport(data))
            printing::previewReport(data, tdm_.programFolder(), this);
    } catch (const Error& e) {
        tdm_.SM().warning(q(e.what()));
    }
}

void TF_Shift::B_DesignClick()
{
    try {
        printing::ReportData data;
        // With no current row, selectedReport is skipped, so no warning appears. The designer then
        // opens without sample data.
        const bool haveRow = SDBG->currentRow() >= 0 && selectedReport(data);
        printing::designReport(tdm_.programFolder(), printing::ReportKind::Shift, haveRow ? &data : nullptr, tdm_.SM(),
                               this);
    } catch (const Error& e) {
        tdm_.SM().warning(q(e.what()));
    }
}

} // namespace vanta
