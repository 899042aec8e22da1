// TF_Business: layout, opener, keys and closing. The document commands are in
// tf_business_actions.cpp.
#include "documents/editor/tf_business.h"

#include "app/tdm.h"
#include "app/ui_mdichild.h"
#include "documents/ui_typeahead.h"
#include "base/error.h"
#include "documents/documentkind.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "lists/grid/ui_gridbinding.h"
#include "lists/grid/ui_gridhelpers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QLocale>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace vanta {

using editor::dateEdit;
using editor::label;
using editor::named;
using editor::numberEdit;

namespace {

// The warranty column's editor: an editable list of the common warranty terms.
class PickListDelegate : public QStyledItemDelegate {
public:
    PickListDelegate(const QStringList& items, QObject* parent) : QStyledItemDelegate(parent), items_(items) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* cb = new QComboBox(parent);
        cb->setEditable(true);
        cb->addItems(items_);
        return cb;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    QStringList items_;
};

// The goods name column's editor: a line edit with an ellipsis button that opens the goods picker.
class GoodsNameDelegate : public QStyledItemDelegate {
public:
    GoodsNameDelegate(std::function<void()> pick, QObject* parent) : QStyledItemDelegate(parent), pick_(std::move(pick)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* e = new QLineEdit(parent);
        QAction* more = e->addAction(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
        more->setText(QStringLiteral("…"));
        more->setObjectName("SPMC_Button");
        QObject::connect(more, &QAction::triggered, e, [pick = pick_] { QMetaObject::invokeMethod(qApp, pick, Qt::QueuedConnection); });
        return e;
    }

private:
    std::function<void()> pick_;
};

} // namespace

TF_Business::TF_Business(TDM& tdm, EditorWindows& ew, QWidget* parent) : QWidget(parent), tdm_(tdm), ew_(ew)
{
    setObjectName("TF_Business");
    setAttribute(Qt::WA_DeleteOnClose);
    typeAhead_ = std::make_unique<TypeAhead>(this, [this] { settleCustomer(); });
    setWindowTitle(QStringLiteral("业务单"));
    {
        db::Connection conn = tdm_.openLocal();
        for (const std::string& term : documents::warrantyTerms(conn))
            warranty_ << QString::fromStdString(term);
    }
    buildLayout();
    deleted_.clear();
    EDate->setDate(QDate::currentDate().addDays(7));
}

TF_Business::~TF_Business()
{
    if (registered_)
        tdm_.registry().remove(kind_.toStdString());
}

void TF_Business::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);

    EP = named(new QLabel(QStringLiteral(" 业务单"), this), "EP");
    QFont titleFont = EP->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    EP->setFont(titleFont);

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
    B_Create = named(new QPushButton(QStringLiteral("新建(F7)"), this), "B_Create");
    B_Save = named(new QPushButton(QStringLiteral("保存(F8)"), this), "B_Save");
    B_Audit = named(new QPushButton(QStringLiteral("过账(F9)"), this), "B_Audit");
    B_Del = named(new QPushButton(QStringLiteral("删除(&D)"), this), "B_Del");
    B_Prior = named(new QPushButton(QStringLiteral("上一单(&U)"), this), "B_Prior");
    B_Next = named(new QPushButton(QStringLiteral("下一单(&N)"), this), "B_Next");
    MB_Print = named(new QToolButton(this), "MB_Print");
    MB_Print->setText(QStringLiteral("打印(&P)"));
    MB_Print->setPopupMode(QToolButton::MenuButtonPopup);
    PM = named(new QMenu(this), "PM");
    N_Print = named(PM->addAction(QStringLiteral("打印单据")), "N_Print");
    N_Preview = named(PM->addAction(QStringLiteral("打印预览")), "N_Preview");
    N_Design = named(PM->addAction(QStringLiteral("设计报表")), "N_Design");
    MB_Print->setMenu(PM);
    B_Exit = named(new QPushButton(QStringLiteral("退出(&X)"), this), "B_Exit");
    for (QPushButton* b : {B_Create, B_Save, B_Audit, B_Del, B_Prior, B_Next})
        top->addWidget(b);
    top->addWidget(MB_Print);
    top->addWidget(B_Exit);
    root->addLayout(top);
    B_Audit->setEnabled(false);
    B_Del->setEnabled(false);
    B_Next->setEnabled(false);

    // Header.
    auto* head = new QGridLayout;
    head->setHorizontalSpacing(6);
    head->setVerticalSpacing(4);
    L_Code = label(this, "L_Code", QStringLiteral("单据编号"));
    E_Code = named(new QLineEdit(this), "E_Code");
    E_Code->setReadOnly(true);
    L_Date = label(this, "L_Date", QStringLiteral("单据日期"));
    E_Date = dateEdit(this, "E_Date");
    LCode = label(this, "LCode", QStringLiteral("原始单号"));
    ECode = named(new QLineEdit(this), "ECode");
    L_Cus = label(this, "L_Cus", QStringLiteral("客户名称"));
    E_Cus = named(new QLineEdit(this), "E_Cus");
    QAction* cusButton = E_Cus->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    cusButton->setObjectName("E_CusButton");
    connect(cusButton, &QAction::triggered, this, [this] { E_CusButtonClick(); });
    L_Type = label(this, "L_Type", QStringLiteral("发票类型"));
    CB_Type = named(new QComboBox(this), "CB_Type");
    CB_Type->addItems({QString(), QStringLiteral("收据"), QStringLiteral("普通发票"), QStringLiteral("增值税发票")});
    L_Manage = label(this, "L_Manage", QStringLiteral("业务员"));
    DBLCB_Manage = named(new QComboBox(this), "DBLCB_Manage");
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
    NE_Money->setReadOnly(true);
    L_Account = label(this, "L_Account", QStringLiteral("收付账户"));
    DBLCB_Account = named(new QComboBox(this), "DBLCB_Account");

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
    SDBG = named(new QTableView(this), "SDBG");
    SDBG->verticalHeader()->hide();
    SDBG->setTabKeyNavigation(true);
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
    S_Server = named(new QLabel(this), "S_Server");
    S_Server->setStyleSheet(QStringLiteral("border: 2px solid red; border-radius: 12px; padding: 2px 8px;"));
    auto* serverLayout = new QHBoxLayout(S_Server);
    serverLayout->setContentsMargins(8, 2, 8, 2);
    L_Server = named(new QLabel(QStringLiteral("已上传"), S_Server), "L_Server");
    L_Server->setStyleSheet(QStringLiteral("color: red; border: none; font-weight: bold;"));
    serverLayout->addWidget(L_Server);
    // A label's own size ignores its layout: the stamp is sized for the text it holds.
    L_Server->ensurePolished();
    S_Server->setMinimumSize(serverLayout->totalSizeHint() + QSize(6, 6));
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
    S_Server->hide();
    L_Server->hide();

    // Lookups: key 0 (the blank entry) means nothing is chosen.
    for (QComboBox* cb : {DBLCB_Manage, DBLCB_Store, DBLCB_Maker})
        editor::fillLookup(cb, tdm_.Q_ZY, "姓名");
    editor::fillLookup(DBLCB_Account, tdm_.Q_ZH, "名称");

    connect(B_Create, &QPushButton::clicked, this, [this] { B_CreateClick(); });
    connect(B_Save, &QPushButton::clicked, this, [this] { B_SaveClick(); });
    connect(B_Del, &QPushButton::clicked, this, [this] { B_DelClick(); });
    connect(B_Prior, &QPushButton::clicked, this, [this] { B_PriorClick(); });
    connect(B_Next, &QPushButton::clicked, this, [this] { B_NextClick(); });
    connect(B_Audit, &QPushButton::clicked, this, [this] { B_AuditClick(); });
    connect(B_Exit, &QPushButton::clicked, this, [this] { closeMdiChild(this); });
    connect(B_Add, &QPushButton::clicked, this, [this] { B_AddClick(); });
    connect(B_Delete, &QPushButton::clicked, this, [this] { B_DeleteClick(); });
    connect(B_Serial, &QPushButton::clicked, this, [this] { B_SerialClick(); });
    connect(MB_Print, &QToolButton::clicked, this, [this] { N_PrintClick(); });
    connect(N_Print, &QAction::triggered, this, [this] { N_PrintClick(); });
    connect(N_Preview, &QAction::triggered, this, [this] { N_PreviewClick(); });
    connect(N_Design, &QAction::triggered, this, [this] { N_DesignClick(); });
    connect(E_Cus, &QLineEdit::textChanged, this, [this](const QString& t) { E_CusChange(t); });

    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w))
            w->setFocusPolicy(Qt::TabFocus);
        w->installEventFilter(this);
    }
    SDBG->viewport()->installEventFilter(this);
    E_Cus->installEventFilter(this);
}

