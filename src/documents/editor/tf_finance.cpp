// TF_Finance: layout, openers, keys and closing. The document commands are in
// tf_finance_actions.cpp.
#include "documents/editor/tf_finance.h"

#include "app/tdm.h"
#include "app/ui_mdichild.h"
#include "documents/businessdocument.h"
#include "documents/documentkind.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "lists/grid/ui_gridbinding.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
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
        if (auto* e = qobject_cast<QLineEdit*>(w); e && amount_) {
            e->setValidator(editor::amountValidator(e));
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        return w;
    }

protected:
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

TF_Finance::TF_Finance(TDM& tdm, EditorWindows& ew, QWidget* parent) : QWidget(parent), tdm_(tdm), ew_(ew)
{
    setObjectName("TF_Finance");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("财务单"));
    buildLayout();
    deleted_.clear();
}

TF_Finance::~TF_Finance()
{
    if (registered_)
        tdm_.registry().remove(kind_.toStdString());
}

void TF_Finance::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);

    // Top bar: the title, then the commands.
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    EP = named(new QLabel(QStringLiteral(" 财务单"), this), "EP");
    QFont titleFont = EP->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    EP->setFont(titleFont);
    EP->setMinimumWidth(110);
    top->addWidget(EP);
    top->addStretch(1);
    B_Create = named(new QPushButton(QStringLiteral("新建(F7)"), this), "B_Create");
    B_Save = named(new QPushButton(QStringLiteral("保存(F8)"), this), "B_Save");
    B_Audit = named(new QPushButton(QStringLiteral("过账(F9)"), this), "B_Audit");
    B_Del = named(new QPushButton(QStringLiteral("删除(&D)"), this), "B_Del");
    B_Prior = named(new QPushButton(QStringLiteral("上一单(&U)"), this), "B_Prior");
    B_Next = named(new QPushButton(QStringLiteral("下一单(&N)"), this), "B_Next");
    B_Select = named(new QPushButton(QStringLiteral("选择账户(F11)"), this), "B_Select");
    B_Delete = named(new QPushButton(QStringLiteral("删除账户(F12)"), this), "B_Delete");
    MB_Print = named(new QToolButton(this), "MB_Print");
    MB_Print->setText(QStringLiteral("打印(&P)"));
    MB_Print->setPopupMode(QToolButton::MenuButtonPopup);
    MB_Print->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PM = named(new QMenu(this), "PM");
    N_Print = named(PM->addAction(QStringLiteral("打印单据")), "N_Print");
    N_Preview = named(PM->addAction(QStringLiteral("打印预览")), "N_Preview");
    N_Design = named(PM->addAction(QStringLiteral("设计报表")), "N_Design");
    MB_Print->setMenu(PM);
    B_Exit = named(new QPushButton(QStringLiteral("退出(&X)"), this), "B_Exit");
    for (QPushButton* b : {B_Create, B_Save, B_Audit, B_Del, B_Prior, B_Next})
        top->addWidget(b);
    top->addSpacing(10);
    top->addWidget(B_Select);
    top->addWidget(B_Delete);
    top->addSpacing(10);
    top->addWidget(MB_Print);
    top->addWidget(B_Exit);
    root->addLayout(top);
    B_Audit->setEnabled(false);
    B_Del->setEnabled(false);
    B_Next->setEnabled(false);

    // Header.
    auto* head = new QGridLayout;
    head->setHorizontalSpacing(8);
    head->setVerticalSpacing(6);
    L_Code = label(this, "L_Code", QStringLiteral("单据编号"));
    E_Code = named(new QLineEdit(this), "E_Code");
    E_Code->setReadOnly(true);
    L_Date = label(this, "L_Date", QStringLiteral("录单日期"));
    E_Date = editor::dateEdit(this, "E_Date");
    L_Cus = label(this, "L_Cus", QStringLiteral("客户名称"));
    E_Cus = named(new QLineEdit(this), "E_Cus");
    E_Cus->setReadOnly(true); // filled by the customer picker only
    QAction* cusButton = E_Cus->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                          QLineEdit::TrailingPosition);
    cusButton->setObjectName("E_CusButton");
    cusButton->setToolTip(QStringLiteral("选择客户"));
    connect(cusButton, &QAction::triggered, this, [this] { E_CusButtonClick(); });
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
    S_Server = named(new QLabel(this), "S_Server");
    S_Server->setStyleSheet(QStringLiteral("border: 2px solid red; border-radius: 12px; padding: 2px 8px;"));
    auto* serverLayout = new QHBoxLayout(S_Server);
    serverLayout->setContentsMargins(8, 2, 8, 2);
    L_Server = named(new QLabel(QStringLiteral("已上传"), S_Server), "L_Server");
    L_Server->setStyleSheet(QStringLiteral("color: red; border: none; font-weight: bold;"));
    serverLayout->addWidget(L_Server);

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
    head->setColumnStretch(1, 3);
    head->setColumnStretch(3, 2);
    head->setColumnStretch(5, 3);
    root->addLayout(head);

    // Line grid.
    SDBG = named(new QTableView(this), "SDBG");
    SDBG->verticalHeader()->hide();
    SDBG->setTabKeyNavigation(true);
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
    S_Server->hide();
    L_Server->hide();

    editor::fillLookup(DBLCB_Manage, tdm_.Q_ZY, "姓名");
    editor::fillLookup(DBLCB_Maker, tdm_.Q_ZY, "姓名");

    connect(B_Create, &QPushButton::clicked, this, [this] { B_CreateClick(); });
    connect(B_Save, &QPushButton::clicked, this, [this] { B_SaveClick(); });
    connect(B_Del, &QPushButton::clicked, this, [this] { B_DelClick(); });
    connect(B_Prior, &QPushButton::clicked, this, [this] { B_PriorClick(); });
    connect(B_Next, &QPushButton::clicked, this, [this] { B_NextClick(); });
    connect(B_Audit, &QPushButton::clicked, this, [this] { B_AuditClick(); });
    connect(B_Select, &QPushButton::clicked, this, [this] { B_SelectClick(); });
    connect(B_Delete, &QPushButton::clicked, this, [this] { B_DeleteClick(); });
    connect(B_Exit, &QPushButton::clicked, this, [this] { closeMdiChild(this); });
    connect(MB_Print, &QToolButton::clicked, this, [this] { N_PrintClick(); });
    connect(N_Print, &QAction::triggered, this, [this] { N_PrintClick(); });
    connect(N_Preview, &QAction::triggered, this, [this] { N_PreviewClick(); });
    connect(N_Design, &QAction::triggered, this, [this] { N_DesignClick(); });

    // The window previews every key of its controls.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w))
            w->setFocusPolicy(Qt::TabFocus);
        w->installEventFilter(this);
    }
    SDBG->viewport()->installEventFilter(this);
}

