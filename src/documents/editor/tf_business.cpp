// TF_Business: layout, opener, keys and closing. The document commands are in
// tf_business_actions.cpp.
#include "documents/editor/tf_business.h"

#include "shell/tdm.h"
#include "documents/documentkind.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "grid/ui_gridbinding.h"
#include "grid/ui_gridhelpers.h"
#include "printing/reportprepare.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace vanta {

using editor::dateEdit;
using editor::GoodsNameDelegate;
using editor::label;
using editor::named;
using editor::numberEdit;

namespace {

// The goods family of editors: printed with PrepareGoodsReport as a goods report, with a cash plan
// whose account part (NEAdd) takes what the other parts leave.
const EditorFamily kGoodsEditor{documents::kGoodsFamily, printing::ReportKind::Goods, &printing::PrepareGoodsReport,
                                true, documents::CashPlan::Follower::Increase};

// The warranty column's editor: an editable list of the common warranty terms.
class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(const QStringList& items, QObject* parent) : QStyledItemDelegate(parent), items_(items) {}
    // Each edit opens an editable combo filled with the terms, so a term outside the list can
    // still be typed.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* cb = new QComboBox(parent);
        cb->setEditable(true);
        cb->addItems(items_);
        return cb;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The cell's edit text is shown even when it is not one of the listed terms.
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The typed or chosen text is stored as it stands.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    QStringList items_;
};

} // namespace

TF_Business::TF_Business(TDM& tdm, EditorWindows& ew, QWidget* parent)
    : GoodsEditorWindow(tdm, ew, kGoodsEditor, parent)
{
    setObjectName("TF_Business");
    setWindowTitle(QStringLiteral("业务单"));
    {
        // The terms are read before any delegate exists, because bindKind gives the warranty
        // column's delegate its own copy of the list.
        db::Connection conn = tdm_.openLocal();
        for (const std::string& term : documents::warrantyTerms(conn))
            warranty_ << QString::fromStdString(term);
    }
    buildLayout();
    doc_.deletedLines.clear();
    // The settlement date (结款日期) starts a week after today.
    EDate->setDate(QDate::currentDate().addDays(7));
}

TF_Business::~TF_Business() = default;

