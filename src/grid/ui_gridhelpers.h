#pragma once
// What every list grid shares on screen: the row-number column, title-click sorting with sort
// marks, page buttons, the record counter and Enter as Tab. One DatasetModel feeds each grid.
#include "grid/ui_datasetmodel.h"

#include <QStyledItemDelegate>

class QAbstractButton;
class QLabel;
class QTableView;
class QWidget;

namespace vanta {

// Paints the row's 1-based position (as filtered and sorted) into the row-number column, 10
// pixels from the cell's left and 3 from its top, clipped to the cell; red for marked rows.
class RowNumberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// List grid options: read-only, whole rows selected, titles shown, resizable columns, lines,
// rows 16 pixels high, Tab leaves the grid; the row-number delegate on every "Num" column (or on
// the first column when firstColumnNumbers is set, as the document editors' line grids have it).
void setupListGrid(QTableView* grid, DatasetModel* model, bool firstColumnNumbers = false);
// Sets the width of a column to at least what its caption needs in the grid's title font (a
// row-number column titled "行号(F1)" would otherwise be cut at the classic 56 pixels).
void fitColumnToCaption(QTableView* grid, int column, int atLeast = 56);
// Widens every shown column that is narrower than what it holds: its caption, and the cells of
// up to the first thousand rows (a row-number column: the largest row number). Never narrows.
void fitColumnsToContents(QTableView* grid);

// Title click: sorts the dataset by the clicked column and moves the sort mark (see lists::SortByColumn).
void SortByColumn(int column, QTableView* grid, DatasetModel* model);
// Connects the grid's title clicks to SortByColumn.
void enableTitleSorting(QTableView* grid, DatasetModel* model);

// One page up or down: the page scrolls and the current row moves with it by a page.
void GridPageUp(QTableView* grid);
void GridPageDown(QTableView* grid);

// L_Rec's text; B_Up enabled while a row is above the current one, B_Down while one is below.
void showRecordCounter(QLabel* label, const db::Dataset& ds);
void enablePageButtons(QAbstractButton* up, QAbstractButton* down, const db::Dataset& ds);

// Enter and Return in the widget move the focus on as Tab does.
void installEnterAsTab(QWidget* widget);

} // namespace vanta
