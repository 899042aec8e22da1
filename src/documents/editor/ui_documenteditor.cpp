// DocumentEditorWindow: the shared layout pieces, binding, opening, keys, showing and closing.
// The shared document commands are in ui_documenteditor_actions.cpp.
#include "documents/editor/ui_documenteditor.h"

#include "shell/tdm.h"
#include "shell/ui_mdichild.h"
#include "documents/saving/businessdocument.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "grid/ui_datagrid.h"
#include "grid/ui_gridbinding.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace vanta {

using editor::label;
using editor::named;

DocumentEditorWindow::DocumentEditorWindow(TDM& tdm, EditorWindows& ew, const EditorFamily& family, QWidget* parent)
    : QWidget(parent), tdm_(tdm), ew_(ew), family_(family), doc_(family.planFollower)
{
    // Closing the window destroys it, so nothing may keep a pointer to it after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
}

DocumentEditorWindow::~DocumentEditorWindow()
{
    // closeEvent clears registered_ once it has removed the tag, so the tag is removed here only
    // when the window is destroyed without that close path.
    if (registered_)
        tdm_.registry().remove(kind_.toStdString());
}

// ---- layout pieces ----

void DocumentEditorWindow::makeTitle(const QString& text)
{
    EP = named(new QLabel(text, this), "EP");
    QFont titleFont = EP->font();
    // The title is drawn 6 points larger than the widget's font and in bold.
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    EP->setFont(titleFont);
}

void DocumentEditorWindow::makeCommands()
{
    B_Create = named(new QPushButton(QStringLiteral("新建(F7)"), this), "B_Create");
    B_Save = named(new QPushButton(QStringLiteral("保存(F8)"), this), "B_Save");
    B_Audit = named(new QPushButton(QStringLiteral("过账(F9)"), this), "B_Audit");
    B_Del = named(new QPushButton(QStringLiteral("删除(&D)"), this), "B_Del");
    B_Prior = named(new QPushButton(QStringLiteral("上一单(&U)"), this), "B_Prior");
    B_Next = named(new QPushButton(QStringLiteral("下一单(&N)"), this), "B_Next");
    // 过账 and 下一单 start disabled, and setStored(false) puts the commands in their state for a
    // document that has not been stored.
    B_Audit->setEnabled(false);
    setStored(false);
    B_Next->setEnabled(false);
}

void DocumentEditorWindow::makePrintCommands()
{
    MB_Print = named(new QToolButton(this), "MB_Print");
    MB_Print->setText(QStringLiteral("打印(&P)"));
    MB_Print->setPopupMode(QToolButton::MenuButtonPopup);
    PM = named(new QMenu(this), "PM");
    N_Print = named(PM->addAction(QStringLiteral("打印单据")), "N_Print");
    N_Preview = named(PM->addAction(QStringLiteral("打印预览")), "N_Preview");
    N_Design = named(PM->addAction(QStringLiteral("设计报表")), "N_Design");
    MB_Print->setMenu(PM);
    B_Exit = named(new QPushButton(QStringLiteral("退出(&X)"), this), "B_Exit");
}

void DocumentEditorWindow::makeCodeAndDate(const QString& dateCaption)
{
    L_Code = label(this, "L_Code", QStringLiteral("单据编号"));
    E_Code = named(new QLineEdit(this), "E_Code");
    E_Code->setReadOnly(true);
    L_Date = label(this, "L_Date", dateCaption);
    E_Date = editor::dateEdit(this, "E_Date");
}

QAction* DocumentEditorWindow::makeCustomerField()
{
    L_Cus = label(this, "L_Cus", QStringLiteral("客户名称"));
    E_Cus = named(new QLineEdit(this), "E_Cus");
    // The customer field's trailing button runs E_CusButtonClick. It is returned so the caller can
    // adjust it further.
    QAction* button =
        E_Cus->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    button->setObjectName("E_CusButton");
    connect(button, &QAction::triggered, this, [this] { E_CusButtonClick(); });
    return button;
}

void DocumentEditorWindow::makeGrid()
{
    SDBG = named(new DataGrid(this), "SDBG");
    SDBG->verticalHeader()->hide();
    SDBG->setTabKeyNavigation(true);
}