void TF_Business::bindKind(const QString& kind, const QString& title)
{
    kind_ = kind;
    setWindowTitle(title);
    EP->setText(QStringLiteral(" ") + title);
    applyLabels(kind.toStdString());

    model_ = new DatasetModel(lines(), this);
    model_->setColumns({column("Num", QStringLiteral("行号(F1)")),
                        column("CKMC", QStringLiteral("仓库")),
                        column("SPMC", QStringLiteral("商品名称"), {}, true),
                        column("XH", QStringLiteral("规格型号"), {}, true),
                        column("DW", QStringLiteral("单位")),
                        column("SL", QStringLiteral("数量"), {}, true),
                        column("DJ", QStringLiteral("单价"), kind == "PG" ? QString() : QStringLiteral("0.00"), true),
                        column("JE", QStringLiteral("金额"), kind == "PG" ? QString() : QStringLiteral("0.00")),
                        column("BX", QStringLiteral("保修说明"), {}, true),
                        column("BZ", QStringLiteral("备注"), {}, true)});
    SDBG->setModel(model_);
    grid_ = new GridBinding(SDBG, model_, this);
    // The goods name gets room for a full name; the free-text 备注 takes what is left.
    const int widths[] = {56, 80, 240, 80, 48, 72, 80, 80, 120, 120};
    for (int c = 0; c < 10; ++c)
        SDBG->setColumnWidth(c, widths[c]);
    fitColumnToCaption(SDBG, 0);
    SDBG->horizontalHeader()->setStretchLastSection(true);
    SDBG->setItemDelegateForColumn(2, new GoodsNameDelegate([this] { B_AddClick(); }, SDBG));
    SDBG->setItemDelegateForColumn(8, new PickListDelegate(warranty_, SDBG));
    SDBG->setCurrentIndex(model_->index(0, 2));

    connect(SDBG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur, const QModelIndex& prev) {
                updateSerialButton();
                if (busy_)
                    return;
                if (cur.column() == 0)
                    QMetaObject::invokeMethod(this, [this, row = cur.row()] {
                        SDBG->setCurrentIndex(model_->index(row, 2));
                    }, Qt::QueuedConnection);
                if (prev.isValid() && prev.column() == 2 && cur.column() != 2)
                    SDBGColumnChanged(prev.column(), prev.row());
            });
    // An edit of a line posted by the grid: the document is being changed.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        if (!busy_)
            showTotals();
    });
    // A line edited in the grid is posted at once: the document is being changed.
    auto edited = [this] {
        modified_ = true;
        lines().moveBy(0);
        showTotals();
    };
    connect(SDBG->itemDelegate(), &QAbstractItemDelegate::commitData, this, edited);
    connect(SDBG->itemDelegateForColumn(2), &QAbstractItemDelegate::commitData, this, edited);
    connect(SDBG->itemDelegateForColumn(8), &QAbstractItemDelegate::commitData, this, edited);
}

