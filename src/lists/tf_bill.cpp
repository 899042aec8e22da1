/*
 * A viewer window for one stored document. ShowBill reads the header from a list row, then either
 * reuses an open viewer for the same number or creates a new one and calls load. load fills the
 * header fields, shows or hides the goods-only widgets and fills the lines grid from the local
 * database. While registered_ is set, the viewer's number is held in the tdm registry; closeEvent
 * or the destructor removes it once. Printing prepares report data from the same family, suffix
 * and number, then previews it.
 */
#include "lists/tf_bill.h"

#include "shell/tdm.h"
#include "shell/ui_mdichild.h"
#include "base/error.h"
#include "base/number.h"
#include "lists/ui_documentlist.h"
#include "grid/ui_gridhelpers.h"
#include "printing/reportprepare.h"
#include "printing/ui_report.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vanta {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The viewer's lines: typed text never jumps to another row (as in every grid, DataGrid).
class ViewerGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    void keyboardSearch(const QString&) override {}
};

QLineEdit* readOnly(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

QLabel* named(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Dates are shown as yyyy/mm/dd, with the time when the document has one.
QString shownDate(std::string date)
{
    // Only an ISO-shaped date with dashes at positions 4 and 7 is rewritten, so "yyyy-mm-dd hh:mm"
    // becomes "yyyy/mm/dd hh:mm"; any other text is shown unchanged.
    if (date.size() >= 10 && date[4] == '-' && date[7] == '-') {
        date[4] = '/';
        date[7] = '/';
    }
    return qs(date);
}

} // namespace

TF_Bill::TF_Bill(TDM& tdm, QWidget* parent) : QWidget(parent), tdm_(tdm)
{
    setObjectName("TF_Bill");
    auto* layout = new QVBoxLayout(this);
    SL_Bill = named(this, "SL_Bill");
    QFont title = SL_Bill->font();
    title.setPointSize(title.pointSize() + 6);
    title.setBold(true);
    SL_Bill->setFont(title);
    SL_Bill->setAlignment(Qt::AlignCenter);
    S_Audit = named(this, "S_Audit", QStringLiteral("已审核"));
    S_Audit->setAlignment(Qt::AlignCenter);
    // The audit stamp is fixed at 96 by 40 pixels with a radius of 20, so the red border draws a
    // rounded pill; it stays hidden until load sees a posted document.
    S_Audit->setFixedSize(96, 40);
    S_Audit->setStyleSheet(QStringLiteral("QLabel{color:red;font-weight:bold;font-size:16px;border:3px solid red;"
                                          "border-radius:20px;}"));
    S_Audit->hide();
    auto* head = new QHBoxLayout;
    head->addStretch(1);
    head->addWidget(SL_Bill, 2);
    head->addStretch(1);
    head->addWidget(S_Audit);
    layout->addLayout(head);

    E_Date = readOnly(this, "E_Date");
    E_Code = readOnly(this, "E_Code");
    L_Cus = named(this, "L_Cus");
    E_Cus = readOnly(this, "E_Cus");
    E_Manage = readOnly(this, "E_Manage");
    E_Brief = readOnly(this, "E_Brief");
    L_Type = named(this, "L_Type");
    L_Store = named(this, "L_Store");
    E_Store = readOnly(this, "E_Store");
    L_Account = named(this, "L_Account");
    E_Account = readOnly(this, "E_Account");
    // Three rows of caption and field pairs: columns 1, 3 and 5 hold the fields and share the
    // spare width, and the invoice type label spans columns 4 and 5 of the first row.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("日期"), this), 0, 0);
    grid->addWidget(E_Date, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("编号"), this), 0, 2);
    grid->addWidget(E_Code, 0, 3);
    grid->addWidget(L_Type, 0, 4, 1, 2);
    grid->addWidget(L_Cus, 1, 0);
    grid->addWidget(E_Cus, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("业务员"), this), 1, 2);
    grid->addWidget(E_Manage, 1, 3);
    grid->addWidget(L_Store, 1, 4);
    grid->addWidget(E_Store, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("摘要"), this), 2, 0);
    grid->addWidget(E_Brief, 2, 1, 1, 3);
    grid->addWidget(L_Account, 2, 4);
    grid->addWidget(E_Account, 2, 5);
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);
    layout->addLayout(grid);

    SSG = new ViewerGrid(this);
    SSG->setObjectName("SSG");
    SSG->setSelectionBehavior(QAbstractItemView::SelectRows);
    SSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SSG->verticalHeader()->hide();
    // Row 0 holds the headings; on screen they are the grid's title row, whose column edges and
    // titles staff drag to resize and move the columns (row 0 itself stays hidden).
    SSG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SSG->horizontalHeader()->setSectionsMovable(true);
    SSG->horizontalHeader()->setHighlightSections(false);
    SSG->verticalHeader()->setDefaultSectionSize(20);
    layout->addWidget(SSG, 1);

    auto* bottom = new QHBoxLayout;
    L_User = named(this, "L_User");
    L_SumNumber = named(this, "L_SumNumber");
    L_SumMoney = named(this, "L_SumMoney");
    L_Money = named(this, "L_Money");
    LMoney = named(this, "LMoney");
    B_Print = listButton(this, "B_Print", QStringLiteral("打印(&P)"));
    B_Exit = listButton(this, "B_Exit", QStringLiteral("退出(&X)"));
    bottom->addWidget(L_User);
    bottom->addSpacing(16);
    bottom->addWidget(L_SumNumber);
    bottom->addSpacing(16);
    bottom->addWidget(L_SumMoney);
    bottom->addSpacing(16);
    auto* money = new QHBoxLayout;
    money->setSpacing(0);
    money->addWidget(L_Money);
    money->addWidget(LMoney);
    bottom->addLayout(money);
    bottom->addStretch(1);
    bottom->addWidget(B_Print);
    bottom->addWidget(B_Exit);
    layout->addLayout(bottom);

    connect(B_Print, &QPushButton::clicked, this, [this] { B_PrintClick(); });
    connect(B_Exit, &QPushButton::clicked, this, [this] { closeMdiChild(this); });
    for (QWidget* w : {static_cast<QWidget*>(E_Date), static_cast<QWidget*>(E_Code), static_cast<QWidget*>(E_Cus),
                       static_cast<QWidget*>(E_Manage), static_cast<QWidget*>(E_Brief), static_cast<QWidget*>(E_Store),
                       static_cast<QWidget*>(E_Account)})
        installEnterAsTab(w);
}

