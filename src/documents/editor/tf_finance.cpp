// TF_Finance: layout, openers, keys and closing. The document commands are in
// tf_finance_actions.cpp.
#include "documents/editor/tf_finance.h"

#include "shell/tdm.h"
#include "documents/saving/businessdocument.h"
#include "documents/documentkind.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "grid/ui_gridbinding.h"
#include "grid/ui_gridhelpers.h"
#include "printing/reportprepare.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace vanta {

using editor::label;
using editor::named;

namespace {

// Binds this editor to the money family and its money report, prepared by PrepareMoneyReport, with
// Increase as the cash plan's follower.
const EditorFamily kMoneyEditor{documents::kMoneyFamily, printing::ReportKind::Money, &printing::PrepareMoneyReport, false,
                                documents::CashPlan::Follower::Increase};

// Grid columns: row number, account number, account name, amount, remark.
enum Column { ColNum, ColNumber, ColName, ColAmount, ColRemark };

// The account number and name cells: read-only, with an ellipsis button drawn at the right of
// the current row's cell; a click on it opens the account picker.
class AccountCellDelegate : public QStyledItemDelegate {
public:
    AccountCellDelegate(std::function<void()> pick, QObject* parent)
        : QStyledItemDelegate(parent), pick_(std::move(pick))
    {
    }
    // The default cell is painted first; the ellipsis button is drawn over it only in the focused
    // cell.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(p, option, index);
        if (!(option.state & QStyle::State_HasFocus))
            return;
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = QStringLiteral("…");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, p, w);
    }
    // A mouse release inside the button rect calls the picker through a queued call on the parent,
    // so the picker opens after this event has been handled. The event is then consumed, and all
    // other events are left unhandled.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex&) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            buttonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            QMetaObject::invokeMethod(parent(), pick_, Qt::QueuedConnection);
            return true;
        }
        return false;
    }

private:
    static QRect buttonRect(const QRect& cell)
    {
        // The button is square-ish but at most 22 wide: a 24-high cell gives min(28, 22) = 22, and
        // a 16-high cell gives 20. It is aligned to the cell's right edge.
        const int w = std::min(cell.height() + 4, 22);
        return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
    }
    std::function<void()> pick_;
};

// The amount and remark cells: Enter commits the cell and moves on to the next one, as Tab does;
// amounts take a decimal point whatever the locale.
class LineCellDelegate : public QStyledItemDelegate {
public:
    LineCellDelegate(bool amount, QObject* parent) : QStyledItemDelegate(parent), amount_(amount) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // Only the amount column gets the validator and right alignment; the remark editor stays a
        // plain line edit.
        if (auto* e = qobject_cast<QLineEdit*>(w); e && amount_) {
            e->setValidator(editor::amountValidator(e));
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        return w;
    }

protected:
    // Enter is consumed after the commit and a close with EditNextItem; other keys go to the
    // default filter.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* w = static_cast<QWidget*>(object);
                emit commitData(w);
                emit closeEditor(w, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    bool amount_;
};

} // namespace

TF_Finance::TF_Finance(TDM& tdm, EditorWindows& ew, QWidget* parent)
    : DocumentEditorWindow(tdm, ew, kMoneyEditor, parent)
{
    setObjectName("TF_Finance");
    setWindowTitle(QStringLiteral("财务单"));
    buildLayout();
    // The deleted-lines list starts empty.
    doc_.deletedLines.clear();
}

TF_Finance::~TF_Finance() = default;