void TF_Business::applyLabels(const std::string& codeOrNumber)
{
    const documents::LabelSet& l = documents::labelsFor(codeOrNumber);
    auto q = [](std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); };
    L_Cus->setText(q(l.customer));
    L_Store->setText(q(l.keeper));
    L_Account->setText(q(l.account));
    L_Money->setText(q(l.money));
    LMoney->setText(q(l.cash));
    LAdd->setText(q(l.increase));
    LDel->setText(q(l.decrease));
}

std::string TF_Business::lineDatasetKind() const
{
    return kind_.toStdString();
}

db::Dataset& TF_Business::lines()
{
    return ew_.data.lines.lines(lineDatasetKind());
}

db::Dataset& TF_Business::serials()
{
    return ew_.data.lines.serials(lineDatasetKind());
}

TF_Business* TF_Business::open(TDM& tdm, EditorWindows& ew, QMdiArea& area, const QString& kind, const QString& title)
{
    const std::string tag = kind.toStdString();
    if (tdm.registry().contains(tag)) {
        for (QMdiSubWindow* sub : area.subWindowList()) {
            auto* w = qobject_cast<TF_Business*>(sub->widget());
            if (w && w->windowTitle() == title) {
                area.setActiveSubWindow(sub);
                return w;
            }
        }
        return nullptr;
    }
    auto* w = new TF_Business(tdm, ew);
    tdm.registry().add(tag);
    w->registered_ = true;
    area.addSubWindow(w);
    w->bindKind(kind, title);
    ew.data.lines.resetTotals(tag);
    {
        db::Connection conn = tdm.openLocal();
        w->newNumber(conn);
        w->loadSerials(conn);
    }
    w->setDefaults();
    w->show();
    for (QMdiSubWindow* sub : area.subWindowList())
        sub->showMaximized();
    return w;
}

