#pragma once
// A grid over a Dataset as the pickers and editors use it: the row-number delegate, the grid's
// current row kept equal to the dataset's cursor both ways, title-click sorting and the record
// counter (the shared grid helpers), and a hook after every change.
#include "grid/ui_datasetmodel.h"

#include <QObject>

#include <functional>

class QLabel;
class QTableView;

namespace vanta {

// One grid column over a field ("Num": the row number).
inline DatasetColumn column(const char* field, const QString& caption, const QString& format = {}, bool editable = false)
{
    return DatasetColumn{field, caption, format, editable};
}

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