TF_Bill::~TF_Bill()
{
    // A viewer destroyed without a close event still takes its number out of the registry.
    if (registered_)
        tdm_.registry().remove(header_.number);
}

void TF_Bill::load(const lists::BillHeader& h, const std::string& suffix)
{
    // The suffix is checked first, so an unknown suffix throws before anything is registered or
    // shown.
    lists::checkSuffix(suffix);
    header_ = h;
    suffix_ = suffix;
    // The number is registered only on the first load of a viewer.
    if (!registered_) {
        tdm_.registry().add(h.number);
        registered_ = true;
    }
    setWindowTitle(qs(h.number));
    SL_Bill->setText(qs(h.typeName));
    E_Date->setText(shownDate(h.date));
    E_Code->setText(qs(h.number));
    E_Cus->setText(qs(h.customer));
    E_Manage->setText(qs(h.manager));
    E_Brief->setText(qs(h.brief));
    L_User->setText(QStringLiteral("制单人: ") + qs(h.maker));
    L_SumMoney->setText(QStringLiteral("合计金额: ") + qs(number::fixed(h.amount, 2)));
    S_Audit->setVisible(h.posted);
    // Any family other than CW counts as goods.
    const bool goods = h.family != "CW";
    for (QWidget* w : {static_cast<QWidget*>(L_Type), static_cast<QWidget*>(L_Store), static_cast<QWidget*>(E_Store),
                       static_cast<QWidget*>(L_SumNumber), static_cast<QWidget*>(L_Account),
                       static_cast<QWidget*>(E_Account), static_cast<QWidget*>(L_Money), static_cast<QWidget*>(LMoney)})
        w->setVisible(goods);
    if (goods) {
        L_Type->setText(QStringLiteral("发票类型: ") + qs(h.invoiceType));
        E_Store->setText(qs(h.keeper));
        L_SumNumber->setText(QStringLiteral("合计数量: ") + qs(number::general(h.quantity)));
        E_Account->setText(qs(h.account));
        LMoney->setText(qs(lists::receivedText(h)));
    }
    // The lines are filled before the captions are set; the captions then decide which of the
    // goods widgets stay visible.
    fillLines();
    const lists::BillCaptions c = lists::billCaptions(h.number);
    L_Cus->setText(qs(c.customer));
    // Goods documents always take their kind's captions. For a money document these widgets were
    // already hidden above, so only their text changes.
    if (goods || !c.keeper.empty()) {
        L_Store->setText(qs(c.keeper));
        L_Account->setText(qs(c.account));
        L_Money->setText(qs(c.money));
    }
    // An empty keeper caption (SK, FK) hides the keeper, account and money widgets even when the
    // family is goods.
    if (c.keeper.empty()) {
        for (QWidget* w : {static_cast<QWidget*>(L_Store), static_cast<QWidget*>(E_Store),
                           static_cast<QWidget*>(L_Account), static_cast<QWidget*>(E_Account),
                           static_cast<QWidget*>(L_Money), static_cast<QWidget*>(LMoney)})
            w->hide();
    }
}