void TF_Finance::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);

    // Top bar: the title, then the commands.
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    makeTitle(QStringLiteral(" 财务单"));
    EP->setMinimumWidth(110);
    top->addWidget(EP);
    top->addStretch(1);
    makeCommands();
    B_Select = named(new QPushButton(QStringLiteral("选择账户(F11)"), this), "B_Select");
    B_Delete = named(new QPushButton(QStringLiteral("删除账户(F12)"), this), "B_Delete");
    makePrintCommands();
    MB_Print->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QPushButton* b : {B_Create, B_Save, B_Audit, B_Del, B_Prior, B_Next})
        top->addWidget(b);
    top->addSpacing(10);
    top->addWidget(B_Select);
    top->addWidget(B_Delete);
    top->addSpacing(10);
    top->addWidget(MB_Print);
    top->addWidget(B_Exit);
    root->addLayout(top);

    // Header.
    auto* head = new QGridLayout;
    head->setHorizontalSpacing(8);
    head->setVerticalSpacing(6);
    makeCodeAndDate(QStringLiteral("录单日期"));
    QAction* cusButton = makeCustomerField();
    E_Cus->setReadOnly(true); // filled by the customer picker only
    cusButton->setToolTip(QStringLiteral("选择客户"));
    L_Manage = label(this, "L_Manage", QStringLiteral("经手人"));
    DBLCB_Manage = named(new QComboBox(this), "DBLCB_Manage");
    L_Brief = label(this, "L_Brief", QStringLiteral("单据摘要"));
    E_Brief = named(new QLineEdit(this), "E_Brief");
    L_Note = label(this, "L_Note", QStringLiteral("附加说明"));
    E_Note = named(new QLineEdit(this), "E_Note");
    L_Maker = label(this, "L_Maker", QStringLiteral("制单人"));
    DBLCB_Maker = named(new QComboBox(this), "DBLCB_Maker");
    LSumMoney = label(this, "LSumMoney", QStringLiteral("合计金额:"));
    L_SumMoney = named(new QLabel(QStringLiteral("0"), this), "L_SumMoney");
    L_SumMoney->setMinimumWidth(110);
    L_SumMoney->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont sumFont = L_SumMoney->font();
    sumFont.setBold(true);
    sumFont.setPointSize(sumFont.pointSize() + 3);
    L_SumMoney->setFont(sumFont);
    LSumMoney->setFont(sumFont);
    makeUploadStamp(false);

    head->addWidget(L_Code, 0, 0);
    head->addWidget(E_Code, 0, 1);
    head->addWidget(L_Date, 0, 2);
    head->addWidget(E_Date, 0, 3, Qt::AlignLeft);
    E_Date->setMinimumWidth(150);
    head->addWidget(L_Manage, 0, 4);
    head->addWidget(DBLCB_Manage, 0, 5);
    head->addWidget(L_Cus, 1, 0);
    head->addWidget(E_Cus, 1, 1, 1, 3);
    head->addWidget(L_Maker, 1, 4);
    head->addWidget(DBLCB_Maker, 1, 5);
    head->addWidget(L_Brief, 2, 0);
    head->addWidget(E_Brief, 2, 1, 1, 3);
    head->addWidget(L_Note, 2, 4);
    head->addWidget(E_Note, 2, 5);
    // Columns 1, 3 and 5 hold the fields and share the spare width 3:2:3; the caption columns keep
    // their natural width.
    head->setColumnStretch(1, 3);
    head->setColumnStretch(3, 2);
    head->setColumnStretch(5, 3);
    root->addLayout(head);

    // Line grid.
    makeGrid();
    SDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    SDBG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    root->addWidget(SDBG, 1);

    // Footer: the uploaded mark and the total.
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(S_Server);
    foot->addSpacing(16);
    foot->addWidget(LSumMoney);
    foot->addWidget(L_SumMoney);
    root->addLayout(foot);

    // Both people boxes are filled from the names in Q_ZY, and followLookups keeps them tied to
    // that dataset.
    editor::fillLookup(DBLCB_Manage, tdm_.Q_ZY, "姓名");
    editor::fillLookup(DBLCB_Maker, tdm_.Q_ZY, "姓名");
    editor::followLookups(this, tdm_.Q_ZY, {DBLCB_Manage, DBLCB_Maker}, "姓名");

    connectCommands();
    connect(B_Select, &QPushButton::clicked, this, [this] { B_SelectClick(); });

    // The window previews every key of its controls.
    watchControls();
}

void TF_Finance::bindKind(const QString& kind, const QString& title)
{
    bindTitle(kind, title);
    captionCustomer(kind.toStdString());

    bindGrid({column("Num", QStringLiteral("行号")),
              column("ZHBH", QStringLiteral("账户编号")),
              column("ZHMC", QStringLiteral("账户名称")),
              column("JE", QStringLiteral("金额"), QStringLiteral("0.00"), true),
              column("BZ", QStringLiteral("备注"), {}, true)},
             {32, 120, 160, 112, 256});
    SDBG->horizontalHeader()->setStretchLastSection(true);
    fitColumnsToContents(SDBG); // the 行号 caption
    SDBG->verticalHeader()->setDefaultSectionSize(24);
    // The account number and name columns share one delegate, parented to the window, so its
    // queued pick runs on the window. The amount and remark delegates are parented to the grid.
    auto* account = new AccountCellDelegate([this] { B_SelectClick(); }, this);
    SDBG->setItemDelegateForColumn(ColNumber, account);
    SDBG->setItemDelegateForColumn(ColName, account);
    auto* amount = new LineCellDelegate(true, SDBG);
    auto* remark = new LineCellDelegate(false, SDBG);
    SDBG->setItemDelegateForColumn(ColAmount, amount);
    SDBG->setItemDelegateForColumn(ColRemark, remark);
    SDBG->setCurrentIndex(model_->index(0, ColName));

    // A cell edited in the grid is posted at once: the document is being changed.
    for (QAbstractItemDelegate* d : {static_cast<QAbstractItemDelegate*>(amount), static_cast<QAbstractItemDelegate*>(remark)})
        connect(d, &QAbstractItemDelegate::commitData, this, [this] { lineEdited(); });
    // While busy_ is set (loading), the current cell is not adjusted; otherwise the new cell and
    // ColName go to stayOffRowNumber.
    connect(SDBG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
                if (!busy_)
                    stayOffRowNumber(cur, ColName);
            });
}

