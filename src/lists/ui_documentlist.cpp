/*
 * Provides the common document list window: a filter header, a grid over the dataset ds_ whose
 * model marks red rows by the chosen RedRows mode, and a footer button row. A subclass constructs
 * it, adds its own buttons through addButton, then calls finish(), which appends print and exit,
 * sets the date range and runs the first query. B_QueryClick builds a DocumentFilter from the
 * fields, takes the SQL from the subclass's query() and opens ds_ from a local connection.
 * refreshButtons drives showTotals and the virtual dataChanged, which subclasses extend to enable
 * their own buttons. View and print use the current row and the subclass's table suffixes.
 */
#include "lists/ui_documentlist.h"

#include "shell/tdm.h"
#include "shell/ui_mdichild.h"
#include "base/error.h"
#include "documents/documentkind.h"
#include "grid/ui_datagrid.h"
#include "lists/tf_bill.h"
#include "grid/ui_calendar.h"
#include "grid/ui_gridbinding.h"
#include "grid/ui_gridhelpers.h"
#include "printing/reportprepare.h"
#include "printing/ui_report.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vanta {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string text(const QLineEdit* e) { return e->text().toStdString(); }

// Enter handling is not installed here; the constructor installs it, leaving E_Cus out.
QLineEdit* field(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// Shows dates as yyyy/MM/dd with Chinese weekday names; the filter converts them to yyyy-MM-dd.
QDateEdit* dateField(QWidget* parent, const char* name)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(name);
    e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    useChineseWeekdays(e);
    e->setFixedWidth(130);
    return e;
}

} // namespace

QPushButton* listButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Auto-default is off, so focus on a button does not make it the button that Enter presses.
    b->setAutoDefault(false);
    return b;
}

