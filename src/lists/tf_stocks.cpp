/*
 * Shows stock per warehouse in a grid over the dataset Q_KC, with filter fields above and counters
 * and paging below. The constructor opens the stock query on a local connection, resets the
 * filters, applies them, and hides cost columns for users without permission. B_QueryClick filters
 * the rows already read through applyStockFilter. B_RequeryClick reads the local database again
 * and opens the query when it is not yet open. The destructor removes the binding and model before
 * Q_KC goes, because the model listens to it.
 */
#include "lists/tf_stocks.h"

#include "shell/tdm.h"
#include "shell/ui_mdichild.h"
#include "base/error.h"
#include "grid/gridops.h"
#include "grid/ui_datagrid.h"
#include "lists/ui_documentlist.h"
#include "grid/ui_gridbinding.h"
#include "grid/ui_gridhelpers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vanta {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
} // namespace

TF_Stocks::TF_Stocks(TDM& tdm, QWidget* parent) : QWidget(parent), tdm_(tdm)
{
    setObjectName("TF_Stocks");
    setWindowTitle(QStringLiteral("库存查询"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    // Every filter edit gets Enter-as-Tab, so Enter moves to the next field instead of querying.
    auto field = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        installEnterAsTab(e);
        return e;
    };
    E_Filiale = field("E_Filiale");
    E_Store = field("E_Store");
    E_Type = field("E_Type");
    E_Goods = field("E_Goods");
    E_Mnemonic = field("E_Mnemonic");
    E_BarCode = field("E_BarCode");
    CB_Type = new QComboBox(this);
    CB_Type->setObjectName("CB_Type");
    // Items are added in kStockChoices order; B_QueryClick casts the index straight to
    // StockChoice, so that order must match the enum.
    for (const char* item : lists::kStockChoices)
        CB_Type->addItem(QString::fromUtf8(item));
    installEnterAsTab(CB_Type);
    B_Query = listButton(this, "B_Query", QStringLiteral("查询(&Q)"));
    B_Reset = listButton(this, "B_Reset", QStringLiteral("重设(&S)"));
    const std::pair<const char*, QLineEdit*> fields[] = {{"分店名称", E_Filiale}, {"仓库名称", E_Store},
                                                         {"商品分类", E_Type},    {"商品名称", E_Goods},
                                                         {"助记码", E_Mnemonic},  {"条形码", E_BarCode}};
    // Lays out three label-and-edit pairs per row: e.g. i = 4 (助记码) goes to row 4/3 = 1, label
    // column (4%3)*2 = 2 and edit column 3; only edit columns 1, 3 and 5 stretch.
    for (int i = 0; i < 6; ++i) {
        top->addWidget(new QLabel(QString::fromUtf8(fields[i].first), this), i / 3, (i % 3) * 2);
        top->addWidget(fields[i].second, i / 3, (i % 3) * 2 + 1);
        top->setColumnStretch((i % 3) * 2 + 1, 1);
    }
    // The choice combo takes column 6 of the first row, next to the query button in column 7.
    top->addWidget(CB_Type, 0, 6);
    top->addWidget(B_Query, 0, 7);
    top->addWidget(B_Reset, 1, 7);
    layout->addLayout(top);

    SDBG = new DataGrid(this);
    SDBG->setObjectName("SDBG");
    model_ = new DatasetModel(Q_KC, this);
    model_->setColumns({column("Num", QStringLiteral("行号")), column("系统编号", QStringLiteral("系统编号")),
                        column("分类名称", QStringLiteral("分类名称")), column("仓库名称", QStringLiteral("仓库名称")),
                        column("摆放位置", QStringLiteral("库位")), column("商品名称", QStringLiteral("商品名称")),
                        column("库存数量", QStringLiteral("库存数量")), column("锁定数量", QStringLiteral("锁定数量")),
                        column("可销数量", QStringLiteral("可销数量")),
                        column("库存金额", QStringLiteral("库存金额"), QStringLiteral("0.00")),
                        column("零售价", QStringLiteral("零售价"), QStringLiteral("0.00")),
                        column("成本价", QStringLiteral("成本价"), QStringLiteral("0.00")),
                        column("单位", QStringLiteral("单位")), column("品牌", QStringLiteral("品牌")),
                        column("配置", QStringLiteral("配置")), column("包换期", QStringLiteral("包换期")),
                        column("保修期", QStringLiteral("保修期"))});
    setupListGrid(SDBG, model_);
    SDBG->verticalHeader()->hide();
    grid_ = new GridBinding(SDBG, model_, this);
    grid_->enableTitleSorting();
    // One width per column in setColumns order; adding a column needs a width here and a larger
    // loop bound.
    const int widths[] = {48, 72, 80, 80, 52, 170, 64, 64, 64, 80, 64, 64, 40, 64, 110, 56, 56};
    for (int c = 0; c < 17; ++c)
        SDBG->setColumnWidth(c, widths[c]);
    installEnterAsTab(SDBG);
    layout->addWidget(SDBG, 1);

    auto* bottom = new QHBoxLayout;
    L_Rec = new QLabel(this);
    L_Rec->setObjectName("L_Rec");
    L_Rec->setMinimumWidth(150);
    L_Sum = new QLabel(this);
    L_Sum->setObjectName("L_Sum");
    B_Up = listButton(this, "B_Up", QStringLiteral("<"));
    B_Down = listButton(this, "B_Down", QStringLiteral(">"));
    B_Up->setFixedWidth(32);
    B_Down->setFixedWidth(32);
    B_Requery = listButton(this, "B_Requery", QStringLiteral("刷新(&R)"));
    B_Exit = listButton(this, "B_Exit", QStringLiteral("退出(&X)"));
    bottom->addWidget(L_Rec);
    bottom->addWidget(L_Sum, 1);
    for (QWidget* w : {B_Up, B_Down, B_Requery, B_Exit})
        bottom->addWidget(w);
    layout->addLayout(bottom);
    // Scrolling or sorting updates only the counter and page buttons; the totals are refreshed by
    // query and refresh.
    grid_->setOnChange([this] {
        showRecordCounter(L_Rec, Q_KC);
        enablePageButtons(B_Up, B_Down, Q_KC);
    });

    connect(B_Query, &QPushButton::clicked, this, [this] { B_QueryClick(); });
    connect(B_Reset, &QPushButton::clicked, this, [this] { B_ResetClick(); });
    // Choosing another stock kind filters at once; B_ResetClick blocks this signal so resetting
    // does not filter.
    connect(CB_Type, &QComboBox::currentIndexChanged, this, [this] { B_QueryClick(); });
    connect(B_Up, &QPushButton::clicked, this, [this] { GridPageUp(SDBG); });
    connect(B_Down, &QPushButton::clicked, this, [this] { GridPageDown(SDBG); });
    connect(B_Requery, &QPushButton::clicked, this, [this] { B_RequeryClick(); });
    connect(B_Exit, &QPushButton::clicked, this, [this] { closeMdiChild(this); });

    // Creation: the list, the reset filters applied, the cost columns by permission.
    try {
        // If opening fails, Q_KC stays inactive: B_QueryClick then does nothing and 刷新 opens the
        // query later.
        db::Connection conn = tdm_.openLocal();
        lists::openStockQuery(Q_KC, conn);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
    // Reset sets the in-stock choice without a signal, and the query that follows applies it.
    B_ResetClick();
    B_QueryClick();
    // Cost columns are found by field name, so their place in the column list can change.
    if (!lists::costVisible(tdm_.Q_QX)) {
        SDBG->setColumnHidden(model_->columnOfField("库存金额"), true);
        SDBG->setColumnHidden(model_->columnOfField("成本价"), true);
    }
}

TF_Stocks::~TF_Stocks()
{
    // The grid's model listens to the dataset member: it must go before the member does (the
    // widget's children are deleted only after the members).
    delete grid_;
    // The view drops the model before it is deleted, so it never refers to a freed model.
    SDBG->setModel(nullptr);
    delete model_;
}

void TF_Stocks::B_ResetClick()
{
    for (QLineEdit* e : {E_Filiale, E_Store, E_Type, E_Goods, E_Mnemonic, E_BarCode})
        e->clear();
    const QSignalBlocker block(CB_Type); // applied at the next query
    CB_Type->setCurrentIndex(static_cast<int>(lists::StockChoice::InStock));
}

void TF_Stocks::B_QueryClick()
{
    if (!Q_KC.active())
        return;
    lists::StockFilter f;
    f.store = E_Filiale->text().toStdString();
    f.warehouse = E_Store->text().toStdString();
    f.category = E_Type->text().toStdString();
    f.goods = E_Goods->text().toStdString();
    f.mnemonic = E_Mnemonic->text().toStdString();
    f.barcode = E_BarCode->text().toStdString();
    // currentIndex is -1 when nothing is selected; std::max turns that into the first choice.
    f.choice = static_cast<lists::StockChoice>(std::max(0, CB_Type->currentIndex()));
    lists::applyStockFilter(Q_KC, f);
    grid_->syncFromDataset();
    showTotals();
}

void TF_Stocks::B_RequeryClick()
{
    try {
        db::Connection conn = tdm_.openLocal();
        // An open query is read again keeping the current row; a closed one, e.g. after a failed
        // open in the constructor, is opened fresh.
        if (Q_KC.active())
            lists::RequeryKeepRow(Q_KC, conn);
        else
            lists::openStockQuery(Q_KC, conn);
    } catch (const Error& e) {
        tdm_.SM().error(qs(e.what()));
    }
    // Runs even after an error, so the grid shows whatever the dataset holds.
    grid_->syncFromDataset();
    fitColumnsToContents(SDBG); // after reading, not per filter keystroke
    showTotals();
}

void TF_Stocks::showTotals()
{
    // Sums the quantity and amount columns over the rows Q_KC holds after filtering.
    L_Sum->setText(qs(lists::SumText(Q_KC, "库存数量", "库存金额")));
    showRecordCounter(L_Rec, Q_KC);
    enablePageButtons(B_Up, B_Down, Q_KC);
}

void TF_Stocks::closeEvent(QCloseEvent* event)
{
    // The dataset is closed with the window; the grid binding is removed only in the destructor.
    Q_KC.close();
    event->accept();
}

} // namespace vanta