void DocumentEditorWindow::makeUploadStamp(bool fitText)
{
    S_Server = named(new QLabel(this), "S_Server");
    S_Server->setStyleSheet(QStringLiteral("border: 2px solid red; border-radius: 12px; padding: 2px 8px;"));
    auto* serverLayout = new QHBoxLayout(S_Server);
    serverLayout->setContentsMargins(8, 2, 8, 2);
    L_Server = named(new QLabel(QStringLiteral("已上传"), S_Server), "L_Server");
    L_Server->setStyleSheet(QStringLiteral("color: red; border: none; font-weight: bold;"));
    serverLayout->addWidget(L_Server);
    // When fitText is false, the stamp gets no minimum size from its text.
    if (fitText) {
        // A label's own size ignores its layout: the stamp is sized for the text it holds
        // (measured while the text still counts as shown).
        L_Server->ensurePolished();
        S_Server->setMinimumSize(serverLayout->totalSizeHint() + QSize(6, 6));
    }
    S_Server->hide();
    L_Server->hide();
}

void DocumentEditorWindow::connectCommands()
{
    connect(B_Create, &QPushButton::clicked, this, [this] { B_CreateClick(); });
    connect(B_Save, &QPushButton::clicked, this, [this] { B_SaveClick(); });
    connect(B_Del, &QPushButton::clicked, this, [this] { B_DelClick(); });
    connect(B_Prior, &QPushButton::clicked, this, [this] { B_PriorClick(); });
    connect(B_Next, &QPushButton::clicked, this, [this] { B_NextClick(); });
    connect(B_Audit, &QPushButton::clicked, this, [this] { B_AuditClick(); });
    connect(B_Delete, &QPushButton::clicked, this, [this] { B_DeleteClick(); });
    connect(B_Exit, &QPushButton::clicked, this, [this] { closeMdiChild(this); });
    connect(MB_Print, &QToolButton::clicked, this, [this] { N_PrintClick(); });
    connect(N_Print, &QAction::triggered, this, [this] { N_PrintClick(); });
    connect(N_Preview, &QAction::triggered, this, [this] { N_PreviewClick(); });
    connect(N_Design, &QAction::triggered, this, [this] { N_DesignClick(); });
}

void DocumentEditorWindow::watchControls()
{
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w))
            w->setFocusPolicy(Qt::TabFocus);
        // The filter goes on every child that exists when this is called, so the layout must be
        // built first. The grid's viewport is added separately because mouse events arrive there
        // rather than at the view.
        w->installEventFilter(this);
    }
    SDBG->viewport()->installEventFilter(this);
}

// ---- binding ----

void DocumentEditorWindow::bindTitle(const QString& kind, const QString& title)
{
    kind_ = kind;
    setWindowTitle(title);
    // The title label shows the title with a leading space.
    EP->setText(QStringLiteral(" ") + title);
}

void DocumentEditorWindow::bindGrid(std::vector<DatasetColumn> columns, std::initializer_list<int> widths)
{
    model_ = new DatasetModel(lines(), this);
    model_->setColumns(std::move(columns));
    SDBG->setModel(model_);
    grid_ = new GridBinding(SDBG, model_, this);
    int c = 0;
    // Widths are applied in order from column 0. Columns beyond the given widths keep their
    // default width.
    for (int width : widths)
        SDBG->setColumnWidth(c++, width);
}

void DocumentEditorWindow::stayOffRowNumber(const QModelIndex& current, int column)
{
    // Column 0 holds the row number. Moving the cursor off it is queued so the move runs after the
    // view has finished the change that put it there.
    if (current.column() == 0)
        QMetaObject::invokeMethod(
            this, [this, row = current.row(), column] { SDBG->setCurrentIndex(model_->index(row, column)); },
            Qt::QueuedConnection);
}

// ---- opening ----

void DocumentEditorWindow::registerKind(const std::string& tag)
{
    tdm_.registry().add(tag);
    // registered_ tells closeEvent and the destructor to remove the tag again.
    registered_ = true;
}