// Builds header, grid and footer but neither queries nor adds print and exit: finish() does that
// once the subclass has added its buttons.
DocumentListWindow::DocumentListWindow(TDM& tdm, const QString& caption, const QStringList& typeItems,
                                       const QString& resetCaption, lists::RedRows redRows, QWidget* parent)
    : QWidget(parent), tdm_(tdm)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    E_DateB = dateField(this, "E_DateB");
    E_DateE = dateField(this, "E_DateE");
    CB_Type = new QComboBox(this);
    CB_Type->setObjectName("CB_Type");
    CB_Type->addItems(typeItems);
    CB_Type->setMinimumWidth(130);
    E_Code = field(this, "E_Code");
    E_Brief = field(this, "E_Brief");
    E_Cus = field(this, "E_Cus");
    B_Cus = listButton(this, "B_Cus", QStringLiteral("..."));
    B_Cus->setFixedWidth(28);
    // The picker button takes no focus, so Tab goes from the customer field straight to the next
    // field.
    B_Cus->setFocusPolicy(Qt::NoFocus);
    E_Manage = field(this, "E_Manage");
    E_Store = field(this, "E_Store");
    E_Goods = field(this, "E_Goods");
    E_Account = field(this, "E_Account");
    B_Query = listButton(this, "B_Query", QStringLiteral("查询(&Q)"));
    B_Reset = listButton(this, "B_Reset", resetCaption);

    auto label = [this](const QString& t) { return new QLabel(t, this); };
    top->addWidget(label(QStringLiteral("日期")), 0, 0);
    auto* dates = new QHBoxLayout;
    dates->addWidget(E_DateB);
    dates->addWidget(label(QStringLiteral("至")));
    dates->addWidget(E_DateE);
    dates->addStretch(1);
    // The date range spans grid columns 1 to 3 of the first row, above the brief and customer
    // fields.
    top->addLayout(dates, 0, 1, 1, 3);
    top->addWidget(label(QStringLiteral("类型")), 0, 4);
    top->addWidget(CB_Type, 0, 5);
    top->addWidget(label(QStringLiteral("单号")), 0, 6);
    top->addWidget(E_Code, 0, 7);
    top->addWidget(B_Query, 0, 8);
    top->addWidget(label(QStringLiteral("摘要")), 1, 0);
    top->addWidget(E_Brief, 1, 1);
    top->addWidget(label(QStringLiteral("客户")), 1, 2);
    auto* cus = new QHBoxLayout;
    cus->setSpacing(0);
    cus->addWidget(E_Cus);
    cus->addWidget(B_Cus);
    top->addLayout(cus, 1, 3);
    top->addWidget(label(QStringLiteral("经手")), 1, 4);
    top->addWidget(E_Manage, 1, 5);
    top->addWidget(label(QStringLiteral("仓库")), 1, 6);
    top->addWidget(E_Store, 1, 7);
    top->addWidget(B_Reset, 1, 8);
    top->addWidget(label(QStringLiteral("商品")), 2, 0);
    top->addWidget(E_Goods, 2, 1);
    top->addWidget(label(QStringLiteral("账户")), 2, 2);
    top->addWidget(E_Account, 2, 3);
    // Only the edit columns stretch; label and button columns keep their natural width.
    for (int c : {1, 3, 5, 7})
        top->setColumnStretch(c, 1);
    layout->addLayout(top);

    SDBG = new DataGrid(this);
    SDBG->setObjectName("SDBG");
    model_ = new DatasetModel(ds_, this);
    // Column order matches the widths below; a 收款状态 column appended for local drafts has no width
    // and is covered by stretching the last section.
    std::vector<DatasetColumn> columns = {
        column("Num", QStringLiteral("行号")), column("单据日期", QStringLiteral("录单日期")),
        column("单据编号", QStringLiteral("单据编号")), column("单据类型", QStringLiteral("单据类型")),
        column("摘要", QStringLiteral("摘要")), column("客户名称", QStringLiteral("客户名称")),
        column("合计数量", QStringLiteral("数量")), column("合计金额", QStringLiteral("金额"), QStringLiteral("0.00")),
        column("业务员姓名", QStringLiteral("经手人")), column("制单人姓名", QStringLiteral("制单人"))};
    // The local drafts say which POS sales are held and which collected.
    if (redRows == lists::RedRows::UploadedDraft)
        columns.push_back(column("收款状态", QStringLiteral("收款状态")));
    model_->setColumns(std::move(columns));
    // The mode is captured by value, so the model marks rows by it after the constructor has
    // returned.
    model_->setMarkedRows([redRows](const db::RowView& r) { return lists::isRedRow(redRows, r); });
    setupListGrid(SDBG, model_);
    SDBG->verticalHeader()->hide();
    grid_ = new GridBinding(SDBG, model_, this);
    grid_->enableTitleSorting();
    // No record label on the binding: dataChanged shows the counter in L_Rec instead.
    grid_->setRecordLabel(nullptr);
    // The lambda calls the virtual dataChanged through this, so once construction is done a
    // subclass override runs on every grid change.
    grid_->setOnChange([this] { dataChanged(); });
    const int widths[] = {48, 140, 190, 90, 240, 150, 60, 90, 80, 80};
    for (int c = 0; c < 10; ++c)
        SDBG->setColumnWidth(c, widths[c]);
    SDBG->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(SDBG, 1);

    // Holds counter, totals, paging and view; subclass buttons follow through addButton, print and
    // exit through finish().
    buttons_ = new QHBoxLayout;
    L_Rec = new QLabel(this);
    L_Rec->setObjectName("L_Rec");
    L_Rec->setMinimumWidth(130);
    L_Sum = new QLabel(this);
    L_Sum->setObjectName("L_Sum");
    B_Up = listButton(this, "B_Up", QStringLiteral("<"));
    B_Down = listButton(this, "B_Down", QStringLiteral(">"));
    B_Up->setFixedWidth(32);
    B_Down->setFixedWidth(32);
    B_Look = listButton(this, "B_Look", QStringLiteral("查看(&V)"));
    B_Print = listButton(this, "B_Print", QStringLiteral("打印(&P)"));
    B_Exit = listButton(this, "B_Exit", QStringLiteral("退出(&X)"));
    buttons_->addWidget(L_Rec);
    buttons_->addWidget(L_Sum, 1);
    buttons_->addWidget(B_Up);
    buttons_->addWidget(B_Down);
    buttons_->addWidget(B_Look);
    layout->addLayout(buttons_);

    connect(B_Query, &QPushButton::clicked, this, [this] { B_QueryClick(); });
    connect(B_Reset, &QPushButton::clicked, this, [this] { B_ResetClick(); });
    connect(CB_Type, &QComboBox::currentIndexChanged, this, [this] { B_QueryClick(); });
    connect(B_Cus, &QPushButton::clicked, this, [this] { E_CusButtonClick(); });
    connect(B_Up, &QPushButton::clicked, this, [this] { GridPageUp(SDBG); });
    connect(B_Down, &QPushButton::clicked, this, [this] { GridPageDown(SDBG); });
    connect(B_Look, &QPushButton::clicked, this, [this] { B_LookClick(); });
    connect(B_Print, &QPushButton::clicked, this, [this] { B_PrintClick(); });
    connect(B_Exit, &QPushButton::clicked, this, [this] { closeMdiChild(this); });
    // Opening by double-click is allowed only when view is enabled, i.e. when the list has rows.
    connect(SDBG, &QTableView::doubleClicked, this, [this] {
        if (B_Look->isEnabled())
            B_LookClick();
    });
    // Enter-as-Tab is left off E_Cus, where Enter opens the customer picker, and off the grid,
    // where Enter views the document.
    for (QWidget* w : {static_cast<QWidget*>(E_DateB), static_cast<QWidget*>(E_DateE), static_cast<QWidget*>(CB_Type),
                       static_cast<QWidget*>(E_Code), static_cast<QWidget*>(E_Brief), static_cast<QWidget*>(E_Manage),
                       static_cast<QWidget*>(E_Store), static_cast<QWidget*>(E_Goods), static_cast<QWidget*>(E_Account)})
        installEnterAsTab(w);
    E_Cus->installEventFilter(this);
    SDBG->installEventFilter(this);
}