void TF_Finance::bindKind(const QString& kind, const QString& title)
{
    kind_ = kind;
    setWindowTitle(title);
    EP->setText(QStringLiteral(" ") + title);
    const auto caption = documents::labelsFor(kind.toStdString()).customer;
    L_Cus->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));

    model_ = new DatasetModel(lines(), this);
    model_->setColumns({column("Num", QStringLiteral("行号")),
                        column("ZHBH", QStringLiteral("账户编号")),
                        column("ZHMC", QStringLiteral("账户名称")),
                        column("JE", QStringLiteral("金额"), QStringLiteral("0.00"), true),
                        column("BZ", QStringLiteral("备注"), {}, true)});
    SDBG->setModel(model_);
    grid_ = new GridBinding(SDBG, model_, this);
    const int widths[] = {32, 120, 160, 112, 256};
    for (int c = 0; c < 5; ++c)
        SDBG->setColumnWidth(c, widths[c]);
    SDBG->horizontalHeader()->setStretchLastSection(true);
    SDBG->verticalHeader()->setDefaultSectionSize(24);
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
    connect(SDBG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
                if (!busy_ && cur.column() == ColNum) // the row number is not a place to stand
                    QMetaObject::invokeMethod(this, [this, row = cur.row()] {
                        SDBG->setCurrentIndex(model_->index(row, ColName));
                    }, Qt::QueuedConnection);
            });
}

db::Dataset& TF_Finance::lines()
{
    return ew_.data.lines.lines(kind_.toStdString());
}

