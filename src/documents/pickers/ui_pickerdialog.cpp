/*
 * Base dialog for the pickers. It builds a caption row, a top row with search-field chooser,
 * search text and 同步 button, the grid, and a bottom row with record label, select and exit
 * buttons, and it wraps the subclass's dataset in a DatasetModel. A subclass must call setColumns
 * once to bind the grid. Every child widget gets this dialog as event filter, so key presses reach
 * eventFilter first: Enter in the search text, grid or chooser calls choose(), and other keys go
 * through FormKeyDown to the subclass's extraKey. Each change of search text or chooser calls
 * applyFilter.
 */
#include "documents/pickers/ui_pickerdialog.h"

#include "shell/tdm.h"
#include "grid/ui_datagrid.h"
#include "grid/ui_gridhelpers.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vanta {

PickerDialog::PickerDialog(TDM& tdm, db::Dataset& ds, const QString& caption, const QStringList& findItems,
                           const QString& findLabel, QWidget* parent)
    : QDialog(parent), tdm_(tdm), ds_(ds)
{
    setWindowTitle(caption);
    setModal(true);
    resize(640, 453);
    setMinimumSize(640, 360);

    layout_ = new QVBoxLayout(this);
    auto* labels = new QLabel(findLabel, this);
    layout_->addWidget(labels);
    topRow_ = new QHBoxLayout;
    CB_Find = new QComboBox(this);
    CB_Find->setObjectName("CB_Find");
    CB_Find->addItems(findItems);
    CB_Find->setCurrentIndex(0);
    CB_Find->setMinimumWidth(130);
    E_Find = new QLineEdit(this);
    E_Find->setObjectName("E_Find");
    B_Requery = new QPushButton(QStringLiteral("同步(&R)"), this);
    B_Requery->setObjectName("B_Requery");
    topRow_->addWidget(CB_Find);
    topRow_->addWidget(E_Find, 1);
    topRow_->addWidget(B_Requery);
    layout_->addLayout(topRow_);

    SDBG = new DataGrid(this);
    SDBG->setObjectName("SDBG");
    SDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    SDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    SDBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SDBG->setTabKeyNavigation(false);
    SDBG->verticalHeader()->hide();
    SDBG->horizontalHeader()->setStretchLastSection(true);
    layout_->addWidget(SDBG, 1);

    bottomRow_ = new QHBoxLayout;
    L_Rec = new QLabel(this);
    L_Rec->setObjectName("L_Rec");
    B_Select = new QPushButton(this);
    B_Select->setObjectName("B_Select");
    B_Exit = new QPushButton(QStringLiteral("退出(&X)"), this);
    B_Exit->setObjectName("B_Exit");
    // With autoDefault off, no button takes Enter; eventFilter routes it to choose() instead.
    B_Select->setAutoDefault(false);
    B_Exit->setAutoDefault(false);
    B_Requery->setAutoDefault(false);
    bottomRow_->addWidget(L_Rec, 1);
    bottomRow_->addWidget(B_Select);
    bottomRow_->addWidget(B_Exit);
    layout_->addLayout(bottomRow_);

    model_ = new DatasetModel(ds, this);

    // Filtering runs on every keystroke, not only on Enter.
    connect(E_Find, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(CB_Find, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(B_Select, &QPushButton::clicked, this, [this] { choose(); });
    connect(B_Exit, &QPushButton::clicked, this, &QDialog::reject);
    // A double click on any row picks the current row, through the same choose() as Enter.
    connect(SDBG, &QTableView::doubleClicked, this, [this] { choose(); });
}

void PickerDialog::setColumns(std::vector<DatasetColumn> columns)
{
    model_->setColumns(std::move(columns));
    SDBG->setModel(model_);
    // grid_ exists only after this call. The Up and Down handling in FormKeyDown uses it
    // unchecked, so setColumns must run before the dialog gets keys.
    grid_ = new GridBinding(SDBG, model_, this);
    grid_->enableTitleSorting();
    grid_->setRecordLabel(L_Rec);
    // Only column 0 is fitted, to its caption; the other columns are fitted to their contents each
    // time the dialog is shown.
    fitColumnToCaption(SDBG, 0);
    // Only children existing at this moment get the filter; widgets added later need another
    // previewKeysOf call.
    previewKeysOf(this);
}

void PickerDialog::previewKeysOf(QWidget* w)
{
    for (QWidget* child : w->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void PickerDialog::refreshSelectState()
{
    // 选择 is enabled only while the filtered dataset has at least one row. Before setColumns only
    // the button is updated.
    B_Select->setEnabled(!ds_.isEmpty());
    if (grid_)
        grid_->syncFromDataset();
}

bool PickerDialog::FormKeyDown(int key)
{
    // Returning true swallows the key. Keys that extraKey also declines go on to the focused
    // widget, so letters still type into E_Find.
    switch (key) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Up:
        grid_->step(-1);
        return true;
    case Qt::Key_Down:
        grid_->step(1);
        return true;
    case Qt::Key_F1:
        SDBG->setFocus();
        return true;
    case Qt::Key_F2:
        CB_Find->setFocus();
        return true;
    case Qt::Key_F3:
        E_Find->setFocus();
        return true;
    default:
        return extraKey(key);
    }
}

bool PickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        // Enter from any other widget, such as a button, is not taken as a choice and falls
        // through to the key handling below.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (watched == E_Find || watched == SDBG || watched == CB_Find)) {
            choose();
            return true;
        }
        if (FormKeyDown(key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PickerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The 同步 button is enabled or disabled on every showing, following the session's current
    // online state.
    B_Requery->setEnabled(tdm_.session.online());
    applyFilter();
    fitColumnsToContents(SDBG);
    // Focus goes to the search text, so typing narrows the list right away.
    E_Find->setFocus();
}

} // namespace vanta