DocumentListWindow::~DocumentListWindow()
{
    // The grid's model listens to the dataset member: it must go before the member does (the
    // widget's children are deleted only after the members).
    delete grid_;
    // The view drops the model before it is deleted, so it never refers to a freed model.
    SDBG->setModel(nullptr);
    delete model_;
}

void DocumentListWindow::addButton(QPushButton* button)
{
    buttons_->addWidget(button);
}

void DocumentListWindow::finish()
{
    buttons_->addWidget(B_Print);
    buttons_->addWidget(B_Exit);
    // The range runs from the first day of the current month to today.
    const QDate today = QDate::currentDate();
    E_DateB->setDate(QDate(today.year(), today.month(), 1));
    E_DateE->setDate(today);
    // Reset blocks the type combo's signal, so the explicit query here is the only read.
    B_ResetClick();
    B_QueryClick();
}

lists::DocumentFilter DocumentListWindow::filter() const
{
    lists::DocumentFilter f;
    // Dates go to the query as yyyy-MM-dd whatever the display format.
    f.dateFrom = E_DateB->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    f.dateTo = E_DateE->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    // Index 0 is the all-types item, so typeName stays empty and no type is filtered.
    if (CB_Type->currentIndex() > 0)
        f.typeName = CB_Type->currentText().toStdString();
    f.code = text(E_Code);
    f.brief = text(E_Brief);
    f.customer = text(E_Cus);
    f.manager = text(E_Manage);
    f.store = text(E_Store);
    f.goods = text(E_Goods);
    f.account = text(E_Account);
    return f;
}