void TF_Bill::fillLines()
{
    // The widths decide the column count: one column more than the selected fields, with column 0
    // for the row numbers.
    const lists::BillLines spec = lists::billLines(header_.family, suffix_);
    const int columns = static_cast<int>(spec.widths.size());
    SSG->clear();
    SSG->setColumnCount(columns);
    // Row 0 is created before the query runs, so a failed open still shows the 行号 title.
    SSG->setRowCount(1);
    for (int c = 0; c < columns; ++c)
        SSG->setColumnWidth(c, spec.widths[static_cast<std::size_t>(c)]);
    auto cell = [this](int r, int c, const QString& text, bool heading) {
        auto* item = new QTableWidgetItem(text);
        if (heading) {
            item->setBackground(palette().button());
            item->setTextAlignment(Qt::AlignCenter);
        }
        SSG->setItem(r, c, item);
    };
    cell(0, 0, QStringLiteral("行号"), true);
    // The headings of row 0 shown as the title row.
    auto showHeadings = [this, columns] {
        // A column with no item in row 0 gets an empty title.
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem* h = SSG->item(0, c);
            SSG->setHorizontalHeaderItem(c, new QTableWidgetItem(h ? h->text() : QString()));
        }
        SSG->setRowHidden(0, true);
    };
    db::Dataset lines;
    try {
        db::Connection conn = tdm_.openLocal();
        lines.open(conn, spec.sql, {header_.number});
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        showHeadings();
        return; // the header stays, without lines
    }
    // Headings come from the query's field names, with column c showing field c-1. The fieldCount
    // bound leaves any extra width columns without a heading when the statement returns fewer
    // fields.
    for (int c = 1; c < columns && c - 1 < lines.fieldCount(); ++c)
        cell(0, c, qs(lines.fieldDef(c - 1).name), true);
    showHeadings();
    // Record r of the dataset, counted from 1, goes to grid row r, just below the hidden heading
    // row.
    SSG->setRowCount(lines.recordCount() + 1);
    for (int r = 1; r <= lines.recordCount(); ++r) {
        const auto row = lines.row(r);
        cell(r, 0, QString::number(r), false);
        for (int c = 1; c < columns && c - 1 < lines.fieldCount(); ++c) {
            const auto& def = lines.fieldDef(c - 1);
            const db::Value& v = row.value(c - 1);
            // Integers and doubles count as numeric and are right-aligned. They are shown in
            // general number format unless the field is typed Text, in which case the field's own
            // text form is used, so an integer barcode in a Text field keeps its digits.
            const bool numeric = std::holds_alternative<double>(v) || std::holds_alternative<std::int64_t>(v);
            const QString text = db::isNull(v) ? QString()
                                 : numeric && def.type != db::FieldType::Text ? qs(number::general(db::valueAsDouble(v)))
                                                                             : qs(db::valueAsString(v, def.type));
            cell(r, c, text, false);
            if (numeric)
                SSG->item(r, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    fitColumnsToContents(SSG); // 19-digit accounts, 13-digit barcodes
}

void TF_Bill::B_PrintClick()
{
    printing::ReportData data;
    try {
        db::Connection conn = tdm_.openLocal();
        // The title and number are read from the widgets that load filled from header_.
        const std::string title = SL_Bill->text().toStdString();
        const std::string number = E_Code->text().toStdString();
        // CW documents print as money reports and every other family as goods reports, using the
        // suffix the viewer was loaded with.
        data = header_.family == "CW"
                   ? printing::PrepareMoneyReport(conn, tdm_.session.branchStoreName, title, suffix_, number)
                   : printing::PrepareGoodsReport(conn, tdm_.session.branchStoreName, title, suffix_, number);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return;
    }
    // Preparation and preview report their errors separately; a failed preparation returns before
    // any preview.
    try {
        printing::previewReport(data, tdm_.programFolder(), this);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
}

void TF_Bill::closeEvent(QCloseEvent* event)
{
    // Removing the number here frees it as soon as the window closes, and clearing registered_
    // stops the destructor from removing it a second time.
    if (registered_) {
        tdm_.registry().remove(header_.number);
        registered_ = false;
    }
    event->accept();
}

TF_Bill* ShowBill(TDM& tdm, const db::RowView& row, const std::string& goodsSuffix, const std::string& moneySuffix,
                  QWidget* from)
{
    const lists::BillHeader header = lists::billHeaderOf(row);
    QMdiArea* area = nullptr;
    // The MDI area is searched for up the parent chain of the calling widget; if none is found,
    // the viewer becomes a top-level window.
    for (QWidget* w = from; w && !area; w = w->parentWidget())
        area = qobject_cast<QMdiArea*>(w);
    // A registered number means a viewer is already open. The MDI subwindow with that title is
    // activated, or failing that a top-level viewer with it is raised; if neither is found, a new
    // viewer is made.
    if (tdm.registry().contains(header.number)) {
        if (area) {
            for (QMdiSubWindow* sub : area->subWindowList()) {
                auto* bill = qobject_cast<TF_Bill*>(sub->widget());
                // Viewers are matched by window title, which load sets to the document number.
                if (bill && bill->windowTitle() == qs(header.number)) {
                    area->setActiveSubWindow(sub);
                    return bill;
                }
            }
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* bill = qobject_cast<TF_Bill*>(w);
            if (bill && bill->windowTitle() == qs(header.number)) {
                bill->raise();
                bill->activateWindow();
                return bill;
            }
        }
    }
    // The viewer is created without a parent, and WA_DeleteOnClose frees it when it is closed.
    auto* bill = new TF_Bill(tdm);
    bill->setAttribute(Qt::WA_DeleteOnClose);
    try {
        // The family picks the suffix: CW takes the money suffix, every other family the goods
        // suffix.
        bill->load(header, header.family == "CW" ? moneySuffix : goodsSuffix);
    } catch (const Error& e) {
        // A failed load deletes the viewer before it is ever shown; the destructor removes its
        // number only if load had registered it.
        delete bill;
        tdm.SM().error(qs(e.what()));
        return nullptr;
    }
    if (area) {
        QMdiSubWindow* sub = area->addSubWindow(bill);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        bill->show();
        area->setActiveSubWindow(sub);
        // Every subwindow of the area is maximized, not only the new one.
        for (QMdiSubWindow* s : area->subWindowList())
            s->showMaximized();
    } else {
        // Outside an MDI area the viewer opens as its own 900 by 560 window.
        bill->resize(900, 560);
        bill->show();
    }
    return bill;
}

} // namespace vanta