void TF_Business::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);

    makeTitle(QStringLiteral(" 业务单"));

    // Top panel: member card, scan field, commands.
    auto* top = new QHBoxLayout;
    top->addWidget(EP);
    top->addStretch(1);
    top->addWidget(new QLabel(QStringLiteral("会员卡号F3"), this));
    E_Card = named(new QLineEdit(this), "E_Card");
    E_Card->setFixedWidth(110);
    top->addWidget(E_Card);
    top->addWidget(new QLabel(QStringLiteral("条形码/序列号F2"), this));
    E_Serial = named(new QLineEdit(this), "E_Serial");
    E_Serial->setFixedWidth(150);
    top->addWidget(E_Serial);
    // These calls stay ahead of the loop that places B_Create through B_Next, MB_Print and B_Exit.
    makeCommands();
    makePrintCommands();
    for (QPushButton* b : {B_Create, B_Save, B_Audit, B_Del, B_Prior, B_Next})
        top->addWidget(b);
    top->addWidget(MB_Print);
    top->addWidget(B_Exit);
    root->addLayout(top);

    // Header.
    auto* head = new QGridLayout;
    head->setHorizontalSpacing(6);
    head->setVerticalSpacing(4);
    makeCodeAndDate(QStringLiteral("单据日期"));
    LCode = label(this, "LCode", QStringLiteral("原始单号"));
    ECode = named(new QLineEdit(this), "ECode");
    makeCustomerField();
    L_Type = label(this, "L_Type", QStringLiteral("发票类型"));
    CB_Type = named(new QComboBox(this), "CB_Type");
    // The empty first entry leaves the invoice type unset.
    CB_Type->addItems({QString(), QStringLiteral("收据"), QStringLiteral("普通发票"), QStringLiteral("增值税发票")});
    L_Manage = label(this, "L_Manage", QStringLiteral("业务员"));
    DBLCB_Manage = named(new QComboBox(this), "DBLCB_Manage");
    // The captions of L_Store, L_Account, L_Money, LMoney, LAdd and LDel set here are design
    // captions; bindKind replaces them through applyLabels with the kind's captions.
    L_Store = label(this, "L_Store", QStringLiteral("仓管员"));
    DBLCB_Store = named(new QComboBox(this), "DBLCB_Store");
    L_Brief = label(this, "L_Brief", QStringLiteral("摘要"));
    E_Brief = named(new QLineEdit(this), "E_Brief");
    LDate = label(this, "LDate", QStringLiteral("结款日期"));
    EDate = dateEdit(this, "EDate");
    L_Del = label(this, "L_Del", QStringLiteral("优惠减免-"));
    NE_Del = numberEdit(this, "NE_Del");
    L_Add = label(this, "L_Add", QStringLiteral("附加收入+"));
    NE_Add = numberEdit(this, "NE_Add");
    L_Money = label(this, "L_Money", QStringLiteral("收付金额"));
    NE_Money = numberEdit(this, "NE_Money");
    // NE_Money shows the plan's amount to collect, which follows the lines, the discount and the
    // extra income, so it is not typed.
    NE_Money->setReadOnly(true);
    L_Account = label(this, "L_Account", QStringLiteral("收付账户"));
    DBLCB_Account = named(new QComboBox(this), "DBLCB_Account");

    // Row 0 holds number, date, original number and invoice type; row 1 the customer across three
    // columns, salesman and keeper; row 2 brief, settlement date and account; row 3 discount,
    // extra income and amount to collect. The field columns 1, 3, 5 and 7 share the spare width.
    head->addWidget(L_Code, 0, 0);
    head->addWidget(E_Code, 0, 1);
    head->addWidget(L_Date, 0, 2);
    head->addWidget(E_Date, 0, 3);
    head->addWidget(LCode, 0, 4);
    head->addWidget(ECode, 0, 5);
    head->addWidget(L_Type, 0, 6);
    head->addWidget(CB_Type, 0, 7);
    head->addWidget(L_Cus, 1, 0);
    head->addWidget(E_Cus, 1, 1, 1, 3);
    head->addWidget(L_Manage, 1, 4);
    head->addWidget(DBLCB_Manage, 1, 5);
    head->addWidget(L_Store, 1, 6);
    head->addWidget(DBLCB_Store, 1, 7);
    head->addWidget(L_Brief, 2, 0);
    head->addWidget(E_Brief, 2, 1, 1, 3);
    head->addWidget(LDate, 2, 4);
    head->addWidget(EDate, 2, 5);
    head->addWidget(L_Account, 2, 6);
    head->addWidget(DBLCB_Account, 2, 7);
    head->addWidget(L_Del, 3, 0);
    head->addWidget(NE_Del, 3, 1);
    head->addWidget(L_Add, 3, 2);
    head->addWidget(NE_Add, 3, 3);
    head->addWidget(L_Money, 3, 4);
    head->addWidget(NE_Money, 3, 5);
    for (int c : {1, 3, 5, 7})
        head->setColumnStretch(c, 1);

    // The three settlement parts sit in their own group to the right of the header.
    P_Money = named(new QGroupBox(QStringLiteral("结账方案"), this), "P_Money");
    auto* plan = new QGridLayout(P_Money);
    LMoney = label(P_Money, "LMoney", QStringLiteral("现金款"));
    NEMoney = numberEdit(P_Money, "NEMoney");
    LAdd = label(P_Money, "LAdd", QStringLiteral("增往来"));
    NEAdd = numberEdit(P_Money, "NEAdd");
    LDel = label(P_Money, "LDel", QStringLiteral("减往来"));
    NEDel = numberEdit(P_Money, "NEDel");
    plan->addWidget(LMoney, 0, 0);
    plan->addWidget(NEMoney, 0, 1);
    plan->addWidget(LAdd, 1, 0);
    plan->addWidget(NEAdd, 1, 1);
    plan->addWidget(LDel, 2, 0);
    plan->addWidget(NEDel, 2, 1);
    auto* headRow = new QHBoxLayout;
    headRow->addLayout(head, 1);
    headRow->addWidget(P_Money);
    root->addLayout(headRow);

    // Line grid.
    makeGrid();
    // Several lines can be selected at once, and any trigger starts an edit, so typing in a cell
    // edits it.
    SDBG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SDBG->setEditTriggers(QAbstractItemView::AllEditTriggers);
    root->addWidget(SDBG, 1);

    // Footer.
    auto* foot = new QHBoxLayout;
    B_Add = named(new QPushButton(QStringLiteral("添加商品(F11)"), this), "B_Add");
    B_Delete = named(new QPushButton(QStringLiteral("删除商品(F12)"), this), "B_Delete");
    B_Serial = named(new QPushButton(QStringLiteral("序列号(&S)"), this), "B_Serial");
    L_Maker = label(this, "L_Maker", QStringLiteral("制单人"));
    DBLCB_Maker = named(new QComboBox(this), "DBLCB_Maker");
    LSumNumber = label(this, "LSumNumber", QStringLiteral("合计数量:"));
    L_SumNumber = named(new QLabel(QStringLiteral("0"), this), "L_SumNumber");
    LSumMoney = label(this, "LSumMoney", QStringLiteral("合计金额:"));
    L_SumMoney = named(new QLabel(QStringLiteral("0"), this), "L_SumMoney");
    for (QLabel* l : {L_SumNumber, L_SumMoney})
        l->setMinimumWidth(70);
    makeUploadStamp(true);
    for (QWidget* w : std::initializer_list<QWidget*>{B_Add, B_Delete, B_Serial})
        foot->addWidget(w);
    foot->addSpacing(16);
    foot->addWidget(L_Maker);
    foot->addWidget(DBLCB_Maker);
    foot->addStretch(1);
    foot->addWidget(S_Server);
    foot->addSpacing(16);
    foot->addWidget(LSumNumber);
    foot->addWidget(L_SumNumber);
    foot->addWidget(LSumMoney);
    foot->addWidget(L_SumMoney);
    root->addLayout(foot);

    // Lookups: key 0 (the blank entry) means nothing is chosen.
    for (QComboBox* cb : {DBLCB_Manage, DBLCB_Store, DBLCB_Maker})
        editor::fillLookup(cb, tdm_.Q_ZY, "姓名");
    editor::fillLookup(DBLCB_Account, tdm_.Q_ZH, "名称");
    editor::followLookups(this, tdm_.Q_ZY, {DBLCB_Manage, DBLCB_Store, DBLCB_Maker}, "姓名");
    editor::followLookups(this, tdm_.Q_ZH, {DBLCB_Account}, "名称");

    connectCommands();
    connect(B_Add, &QPushButton::clicked, this, [this] { B_AddClick(); });
    connect(B_Serial, &QPushButton::clicked, this, [this] { B_SerialClick(); });
    followCustomerTyping();

    // Every control exists by now; E_Cus gets this window as its event filter, and moveOn reacts
    // to it when the cursor moves on from the customer field.
    watchControls();
    E_Cus->installEventFilter(this);
}