// When the kind's tag is already registered, the open window with the same kind code is brought
// forward instead. Otherwise the tag is registered before the window joins the area, the grid is
// bound, and a new document is started on a local connection that closes before the window is
// shown.
TF_Finance* TF_Finance::open(TDM& tdm, EditorWindows& ew, QMdiArea& area, const QString& kind, const QString& title)
{
    const std::string tag = kind.toStdString();
    if (tdm.registry().contains(tag))
        return bringForward<TF_Finance>(area, [&](const TF_Finance* w) { return w->kindCode() == kind; });
    auto* w = new TF_Finance(tdm, ew);
    w->registerKind(tag);
    area.addSubWindow(w);
    w->bindKind(kind, title);
    {
        db::Connection conn = tdm.openLocal();
        w->startNew(conn);
    }
    w->showInArea(area);
    return w;
}

// The draft is read under the given number before the customer caption is chosen from that number.
// New is disabled and the document counts as stored.
TF_Finance* TF_Finance::openDraft(TDM& tdm, EditorWindows& ew, const QString& number, const QString& typeName,
                                  QWidget* parent)
{
    auto* w = new TF_Finance(tdm, ew, parent);
    w->becomeDraftDialog("CW");
    w->bindKind(QStringLiteral("CW"), typeName);
    w->E_Code->setText(number);
    {
        db::Connection conn = tdm.openLocal();
        w->loadDraft(conn);
    }
    w->captionCustomer(number.toStdString());
    w->B_Create->setEnabled(false);
    w->setStored(true);
    w->resize(1000, 620);
    return w;
}

void TF_Finance::captionCustomer(const std::string& codeOrNumber)
{
    const auto caption = documents::labelsFor(codeOrNumber).customer;
    L_Cus->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

// show() alone returns at once, so a local event loop waits for the window's destroyed signal. The
// result is what was written through savedOut_ while the window was open.
bool TF_Finance::exec()
{
    // The window frees itself when it closes; the loop ends with it.
    bool saved = false;
    savedOut_ = &saved;
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    return saved;
}

bool TF_Finance::enterPressed(QObject* watched)
{
    if (watched == E_Cus) {
        E_CusButtonClick();
        return true;
    }
    // Enter moves on as Tab does; in the grid to the next column.
    return moveOnAsTab(true);
}

bool TF_Finance::keyPressed(QObject* watched, QKeyEvent* event)
{
    // Only keys typed in the grid reach accountKey, which gets the key's text; other widgets' keys
    // pass on.
    return watched == SDBG && accountKey(event->text());
}

bool TF_Finance::doubleClicked(QObject* watched, QMouseEvent* event)
{
    // Mouse events of a table arrive at its viewport, so the viewport is what is compared. Double
    // clicks elsewhere go to the base class, and in the grid only the account columns open the
    // picker.
    if (watched != SDBG->viewport())
        return DocumentEditorWindow::doubleClicked(watched, event);
    const QModelIndex at = SDBG->indexAt(event->position().toPoint());
    if (!at.isValid() || (at.column() != ColNumber && at.column() != ColName))
        return false;
    SDBG->setCurrentIndex(at);
    B_SelectClick();
    return true;
}

void TF_Finance::focusLeft(QObject* watched, Qt::FocusReason)
{
    if (watched == SDBG)
        showTotals(); // the total is shown when the grid is left
}

void TF_Finance::closing()
{
    // An open editor is closed before the lines are discarded, and this is skipped when no model
    // was bound.
    if (SDBG->model())
        SDBG->closePersistentEditor(SDBG->currentIndex());
    discardLines();
}

} // namespace vanta
