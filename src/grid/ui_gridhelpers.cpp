/*
 * Qt-side helpers shared by the list grids: a delegate that draws the row number, setup of
 * read-only row-selecting grids, and column widths from captions or contents. They also provide
 * title-click sorting that runs lists::SortByColumn and writes changed captions back, and page
 * moves that carry the current row. The rest are the record counter, the page buttons and an event
 * filter that turns Enter into Tab. Sorting and the counter reach the Dataset through
 * DatasetModel, so those helpers need the grid's model to be one.
 */
#include "grid/ui_gridhelpers.h"

#include "grid/gridops.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace vanta {

void RowNumberDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The default painting draws background and selection first, and the number goes on top.
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant number = index.data(DatasetModel::RowNumberRole);
    // Without RowNumberRole (any model other than DatasetModel), the view row plus one is shown.
    const int row = number.isValid() ? number.toInt() : index.row() + 1;
    painter->save();
    painter->setClipRect(option.rect);
    const QVariant colour = index.data(Qt::ForegroundRole);
    // The foreground may arrive as a colour or, as DatasetModel gives it, a brush. Otherwise the
    // palette's text colour is used.
    if (colour.canConvert<QColor>() && colour.value<QColor>().isValid())
        painter->setPen(colour.value<QColor>());
    else if (colour.canConvert<QBrush>())
        painter->setPen(colour.value<QBrush>().color());
    else
        painter->setPen(option.palette.color(QPalette::Text));
    // The text is inset 10 pixels from the left and 3 from the top. fitColumnsToContents leaves
    // room for the same 10-pixel inset.
    const QRect text = option.rect.adjusted(10, 3, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::number(row));
    painter->restore();
}

void setupListGrid(QTableView* grid, DatasetModel* model, bool firstColumnNumbers)
{
    grid->setModel(model);
    // List grids are read-only and select whole single rows. The view's own sorting is off, so
    // only title-click sorting reorders.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setVisible(true);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->verticalHeader()->setVisible(true);
    grid->verticalHeader()->setDefaultSectionSize(16);
    grid->verticalHeader()->setMinimumSectionSize(16);
    grid->setShowGrid(true);
    grid->setTabKeyNavigation(false);
    grid->setSortingEnabled(false);
    // One delegate, owned by the grid, serves every number column: the first column when
    // firstColumnNumbers is set, and any column bound to the row-number field.
    auto* delegate = new RowNumberDelegate(grid);
    for (int c = 0; c < model->columnCount(); ++c)
        if ((firstColumnNumbers && c == 0) || model->columns()[static_cast<std::size_t>(c)].field == DatasetModel::kRowNumberField)
            grid->setItemDelegateForColumn(c, delegate);
}

void fitColumnToCaption(QTableView* grid, int column, int atLeast)
{
    const QString caption = grid->model()->headerData(column, Qt::Horizontal).toString();
    // 20 pixels of padding are added to the caption's width, and the result never drops below
    // atLeast.
    const int needed = grid->horizontalHeader()->fontMetrics().horizontalAdvance(caption) + 20;
    grid->setColumnWidth(column, std::max(atLeast, needed));
}

void fitColumnsToContents(QTableView* grid)
{
    QAbstractItemModel* model = grid->model();
    if (!model)
        return;
    // sizeHintForColumn is protected in QTableView but public in QAbstractItemView. Calling
    // through the base pointer still reaches the table's override.
    const auto* view = static_cast<const QAbstractItemView*>(grid);
    const QFontMetrics digits(grid->font());
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        int want = std::max(view->sizeHintForColumn(c), grid->horizontalHeader()->sectionSizeHint(c));
        if (dynamic_cast<RowNumberDelegate*>(grid->itemDelegateForColumn(c)))
            want = std::max(want, 10 + digits.horizontalAdvance(QString::number(model->rowCount())) + 8);
        // Columns only widen, so a larger width already set stays.
        if (grid->columnWidth(c) < want)
            grid->setColumnWidth(c, want);
    }
}

void SortByColumn(int column, QTableView* grid, DatasetModel* model)
{
    std::vector<lists::GridColumn> columns;
    for (const auto& c : model->columns())
        columns.push_back({c.field, c.caption.toStdString()});
    lists::SortByColumn(columns, column, model->dataset());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const QString caption = QString::fromStdString(columns[i].caption);
        if (caption != model->columns()[i].caption)
            model->setCaption(static_cast<int>(i), caption);
    }
    grid->viewport()->update();
}

void enableTitleSorting(QTableView* grid, DatasetModel* model)
{
    // The view's own sorting stays off, so only the header click sorts, through the dataset.
    grid->setSortingEnabled(false);
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, grid,
                     [grid, model](int section) { SortByColumn(section, grid, model); });
}

namespace {

// Moves the current row a page up (-1) or down (+1) and scrolls the page with it, as a data grid
// does: the record counter and the page buttons follow the current row, so it moves with the page.
void pageMove(QTableView* grid, int direction)
{
    const int rows = grid->model() ? grid->model()->rowCount() : 0;
    if (rows == 0)
        return;
    const int rowHeight = std::max(1, grid->verticalHeader()->defaultSectionSize());
    // The page size is the number of whole default-height rows that fit. A 330-pixel viewport with
    // 16-pixel rows gives 20.
    const int page = std::max(1, grid->viewport()->height() / rowHeight);
    const QModelIndex cur = grid->currentIndex();
    const int from = cur.isValid() ? cur.row() : 0;
    // The target is clamped to the list. From row 5 with a page of 20, Page Up lands on row 0.
    const int to = std::clamp(from + direction * page, 0, rows - 1);
    grid->verticalScrollBar()->triggerAction(direction < 0 ? QAbstractSlider::SliderPageStepSub
                                                           : QAbstractSlider::SliderPageStepAdd);
    // The scroll bar moves a page first. The current row is then set and scrolled into view in
    // case the two disagree.
    grid->setCurrentIndex(grid->model()->index(to, cur.isValid() ? cur.column() : 0));
    grid->scrollTo(grid->currentIndex());
}

} // namespace

void GridPageUp(QTableView* grid)
{
    pageMove(grid, -1);
}

void GridPageDown(QTableView* grid)
{
    pageMove(grid, 1);
}

void showRecordCounter(QLabel* label, const db::Dataset& ds)
{
    label->setText(QString::fromStdString(lists::RecordCounterText(ds)));
}

void enablePageButtons(QAbstractButton* up, QAbstractButton* down, const db::Dataset& ds)
{
    // By the current row: "<" while a row is above it, ">" while one is below.
    const bool rows = ds.active() && !ds.isEmpty();
    // recNo is 1-based: on the first row "<" is off, and on the last ">" is off.
    up->setEnabled(rows && ds.recNo() > 1);
    down->setEnabled(rows && ds.recNo() < ds.recordCount());
}

namespace {

class EnterAsTab : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+Enter and Alt+Enter pass through. Shift+Enter still becomes a plain Tab without
            // Shift.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                // The Tab goes to the same widget, so its own focus handling moves on. Returning
                // true keeps the Enter from reaching it.
                QApplication::sendEvent(watched, &tab);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void installEnterAsTab(QWidget* widget)
{
    // The filter is parented to the widget and is deleted with it.
    widget->installEventFilter(new EnterAsTab(widget));
}

} // namespace vanta
