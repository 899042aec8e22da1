#pragma once
// A grid over a Dataset as the pickers and editors use it: the row number painted into the
// "Num" column (10 pixels from the left, 3 from the top), the grid's current row kept equal to
// the dataset's cursor both ways, title-click sorting with its marks, and the record counter.
#include "lists/ui_datasetmodel.h"

#include <QObject>
#include <QStyledItemDelegate>

#include <functional>

class QLabel;
class QTableView;

namespace vanta {

class RowNumberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class GridBinding : public QObject {
    Q_OBJECT
public:
    // The model must be set on the view already. The row-number column gets its delegate.
    GridBinding(QTableView* view, DatasetModel* model, QObject* parent);

    // Sorts by a click on the column title (the row-number column does nothing).
    void enableTitleSorting();
    // Writes "第 n/m 条记录" into the label on every change of the dataset.
    void setRecordLabel(QLabel* label);
    // Called after every change of the dataset (rows, cursor, filter).
    void setOnChange(std::function<void()> f) { onChange_ = std::move(f); }
    // The view's current row follows the dataset's cursor (after filters and moves by code).
    void syncFromDataset();
    // One row up or down, as the pickers' Up and Down keys do.
    void step(int delta);

private:
    void changed();

    QTableView* view_;
    DatasetModel* model_;
    QLabel* recordLabel_ = nullptr;
    std::function<void()> onChange_;
    bool syncing_ = false;
};

} // namespace vanta
