#pragma once
// DatasetModel: a Qt table model over a Dataset for the grids. It keeps no copy of the rows: every
// cell is read from the dataset, and the dataset's change notifications become the model's
// signals. The dataset must outlive the model.
#include "localdb/dataset.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace vanta {

struct DatasetColumn {
    std::string field;      // "Num": the row-number column (see RowNumberRole)
    QString caption;
    QString format;         // "0.00": fixed decimals ("0" none); empty: general number format
                            // dates: "yyyy-mm-dd hh:mm:ss" shows the time; else yyyy/mm/dd
    bool editable = false;
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr const char* kRowNumberField = "Num";
    // The row-number column shows nothing by itself (its delegate or the vertical header paints
    // the number): this role gives its 1-based position as filtered and sorted, and
    // Qt::ForegroundRole gives red for marked rows.
    static constexpr int RowNumberRole = Qt::UserRole + 1;

    explicit DatasetModel(db::Dataset& ds, QObject* parent = nullptr);
    ~DatasetModel() override;

    db::Dataset& dataset() const { return *ds_; }
    // Columns by field name; a field the dataset lacks shows empty cells.
    void setColumns(std::vector<DatasetColumn> columns);
    // One column per field of the dataset, captioned with its name.
    void setAllColumns();
    const std::vector<DatasetColumn>& columns() const { return columns_; }
    void setCaption(int column, const QString& caption);
    // -1 when no column shows the field.
    int columnOfField(const std::string& field) const;
    // Rows for which the row-number column is drawn in red.
    void setMarkedRows(std::function<bool(const db::RowView&)> marked);
    // Further limits which cells of an editable column take edits (for example a goods line's
    // name once the line holds goods).
    void setCellEditable(std::function<bool(const db::RowView&, int column)> editable);
    // Text of the last refused edit (setData returned false).
    const QString& lastError() const { return lastError_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row and assigns the field (the row stays in edit until the cursor
    // moves or the caller posts).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The dataset's cursor moved or its state changed (1-based row, 0 when empty).
    void cursorMoved(int recNo);

private:
    void onNotify(db::Dataset::Notify n, int row);
    void resolveFields();
    QString displayText(int column, const db::Value& v) const;

    db::Dataset* ds_;
    int listener_ = 0;
    std::vector<DatasetColumn> columns_;
    std::vector<int> fieldOf_; // per column: field index, -1 none, -2 row number
    std::function<bool(const db::RowView&)> marked_;
    std::function<bool(const db::RowView&, int)> cellEditable_;
    QString lastError_;
};

} // namespace vanta