void TF_Business::bindKind(const QString& kind, const QString& title)
{
    bindTitle(kind, title);
    applyLabels(kind.toStdString());

    // For PG (摆货单) 单价 and 金额 get an empty format in place of 0.00; the widths follow the column
    // order, 56 for 行号 to 120 for 备注.
    bindGrid({column("Num", QStringLiteral("行号(F1)")), column("CKMC", QStringLiteral("仓库")),
              column("SPMC", QStringLiteral("商品名称"), {}, true), column("XH", QStringLiteral("规格型号"), {}, true),
              column("DW", QStringLiteral("单位")), column("SL", QStringLiteral("数量"), {}, true),
              column("DJ", QStringLiteral("单价"), kind == "PG" ? QString() : QStringLiteral("0.00"), true),
              column("JE", QStringLiteral("金额"), kind == "PG" ? QString() : QStringLiteral("0.00")),
              column("BX", QStringLiteral("保修说明"), {}, true), column("BZ", QStringLiteral("备注"), {}, true)},
             // The goods name gets room for a full name; the free-text 备注 takes what is left.
             {56, 80, 240, 80, 48, 72, 80, 80, 120, 120});
    // Column 0 (行号) is sized to its caption, and the last column, 备注, stretches over what is left.
    fitColumnToCaption(SDBG, 0);
    SDBG->horizontalHeader()->setStretchLastSection(true);
    // Column 2 (商品名称) calls B_AddClick from its editor; column 8 (保修说明) picks from the warranty
    // terms read in the constructor.
    SDBG->setItemDelegateForColumn(2, new GoodsNameDelegate([this] { B_AddClick(); }, SDBG));
    SDBG->setItemDelegateForColumn(8, new PickListDelegate(warranty_, SDBG));
    // The cursor starts on the first line's goods name, not its row number.
    SDBG->setCurrentIndex(model_->index(0, 2));

    connect(SDBG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur, const QModelIndex& prev) {
                // The serial button follows every cursor move; the rest is skipped while busy_ is
                // set.
                updateSerialButton();
                if (busy_)
                    return;
                // The cursor is kept off the row-number column; leaving the goods-name column for
                // another column runs SDBGColumnChanged for the line just left.
                stayOffRowNumber(cur, 2);
                if (prev.isValid() && prev.column() == 2 && cur.column() != 2)
                    SDBGColumnChanged(prev.column(), prev.row());
            });
    // An edit of a line posted by the grid: the document is being changed.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        // Totals are not redrawn while busy_ is set.
        if (!busy_)
            showTotals();
    });
    // A line edited in the grid is posted at once: the document is being changed.
    auto edited = [this] {
        if (lines().state() != db::Dataset::State::Browse) // a cell left unchanged changes nothing
            doc_.modified = true;
        // moveBy(0) posts the edited line without moving the cursor; the totals are then redrawn.
        lines().moveBy(0);
        showTotals();
    };
    // The default delegate and both column delegates are connected, because a column delegate
    // replaces the default one for its column.
    connect(SDBG->itemDelegate(), &QAbstractItemDelegate::commitData, this, edited);
    connect(SDBG->itemDelegateForColumn(2), &QAbstractItemDelegate::commitData, this, edited);
    connect(SDBG->itemDelegateForColumn(8), &QAbstractItemDelegate::commitData, this, edited);
}

