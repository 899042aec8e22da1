/*
 * Keeps a table view's current row and a Dataset's cursor equal in both directions. syncing_
 * breaks the loop in which moving one would move the other back. Every change funnels into
 * changed(), which refreshes the optional record label and calls the onChange hook. The model must
 * already be on the view, because the constructor connects to the view's selection model.
 */
#include "grid/ui_gridbinding.h"

#include "grid/ui_gridhelpers.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

namespace vanta {

GridBinding::GridBinding(QTableView* view, DatasetModel* model, QObject* parent)
    : QObject(parent), view_(view), model_(model)
{
    const int num = model->columnOfField(DatasetModel::kRowNumberField);
    if (num >= 0)
        view->setItemDelegateForColumn(num, new RowNumberDelegate(view));
    // Rows are 20 pixels high.
    view->verticalHeader()->setDefaultSectionSize(20);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // A move this binding caused itself is ignored here, so setCurrentIndex in
                // syncFromDataset does not move the dataset again.
                if (syncing_ || !current.isValid())
                    return;
                db::Dataset& ds = model_->dataset();
                if (ds.recNo() != current.row() + 1) {
                    syncing_ = true;
                    try {
                        // Any exception from the move is dropped, and changed() still runs
                        // afterwards.
                        ds.moveTo(current.row() + 1);
                    } catch (...) {
                    }
                    syncing_ = false;
                }
                changed();
            });
    connect(model, &DatasetModel::cursorMoved, this, [this](int) {
        syncFromDataset();
        changed();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        syncFromDataset();
        changed();
    });
    // An insertion only refreshes the counter and hook; the current row is not re-synced.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { changed(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        syncFromDataset();
        changed();
    });
}

void GridBinding::enableTitleSorting()
{
    vanta::enableTitleSorting(view_, model_);
    // Connected after the sorting slot, so the view follows the cursor once the sort has run.
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] {
        syncFromDataset();
        changed();
    });
}

void GridBinding::setRecordLabel(QLabel* label)
{
    recordLabel_ = label;
    changed();
}

void GridBinding::syncFromDataset()
{
    if (syncing_)
        return;
    const db::Dataset& ds = model_->dataset();
    // recNo 0 (an empty dataset) gives row -1 and leaves the view alone.
    const int row = ds.recNo() - 1;
    if (row < 0 || row >= model_->rowCount())
        return;
    syncing_ = true;
    // The current column is kept, or the first column when there is no current cell.
    const int col = view_->currentIndex().isValid() ? view_->currentIndex().column() : 0;
    view_->setCurrentIndex(model_->index(row, col));
    syncing_ = false;
}

void GridBinding::step(int delta)
{
    db::Dataset& ds = model_->dataset();
    // Nothing moves on an empty dataset, and moveBy decides what happens at either end.
    if (ds.isEmpty())
        return;
    ds.moveBy(delta);
    syncFromDataset();
    changed();
}

void GridBinding::changed()
{
    if (recordLabel_)
        showRecordCounter(recordLabel_, model_->dataset());
    if (onChange_)
        onChange_();
}

} // namespace vanta
