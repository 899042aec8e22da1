// TF_POS's layout: the top bar, the folding header panel, the grid and the footer; the name
// column follows the grid's width.
#include "documents/pos/tf_pos.h"

#include "shell/tdm.h"
#include "base/number.h"
#include "documents/saving/businessdocument.h"
#include "documents/ui_typeahead.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/linedatasets.h"
#include "grid/ui_datagrid.h"
#include "grid/ui_datasetmodel.h"
#include "grid/ui_gridbinding.h"
#include "grid/ui_gridhelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vanta {

using editor::named;

namespace {

constexpr int kClassicBarcodeWidth = 120;

QFont pixelFont(int px, bool bold = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QLineEdit* moneyEdit(const char* name, QWidget* parent)
{
    auto* e = named(new QLineEdit(QStringLiteral("0"), parent), name);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

constexpr int kQuantityColumn = 5;
constexpr int kPriceColumn = 6;

// The quantity and price cells take numbers only: a POS quantity above 0 and below its limit, a
// price from 0 up to below its limit. Anything else is refused with a message and the cell keeps
// its value.
class PosNumberDelegate : public QStyledItemDelegate {
public:
    PosNumberDelegate(std::function<void(const QString&)> refuse, QObject* parent)
        : QStyledItemDelegate(parent), refuse_(std::move(refuse))
    {
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line)
            return QStyledItemDelegate::setModelData(editor, model, index);
        const QString text = line->text().trimmed();
        double v = 0;
        const bool quantity = index.column() == kQuantityColumn;
        const QString caption = quantity ? QStringLiteral("数量") : QStringLiteral("单价");
        if (!number::parse(text.toStdString(), v)) {
            refuse_(caption + QStringLiteral("必须输入数字：“") + text + QStringLiteral("”不是数字。"));
            return;
        }
        if (quantity && !(v > 0 && v < documents::kPosQuantityLimit)) {
            refuse_(QString::fromUtf8(documents::kPosQuantityRange));
            return;
        }
        if (!quantity && !(v >= 0 && v < documents::kPosPriceLimit)) {
            refuse_(QString::fromUtf8(documents::kPosPriceRange));
            return;
        }
        model->setData(index, QString::fromStdString(number::general(v)), Qt::EditRole);
    }

private:
    std::function<void(const QString&)> refuse_;
};

} // namespace

void TF_POS::buildLayout()
{
    setFont(pixelFont(16));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    // Top bar: card and code entry, the commands.
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("会员卡F3"), this));
    E_Card = named(new QLineEdit(this), "E_Card");
    E_Card->setMaximumWidth(150);
    top->addWidget(E_Card);
    top->addWidget(new QLabel(QStringLiteral("条码/序列F2"), this));
    E_Serial = named(new QLineEdit(this), "E_Serial");
    E_Serial->setMinimumWidth(200);
    top->addWidget(E_Serial, 1);
    auto button = [this, top](const char* name, const QString& caption) {
        auto* b = named(new QPushButton(caption, this), name);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        top->addWidget(b);
        return b;
    };
    B_Create = button("B_Create", QStringLiteral("新建F7"));
    B_Save = button("B_Save", QStringLiteral("挂单F8"));
    B_Audit = button("B_Audit", QStringLiteral("收款F9"));
    B_Del = button("B_Del", QStringLiteral("删除F4"));
    B_Prior = button("B_Prior", QStringLiteral("上一单&U"));
    B_Next = button("B_Next", QStringLiteral("下一单&N"));
    B_Del->setEnabled(false);
    B_Next->setEnabled(false);
    B_Return = button("B_Return", QStringLiteral("退货Ctrl+T"));
    MB_Print = named(new QToolButton(this), "MB_Print");
    MB_Print->setText(QStringLiteral("小票(&P)"));
    MB_Print->setPopupMode(QToolButton::MenuButtonPopup);
    MB_Print->setFocusPolicy(Qt::NoFocus);
    PM = named(new QMenu(MB_Print), "PM");
    N_Print = named(PM->addAction(QStringLiteral("打印小票")), "N_Print");
    N_Preview = named(PM->addAction(QStringLiteral("预览小票")), "N_Preview");
    N_Design = named(PM->addAction(QStringLiteral("设计小票")), "N_Design");
    MB_Print->setMenu(PM);
    top->addWidget(MB_Print);
    B_Exit = button("B_Exit", QStringLiteral("退出&X"));
    root->addLayout(top);

    // Header panel (collapsible) beside the grid, with a splitter between.
    SP = named(new QSplitter(Qt::Horizontal, this), "SP");
    EP = named(new QWidget(SP), "EP");
    auto* epLayout = new QVBoxLayout(EP);
    epLayout->setContentsMargins(0, 0, 0, 0);
    B_Fold = named(new QToolButton(EP), "B_Fold");
    B_Fold->setText(QStringLiteral(" POS销售单"));
    B_Fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Fold->setArrowType(Qt::LeftArrow);
    B_Fold->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    B_Fold->setFocusPolicy(Qt::NoFocus);
    epLayout->addWidget(B_Fold);
    EP_Body = named(new QWidget(EP), "EP_Body");
    epLayout->addWidget(EP_Body, 1);
    buildHeader(EP_Body);

    auto* right = new QWidget(SP);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    SDBG = named(new DataGrid(right), "SDBG");
    SDBG->setTabKeyNavigation(true);
    model_ = new DatasetModel(lines(), this);
    model_->setColumns({{DatasetModel::kRowNumberField, QStringLiteral("行F1"), {}, false},
                        {"CKMC", QStringLiteral("仓库"), {}, false},
                        {"SPMC", QStringLiteral("商品名称"), {}, true},
                        {"GG", QStringLiteral("条形码"), {}, false},
                        {"DW", QStringLiteral("单位"), {}, false},
                        {"SL", QStringLiteral("数量F5"), {}, true},
                        {"DJ", QStringLiteral("单价F6"), QStringLiteral("0.00"), true},
                        {"JE", QStringLiteral("金额"), QStringLiteral("0.00"), false}});
    // A line's goods name is its goods' name: only a blank line's name cell takes typing. A
    // collected sale takes none.
    model_->setCellEditable(
        [this](const db::RowView& row, int column) { return !doc_.collected && (column != 2 || row.isNull("SPID")); });
    SDBG->setModel(model_);
    // Whatever moves the highlight (keys, mouse, a scan, a pick) moves the line dataset with it,
    // so F5, F6, F10 and F12 act on the highlighted line.
    grid_ = new GridBinding(SDBG, model_, this);
    auto* numbers = new PosNumberDelegate([this](const QString& text) { warnLater(text); }, SDBG);
    SDBG->setItemDelegateForColumn(kQuantityColumn, numbers);
    SDBG->setItemDelegateForColumn(kPriceColumn, numbers);
    // A blank line's name cell has the goods picker's "…" button, as in the editor.
    SDBG->setItemDelegateForColumn(2, new editor::GoodsNameDelegate([this] { B_AddClick(); }, SDBG));
    SDBG->setFont(pixelFont(18));
    SDBG->verticalHeader()->hide();
    SDBG->verticalHeader()->setDefaultSectionSize(32);
    SDBG->horizontalHeader()->setFont(pixelFont(16, true));
    SDBG->setSelectionBehavior(QAbstractItemView::SelectItems);
    SDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    SDBG->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
    // The barcode column is wide enough for 13 digits in the grid's font, whatever face it gets;
    // quantity, price and amount for the largest a till takes (a quantity below 100000 with three
    // decimals, a price below 10000000, their product), so no amount is ever cut.
    const QFontMetrics digits(SDBG->font());
    auto fit = [&digits](const char* widest, int classic) {
        return std::max(classic, digits.horizontalAdvance(QString::fromLatin1(widest)) + 16);
    };
    const int widths[] = {56,
                          120,
                          300,
                          fit("0000000000000", kClassicBarcodeWidth),
                          56,
                          fit("99999.999", 80),
                          fit("9999999.99", 80),
                          fit("999999999999.99", 88)};
    const int classic[] = {56, 120, 300, kClassicBarcodeWidth, 56, 80, 80, 88};
    for (int c = 0; c < 8; ++c) {
        SDBG->setColumnWidth(c, widths[c]);
        extraWidth_ += widths[c] - classic[c];
    }
    SDBG->setItemDelegateForColumn(0, new RowNumberDelegate(SDBG));
    rightLayout->addWidget(SDBG, 1);

    // Footer: maker, line buttons, totals, upload mark.
    auto* foot = new QHBoxLayout;
    auto* makerLabel = new QLabel(QStringLiteral("制单人(&L)"), right);
    foot->addWidget(makerLabel);
    DBLCB_Maker = named(new QComboBox(right), "DBLCB_Maker");
    makerLabel->setBuddy(DBLCB_Maker); // Alt+L; the caption shows its access key underlined
    DBLCB_Maker->setFont(pixelFont(19));
    foot->addWidget(DBLCB_Maker);
    auto footButton = [right, foot](const char* name, const QString& caption) {
        auto* b = named(new QPushButton(caption, right), name);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        foot->addWidget(b);
        return b;
    };
    B_Add = footButton("B_Add", QStringLiteral("添加F11"));
    B_Delete = footButton("B_Delete", QStringLiteral("删除F12"));
    B_Serial = footButton("B_Serial", QStringLiteral("序列号F10"));
    B_Serial->setEnabled(false);
    foot->addStretch();
    foot->addWidget(new QLabel(QStringLiteral("总数量:"), right));
    L_SumNumber = named(new QLabel(QStringLiteral("0"), right), "L_SumNumber");
    L_SumNumber->setFont(pixelFont(22, true));
    L_SumNumber->setMinimumWidth(60);
    foot->addWidget(L_SumNumber);
    foot->addWidget(new QLabel(QStringLiteral("总金额:"), right));
    L_SumMoney = named(new QLabel(QStringLiteral("0"), right), "L_SumMoney");
    L_SumMoney->setFont(pixelFont(22, true));
    L_SumMoney->setStyleSheet(QStringLiteral("color:#c00000"));
    // The largest total a till takes is shown whole.
    L_SumMoney->setMinimumWidth(QFontMetrics(L_SumMoney->font()).horizontalAdvance(QStringLiteral("999999999999.99")) +
                                8);
    foot->addWidget(L_SumMoney);
    L_Server = named(new QLabel(QStringLiteral("已上传"), right), "L_Server");
    L_Server->setFont(pixelFont(16, true));
    L_Server->setStyleSheet(
        QStringLiteral("color:red;background:white;border:2px solid red;border-radius:10px;padding:2px 8px"));
    L_Server->hide();
    foot->addWidget(L_Server);
    rightLayout->addLayout(foot);

    SP->addWidget(EP);
    SP->addWidget(right);
    SP->setStretchFactor(1, 1);
    SP->setCollapsible(1, false);
    root->addWidget(SP, 1);

    for (QWidget* w : {static_cast<QWidget*>(E_Card), static_cast<QWidget*>(E_Serial), static_cast<QWidget*>(SDBG),
                       static_cast<QWidget*>(DBLCB_Maker)})
        w->installEventFilter(this);
    // A grid cell's editor sees the window's keys after the window too (Esc opens the drawer
    // rather than dropping the edit): watched once it has the focus, in front of the grid's own
    // handling.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->parentWidget() == SDBG->viewport())
            now->installEventFilter(this);
    });

    connectCommands();
    connect(B_Return, &QPushButton::clicked, this, [this] { B_ReturnClick(); });
    connect(B_Add, &QPushButton::clicked, this, [this] { B_AddClick(); });
    connect(B_Serial, &QPushButton::clicked, this, [this] { B_SerialClick(); });
    connect(B_Fold, &QToolButton::clicked, this, [this] { EPCollapse(); });
    connect(SP, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
    connect(SDBG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
                if (cur.isValid() && cur.column() == 0)
                    SDBG->setCurrentIndex(model_->index(cur.row(), 2));
            });
    // An edit of a line written by the grid: the sale is being changed; typed names are settled
    // once the cell editor has closed.
    auto edited = [this] {
        doc_.modified = true;
        const QModelIndex cur = SDBG->currentIndex();
        if (cur.column() == 2)
            QMetaObject::invokeMethod(
                this, [this, row = cur.row()] { nameTyped(row); }, Qt::QueuedConnection);
    };
    std::vector<QAbstractItemDelegate*> delegates = {SDBG->itemDelegate()};
    for (int c = 0; c < model_->columnCount(); ++c)
        if (QAbstractItemDelegate* d = SDBG->itemDelegateForColumn(c);
            d && std::find(delegates.begin(), delegates.end(), d) == delegates.end())
            delegates.push_back(d);
    for (QAbstractItemDelegate* d : delegates)
        connect(d, &QAbstractItemDelegate::commitData, this, edited);
}