TF_Business* TF_Business::openDraft(TDM& tdm, EditorWindows& ew, const QString& number, const QString& typeName,
                                    QWidget* parent)
{
    auto* w = new TF_Business(tdm, ew, parent);
    w->setWindowFlag(Qt::Dialog);
    w->setWindowModality(Qt::ApplicationModal);
    tdm.registry().add("YW");
    w->registered_ = true;
    w->bindKind(QStringLiteral("YW"), typeName);
    w->E_Code->setText(number);
    ew.data.lines.resetTotals("YW");
    {
        db::Connection conn = tdm.openLocal();
        w->loadSerials(conn);
        w->loadDraft(conn);
    }
    w->applyLabels(number.toStdString());
    w->B_Create->setEnabled(false);
    w->B_Del->setEnabled(true);
    return w;
}

void TF_Business::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return; // restored from minimised, or its tab chosen again: the document is as it was
    shown_ = true;
    E_Date->setFocus();
    cusLen_ = static_cast<int>(E_Cus->text().size());
    modified_ = false;
}

bool TF_Business::FormKeyDown(int key)
{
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
    case Qt::Key_F7:
        if (B_Create->isEnabled())
            B_CreateClick();
        return true;
    case Qt::Key_F8:
        if (B_Save->isEnabled())
            B_SaveClick();
        return true;
    case Qt::Key_F11:
        B_AddClick();
        return true;
    case Qt::Key_F12:
        B_DeleteClick();
        return true;
    default:
        return false;
    }
}

bool TF_Business::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        if (FormKeyDown(key))
            return true;
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ke->modifiers() == Qt::NoModifier) {
            // Enter moves on as Tab does; the fields with their own Enter action then run it.
            // The scan and card fields keep the focus for the next entry.
            if (watched == E_Serial) {
                E_SerialKeyPress();
                return true;
            }
            if (watched == E_Card) {
                E_CardKeyPress();
                return true;
            }
            QWidget* target = QApplication::focusWidget();
            if (target && !qobject_cast<QPushButton*>(target)) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QApplication::sendEvent(target, &tab);
                if (watched == E_Cus)
                    E_CusButtonClick();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == E_Cus) {
            E_CusButtonClick();
            return true;
        }
        break;
    case QEvent::FocusOut:
        if (busy_)
            break;
        if (watched == NE_Del || watched == NE_Add)
            NE_DelExit();
        else if (watched == NEMoney)
            NEMoneyExit();
        else if (watched == NEAdd)
            NEAddExit();
        else if (watched == NEDel)
            NEDelExit();
        else if (watched == DBLCB_Account)
            DBLCB_AccountExit();
        else if (watched == E_Cus)
            E_CusExit();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TF_Business::keyPressEvent(QKeyEvent* event)
{
    if (!FormKeyDown(event->key()))
        QWidget::keyPressEvent(event);
}

void TF_Business::closeEvent(QCloseEvent* event)
{
    if (editing() && !tdm_.SM().question(QString::fromUtf8(documents::kDiscardCloseQuestion))) {
        event->ignore();
        return;
    }
    lines().cancel();
    ew_.data.lines.discardAll(lineDatasetKind());
    ew_.data.lines.resetTotals(lineDatasetKind());
    serials().clearFilter();
    if (registered_) {
        tdm_.registry().remove(kind_.toStdString());
        registered_ = false;
    }
    event->accept();
}

} // namespace vanta