TF_Finance* TF_Finance::open(TDM& tdm, EditorWindows& ew, QMdiArea& area, const QString& kind, const QString& title)
{
    const std::string tag = kind.toStdString();
    if (tdm.registry().contains(tag)) {
        for (QMdiSubWindow* sub : area.subWindowList()) {
            auto* w = qobject_cast<TF_Finance*>(sub->widget());
            if (w && w->kindCode() == kind) {
                area.setActiveSubWindow(sub);
                return w;
            }
        }
        return nullptr;
    }
    auto* w = new TF_Finance(tdm, ew);
    tdm.registry().add(tag);
    w->registered_ = true;
    area.addSubWindow(w);
    w->bindKind(kind, title);
    {
        db::Connection conn = tdm.openLocal();
        w->startNew(conn);
    }
    w->show();
    for (QMdiSubWindow* sub : area.subWindowList())
        sub->showMaximized();
    return w;
}

TF_Finance* TF_Finance::openDraft(TDM& tdm, EditorWindows& ew, const QString& number, const QString& typeName,
                                  QWidget* parent)
{
    auto* w = new TF_Finance(tdm, ew, parent);
    w->setWindowFlag(Qt::Dialog);
    w->setWindowModality(Qt::ApplicationModal);
    tdm.registry().add("CW");
    w->registered_ = true;
    w->bindKind(QStringLiteral("CW"), typeName);
    w->E_Code->setText(number);
    {
        db::Connection conn = tdm.openLocal();
        w->loadDraft(conn);
    }
    const auto caption = documents::labelsFor(number.toStdString()).customer;
    w->L_Cus->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    w->B_Create->setEnabled(false);
    w->B_Del->setEnabled(true);
    w->resize(1000, 620);
    return w;
}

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

void TF_Finance::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return; // restored from minimised or its tab chosen again: the document is as it was
    shown_ = true;
    E_Date->setFocus();
    modified_ = false;
}

bool TF_Finance::FormKeyDown(int key)
{
    // The command keys act whether or not their buttons are enabled.
    switch (key) {
    case Qt::Key_F7:
        B_CreateClick();
        return true;
    case Qt::Key_F8:
        B_SaveClick();
        return true;
    case Qt::Key_F11:
        B_SelectClick();
        return true;
    case Qt::Key_F12:
        B_DeleteClick();
        return true;
    default:
        return false;
    }
}

bool TF_Finance::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        if (FormKeyDown(key))
            return true;
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ke->modifiers() == Qt::NoModifier) {
            if (watched == E_Cus) {
                E_CusButtonClick();
                return true;
            }
            // Enter moves on as Tab does; in the grid to the next column.
            QWidget* target = QApplication::focusWidget();
            if (target && !qobject_cast<QPushButton*>(target) && !qobject_cast<QToolButton*>(target)) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QApplication::sendEvent(target, &tab);
                return true;
            }
        }
        if (watched == SDBG && accountKey(ke->text()))
            return true;
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == E_Cus) {
            E_CusButtonClick();
            return true;
        }
        if (watched == SDBG->viewport()) {
            const QModelIndex at = SDBG->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (at.isValid() && (at.column() == ColNumber || at.column() == ColName)) {
                SDBG->setCurrentIndex(at);
                B_SelectClick();
                return true;
            }
        }
        break;
    case QEvent::FocusOut:
        if (watched == SDBG && !busy_)
            showTotals(); // the total is shown when the grid is left
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TF_Finance::keyPressEvent(QKeyEvent* event)
{
    if (!FormKeyDown(event->key()))
        QWidget::keyPressEvent(event);
}

void TF_Finance::closeEvent(QCloseEvent* event)
{
    if (editing() && !tdm_.SM().question(QString::fromUtf8(documents::kDiscardCloseQuestion))) {
        event->ignore();
        return;
    }
    if (SDBG->model())
        SDBG->closePersistentEditor(SDBG->currentIndex());
    lines().cancel();
    ew_.data.lines.discardAll(kind_.toStdString());
    ew_.data.lines.resetTotals(kind_.toStdString());
    if (registered_) {
        tdm_.registry().remove(kind_.toStdString());
        registered_ = false;
    }
    event->accept();
}

} // namespace vanta