void TF_POS::buildHeader(QWidget* panel)
{
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(4, 2, 4, 2);
    form->setVerticalSpacing(5);
    auto row = [form, panel](const QString& caption, QWidget* field) {
        auto* l = new QLabel(caption, panel);
        l->setBuddy(field);
        form->addRow(l, field);
    };
    E_Code = named(new QLineEdit(panel), "E_Code");
    E_Code->setReadOnly(true);
    row(QStringLiteral("单据编号(&B)"), E_Code);
    E_Date = named(new QDateEdit(QDate::currentDate(), panel), "E_Date");
    E_Date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    useChineseWeekdays(E_Date);
    row(QStringLiteral("录单日期(&D)"), E_Date);
    ECode = named(new QLineEdit(panel), "ECode");
    row(QStringLiteral("原始单号(&O)"), ECode);
    E_Cus = named(new QLineEdit(panel), "E_Cus");
    auto* cusButton =
        E_Cus->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    connect(cusButton, &QAction::triggered, this, [this] { E_CusButtonClick(); });
    row(QStringLiteral("客户名称(&C)"), E_Cus);
    CB_Type = named(new QComboBox(panel), "CB_Type");
    CB_Type->addItems({QString(), QStringLiteral("收据"), QStringLiteral("普通发票"), QStringLiteral("增值税发票")});
    row(QStringLiteral("发票类型(&T)"), CB_Type);
    DBLCB_Manage = named(new QComboBox(panel), "DBLCB_Manage");
    DBLCB_Manage->setFont(pixelFont(19));
    row(QStringLiteral("导购员(&G)"), DBLCB_Manage);
    DBLCB_Store = named(new QComboBox(panel), "DBLCB_Store");
    DBLCB_Store->setFont(pixelFont(19));
    row(QStringLiteral("出库人(&S)"), DBLCB_Store);
    E_Brief = named(new QLineEdit(panel), "E_Brief");
    row(QStringLiteral("摘要(&R)"), E_Brief);
    EDate = named(new QDateEdit(QDate::currentDate(), panel), "EDate");
    EDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    useChineseWeekdays(EDate);
    row(QStringLiteral("结款日期(&E)"), EDate);
    NE_Del = moneyEdit("NE_Del", panel);
    row(QStringLiteral("优惠亏损-&F)"), NE_Del);
    NE_Add = moneyEdit("NE_Add", panel);
    row(QStringLiteral("附加收入+&I)"), NE_Add);
    NE_Money = moneyEdit("NE_Money", panel);
    NE_Money->setReadOnly(true);
    NE_Money->setFont(pixelFont(16, true));
    row(QStringLiteral("收款金额(&M)"), NE_Money);
    DBLCB_Account = named(new QComboBox(panel), "DBLCB_Account");
    DBLCB_Account->setFont(pixelFont(19));
    row(QStringLiteral("收款账户(&A)"), DBLCB_Account);
    // A new till has no defaults and every sale is refused until they are chosen: say where they
    // are set while any is missing (headerReset shows or hides it).
    auto* hint = named(new QLabel(panel), "L_DefaultsHint");
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #a05a00;"));
    hint->setText(QStringLiteral("本机未设默认的客户、导购员或出库人，每单须先选择。导购员和出库人在“系统设置”的 POS "
                                 "一栏设置；默认客户在客户选择窗口中点“设为默认”。"));
    hint->hide();
    form->addRow(hint);

    P_Money = named(new QGroupBox(QStringLiteral("结账方案"), panel), "P_Money");
    auto* plan = new QFormLayout(P_Money);
    plan->setContentsMargins(4, 2, 4, 2);
    NEMoney = moneyEdit("NEMoney", P_Money);
    plan->addRow(new QLabel(QStringLiteral("现金款"), P_Money), NEMoney);
    NEAdd = moneyEdit("NEAdd", P_Money);
    plan->addRow(new QLabel(QStringLiteral("增往来"), P_Money), NEAdd);
    NEDel = moneyEdit("NEDel", P_Money);
    plan->addRow(new QLabel(QStringLiteral("减定金"), P_Money), NEDel);
    form->addRow(P_Money);

    NE_pgH = named(new QSpinBox(panel), "NE_pgH");
    NE_pgH->setRange(100, 100000);
    NE_pgH->setValue(720);
    row(QStringLiteral("走纸高(&H)"), NE_pgH);

    // Leaving a field runs its rule; every key reaches the window first.
    for (QWidget* w : panel->findChildren<QWidget*>())
        w->installEventFilter(this);
    // Type-ahead: text grown past the remembered length opens the customer picker. Every change
    // is remembered, the window's own writes too (they set the length above any name first, so
    // they never open it), so typing after a name the window put in opens the picker as well.
    followCustomerTyping();
}