void TF_Business::applyLabels(const std::string& codeOrNumber)
{
    // A draft's number picks captions by its first two characters; a family code or an unknown one
    // gets the design captions.
    const documents::LabelSet& l = documents::labelsFor(codeOrNumber);
    // A string_view need not end in a null, so each caption is converted with its explicit length.
    auto q = [](std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); };
    L_Cus->setText(q(l.customer));
    L_Store->setText(q(l.keeper));
    L_Account->setText(q(l.account));
    L_Money->setText(q(l.money));
    LMoney->setText(q(l.cash));
    LAdd->setText(q(l.increase));
    LDel->setText(q(l.decrease));
}

TF_Business* TF_Business::open(TDM& tdm, EditorWindows& ew, QMdiArea& area, const QString& kind, const QString& title)
{
    const std::string tag = kind.toStdString();
    // When the kind is already registered, no second window opens: the window with this title is
    // brought forward and returned.
    if (tdm.registry().contains(tag))
        return bringForward<TF_Business>(area, [&](const TF_Business* w) { return w->windowTitle() == title; });
    auto* w = new TF_Business(tdm, ew);
    // The kind is registered before binding, so a later open of the same kind finds this window.
    w->registerKind(tag);
    area.addSubWindow(w);
    w->bindKind(kind, title);
    ew.data.lines.resetTotals(tag);
    {
        db::Connection conn = tdm.openLocal();
        // One local connection serves both the new number and the serial load.
        w->newNumber(conn);
        w->loadSerials(conn);
    }
    w->setDefaults();
    w->updateSerialButton(); // no line yet: nothing to give serials to
    w->showInArea(area);
    return w;
}

TF_Business* TF_Business::openDraft(TDM& tdm, EditorWindows& ew, const QString& number, const QString& typeName,
                                    QWidget* parent)
{
    auto* w = new TF_Business(tdm, ew, parent);
    // A draft opens as a dialog of the goods family YW; applyLabels is called again afterwards
    // with the draft's number, so a 销售单 draft shows 购买客户 and not the design captions.
    w->becomeDraftDialog("YW");
    w->bindKind(QStringLiteral("YW"), typeName);
    // E_Code holds the draft's number before the serials and the draft are loaded.
    w->E_Code->setText(number);
    ew.data.lines.resetTotals("YW");
    {
        db::Connection conn = tdm.openLocal();
        w->loadSerials(conn);
        w->loadDraft(conn);
    }
    w->applyLabels(number.toStdString());
    // A draft window cannot start a new document, and it is marked as a stored draft.
    w->B_Create->setEnabled(false);
    w->setStored(true);
    // Room for the header and a page of lines, within the screen.
    QSize size(1100, 720);
    // 1100×720 is cut down to the available area of the parent's screen, or of the primary screen
    // when there is no parent.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    w->resize(size);
    return w;
}

bool TF_Business::FormKeyDown(int key)
{
    // F1 goes to the grid, F2 to the scan field, F3 to the member card; any other key goes to the
    // base window, and true means the key was taken.
    switch (key) {
    case Qt::Key_F1:
        SDBG->setFocus();
        return true;
    case Qt::Key_F2:
        E_Serial->setFocus();
        return true;
    case Qt::Key_F3:
        E_Card->setFocus();
        return true;
    default:
        return GoodsEditorWindow::FormKeyDown(key);
    }
}

bool TF_Business::moveOn(QObject* watched)
{
    // Nothing more happens unless moveOnAsTab(false) moved on; moving on from the customer field
    // then runs E_CusButtonClick.
    if (!moveOnAsTab(false))
        return false;
    if (watched == E_Cus)
        E_CusButtonClick();
    return true;
}

void TF_Business::closing()
{
    // closing_ is set before the lines are discarded and the serials' filter is cleared.
    closing_ = true;
    discardLines();
    serials().clearFilter();
}

} // namespace vanta