void DocumentEditorWindow::becomeDraftDialog(const std::string& tag)
{
    // A draft dialog is a separate application-modal window rather than an MDI child, and it
    // registers its tag as an editor does.
    setWindowFlag(Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    registerKind(tag);
}

void DocumentEditorWindow::showInArea(QMdiArea& area)
{
    show();
    // Every subwindow in the area is maximised, not only the one holding this editor.
    for (QMdiSubWindow* sub : area.subWindowList())
        sub->showMaximized();
}

// ---- keys, showing, closing ----

bool DocumentEditorWindow::keyActs(const QPushButton* button) const
{
    // In families whose keys follow buttons, a function key acts only while its button is enabled.
    // In other families it always acts.
    return !family_.keysFollowButtons || button->isEnabled();
}

bool DocumentEditorWindow::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F7:
        if (keyActs(B_Create))
            B_CreateClick();
        return true;
    case Qt::Key_F8:
        if (keyActs(B_Save))
            B_SaveClick();
        return true;
    case Qt::Key_F11:
        pickLines();
        return true;
    case Qt::Key_F12:
        B_DeleteClick();
        return true;
    default:
        return false;
    }
}

bool DocumentEditorWindow::moveOnAsTab(bool toolButtonsKeepEnter)
{
    QWidget* target = QApplication::focusWidget();
    // Enter becomes Tab on the focused widget, except on push buttons and, when the caller asks,
    // on tool buttons, which keep Enter as a click.
    if (!target || qobject_cast<QPushButton*>(target) || (toolButtonsKeepEnter && qobject_cast<QToolButton*>(target)))
        return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(target, &tab);
    return true;
}

bool DocumentEditorWindow::keyPressed(QObject*, QKeyEvent*) { return false; }

bool DocumentEditorWindow::doubleClicked(QObject* watched, QMouseEvent*)
{
    if (watched != E_Cus)
        return false;
    E_CusButtonClick();
    return true;
}

void DocumentEditorWindow::focusLeft(QObject*, Qt::FocusReason) {}

bool DocumentEditorWindow::commandKey(const QKeyEvent* event) const
{
    const Qt::KeyboardModifiers m = event->modifiers();
    // In plainKeysOnly families, only unmodified or keypad keys count as commands, so Ctrl+F8 does
    // not save. Other families accept any modifiers.
    return !family_.plainKeysOnly || m == Qt::NoModifier || m == Qt::KeypadModifier;
}

bool DocumentEditorWindow::enterKey(const QKeyEvent* event) const
{
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers m = event->modifiers();
    // Shift+Enter is never treated as Enter. Keypad Enter carrying KeypadModifier counts only in
    // plainKeysOnly families.
    return m == Qt::NoModifier || (family_.plainKeysOnly && m == Qt::KeypadModifier);
}

bool DocumentEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Command keys are checked first, then Enter, then the subclass's own keys. Whichever step
        // handles the key consumes it.
        if (commandKey(ke) && FormKeyDown(ke->key()))
            return true;
        if (enterKey(ke) && enterPressed(watched))
            return true;
        if (keyPressed(watched, ke))
            return true;
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (doubleClicked(watched, static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::FocusOut:
        // Focus-out is ignored while busy_ is set, so loading or clearing a document does not
        // trigger focusLeft.
        if (!busy_)
            focusLeft(watched, static_cast<QFocusEvent*>(event)->reason());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DocumentEditorWindow::keyPressEvent(QKeyEvent* event)
{
    if (!commandKey(event) || !FormKeyDown(event->key()))
        QWidget::keyPressEvent(event);
}

void DocumentEditorWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return; // restored from minimised, or its tab chosen again: the document is as it was
    shown_ = true;
    // On the first show only, focus goes to the date and the modified flag is cleared, so edits
    // made while the window was being set up do not count as changes.
    E_Date->setFocus();
    doc_.modified = false;
}

void DocumentEditorWindow::closeEvent(QCloseEvent* event)
{
    // The discard question is asked only while editing(). Declining keeps the window open, and
    // neither closing nor the registry removal runs.
    if (editing() && !tdm_.SM().question(QString::fromUtf8(documents::kDiscardCloseQuestion))) {
        event->ignore();
        return;
    }
    closing();
    if (registered_) {
        tdm_.registry().remove(kind_.toStdString());
        registered_ = false;
    }
    event->accept();
}

} // namespace vanta