void DocumentListWindow::B_QueryClick()
{
    try {
        // Both building the query and opening the connection can throw; either error is shown and
        // the buttons still follow the dataset's state.
        const lists::BoundQuery q = query(filter());
        db::Connection conn = tdm_.openLocal();
        lists::OpenDetached(ds_, conn, q.sql, q.params);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
    // Runs even after a failed query, so buttons, totals and counter match what ds_ holds.
    refreshButtons();
    grid_->syncFromDataset();
}

void DocumentListWindow::B_ResetClick()
{
    {
        const QSignalBlocker block(CB_Type); // the list is not queried again
        CB_Type->setCurrentIndex(0);
    }
    for (QLineEdit* e : {E_Code, E_Brief, E_Cus, E_Manage, E_Store, E_Goods, E_Account})
        e->clear();
}

void DocumentListWindow::followDrafts(TDM& tdm, const DraftsChange&)
{
    // Ignores changes from another TDM and lists whose dataset is closed.
    if (&tdm != &tdm_ || !ds_.active())
        return;
    try {
        db::Connection conn = tdm_.openLocal();
        lists::RequeryKeepRow(ds_, conn);
    } catch (const Error&) {
        return; // the list keeps the rows it has; 刷新 reports the cause
    }
    refreshButtons();
    grid_->syncFromDataset();
}

void DocumentListWindow::refreshButtons()
{
    // View and print need a current row, so both follow whether rows exist.
    const bool rows = ds_.active() && !ds_.isEmpty();
    B_Look->setEnabled(rows);
    B_Print->setEnabled(rows);
    // Columns are fitted after each read, so long new values are visible.
    fitColumnsToContents(SDBG);
    showTotals();
    // Called last, so a subclass's dataChanged can enable its buttons again after its
    // refreshButtons disabled them, e.g. the edit button of the local list.
    dataChanged();
}

void DocumentListWindow::dataChanged()
{
    showRecordCounter(L_Rec, ds_);
    enablePageButtons(B_Up, B_Down, ds_);
}

void DocumentListWindow::showTotals()
{
    // Returns count against what their kinds brought: a sale and its return add up to nothing.
    L_Sum->setText(qs(lists::SumText(ds_, "合计数量", "合计金额", [](const db::RowView& row) {
        return documents::totalsSign(row.asString("单据类型"));
    })));
}

void DocumentListWindow::B_LookClick()
{
    if (!ds_.active() || ds_.isEmpty())
        return;
    // The suffixes name the tables the viewer reads, e.g. 单据 and 款单 for the history, 草稿 for both
    // families in the local list.
    const auto [goods, money] = suffixes();
    ShowBill(tdm_, ds_.current(), goods, money, this);
}

void DocumentListWindow::B_PrintClick()
{
    if (!ds_.active() || ds_.isEmpty())
        return;
    const auto row = ds_.current();
    // BillType CW selects the money report with the money suffix; every other family prints as
    // goods.
    const bool money = row.asString("BillType") == "CW";
    const auto [goodsSuffix, moneySuffix] = suffixes();
    printing::ReportData data;
    try {
        db::Connection conn = tdm_.openLocal();
        const std::string& store = tdm_.session.branchStoreName;
        data = money ? printing::PrepareMoneyReport(conn, store, row.asString("单据类型"), moneySuffix, row.asString("单据编号"))
                     : printing::PrepareGoodsReport(conn, store, row.asString("单据类型"), goodsSuffix, row.asString("单据编号"));
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
        return;
    }
    // Separate try: a failed preparation returns before any preview, and preview errors are
    // reported on their own.
    try {
        printing::previewReport(data, tdm_.programFolder(), this);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
}

void DocumentListWindow::E_CusButtonClick()
{
    // Without a picker set, the button, Enter and double-click in the customer field do nothing.
    if (!pickCustomer_)
        return;
    // The picked name replaces the field's text; an empty name clears it.
    const std::string name = pickCustomer_();
    E_Cus->setText(qs(name));
}

bool DocumentListWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Watches E_Cus and the grid: Enter or double-click in E_Cus opens the picker, Enter in the
    // grid views.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == E_Cus) {
                E_CusButtonClick();
                return true;
            }
            if (watched == SDBG) {
                if (B_Look->isEnabled())
                    B_LookClick();
                // Enter on the grid is consumed even when view is disabled, so it never reaches
                // the grid itself.
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == E_Cus) {
        E_CusButtonClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DocumentListWindow::closeEvent(QCloseEvent* event)
{
    // Only the dataset is closed here; the model and binding stay until the destructor.
    ds_.close();
    event->accept();
}

} // namespace vanta