void TF_POS::fillLists()
{
    auto fill = [](QComboBox* box, db::Dataset& ds, const char* nameField) {
        box->clear();
        box->addItem(QString(), QVariant::fromValue<qlonglong>(0));
        if (!ds.active())
            return;
        for (int r = 1; r <= ds.recordCount(); ++r) {
            const db::RowView row = ds.row(r);
            box->addItem(QString::fromStdString(row.asString(nameField)),
                         QVariant::fromValue<qlonglong>(row.asInt("ID")));
        }
    };
    for (QComboBox* b : {DBLCB_Manage, DBLCB_Store, DBLCB_Maker})
        fill(b, tdm_.Q_ZY, "姓名");
    fill(DBLCB_Account, tdm_.Q_ZH, "名称");
    // Staff and accounts downloaded while the window is open appear in its lists at once.
    editor::followLookups(this, tdm_.Q_ZY, {DBLCB_Manage, DBLCB_Store, DBLCB_Maker}, "姓名");
    editor::followLookups(this, tdm_.Q_ZH, {DBLCB_Account}, "名称");
}

void TF_POS::sizeNameColumn(int width) { SDBG->setColumnWidth(2, std::max(width, 80)); }

void TF_POS::SplitterMoved()
{
    const int w = SDBG->width();
    if (w > 720)
        sizeNameColumn(w - 620 - barcodeExtra());
}

void TF_POS::EPCollapse()
{
    const bool fold = EP_Body->isVisible();
    EP_Body->setVisible(!fold);
    B_Fold->setArrowType(fold ? Qt::RightArrow : Qt::LeftArrow);
    B_Fold->setText(fold ? QString() : QStringLiteral(" POS销售单"));
    EP->setMaximumWidth(fold ? B_Fold->sizeHint().width() : QWIDGETSIZE_MAX);
    layout()->activate();
    SP->refresh();
    sizeNameColumn(SDBG->width() - 620 - barcodeExtra());
}

} // namespace vanta
