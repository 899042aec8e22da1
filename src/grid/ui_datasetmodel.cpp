/*
 * Exposes a Dataset to Qt views without copying rows. fieldOf_ maps each column to a dataset field
 * index, the row-number marker or nothing, and each cell read goes to the dataset record numbered
 * one above the model row. The dataset's listener callbacks become Qt's begin/end pairs for reset,
 * insert and remove, plus dataChanged, so each About notification must come before its matching
 * completion. Edits go through setData, which moves the dataset cursor to the row before
 * assigning. Failures are kept as text in lastError_ and do not reach the view as exceptions.
 */
#include "grid/ui_datasetmodel.h"

#include "base/error.h"
#include "base/number.h"

#include <QBrush>
#include <QColor>

namespace vanta {

namespace {
// Sentinel in fieldOf_ for the row-number column, kept apart from negative indexes that mean a
// missing field.
constexpr int kNumColumn = -2;
}

DatasetModel::DatasetModel(db::Dataset& ds, QObject* parent) : QAbstractTableModel(parent), ds_(&ds)
{
    // The listener captures this, so the destructor removes it through the kept handle.
    listener_ = ds_->addListener([this](db::Dataset::Notify n, int row) { onNotify(n, row); });
    // Columns exist before any view attaches: one per dataset field.
    setAllColumns();
}

DatasetModel::~DatasetModel() { ds_->removeListener(listener_); }

void DatasetModel::setColumns(std::vector<DatasetColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    // Field indexes are resolved inside the reset, so views never see columns_ and fieldOf_ out of
    // step.
    resolveFields();
    endResetModel();
}

void DatasetModel::setAllColumns()
{
    std::vector<DatasetColumn> cols;
    for (const auto& f : ds_->fields())
        cols.push_back({f.name, QString::fromStdString(f.name), {}, false});
    setColumns(std::move(cols));
}

void DatasetModel::setCaption(int column, const QString& caption)
{
    // at() throws on a column outside the list rather than writing past it.
    columns_.at(static_cast<size_t>(column)).caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int DatasetModel::columnOfField(const std::string& field) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].field == field)
            return static_cast<int>(i);
    return -1;
}

void DatasetModel::setMarkedRows(std::function<bool(const db::RowView&)> marked)
{
    marked_ = std::move(marked);
    // Only the foreground role is refreshed, across all cells. With no rows there is no valid
    // range to signal.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

void DatasetModel::resolveFields()
{
    fieldOf_.clear();
    for (const auto& c : columns_)
        fieldOf_.push_back(c.field == kRowNumberField ? kNumColumn : ds_->fieldIndex(c.field));
}

void DatasetModel::onNotify(db::Dataset::Notify n, int row)
{
    using N = db::Dataset::Notify;
    switch (n) {
    case N::AboutToReset:
        beginResetModel();
        break;
    case N::Reset:
        // Fields are resolved again before endResetModel, since a reset may bring a different
        // field list.
        resolveFields();
        endResetModel();
        break;
    case N::AboutToInsert:
        // The dataset numbers rows from 1 and Qt from 0, so an insertion announced for dataset row
        // 3 inserts model row 2.
        beginInsertRows({}, row - 1, row - 1);
        break;
    case N::Inserted:
        endInsertRows();
        break;
    case N::AboutToRemove:
        beginRemoveRows({}, row - 1, row - 1);
        break;
    case N::Removed:
        endRemoveRows();
        break;
    case N::RowChanged:
        if (columnCount() > 0 && rowCount() > 0) {
            // Row 0 stands for the whole dataset, and every row from 0 to rowCount-1 is marked
            // changed. Any other row refreshes only its own model row.
            int first = row > 0 ? row - 1 : 0;
            int last = row > 0 ? row - 1 : rowCount() - 1;
            emit dataChanged(index(first, 0), index(last, columnCount() - 1));
        }
        break;
    case N::CursorMoved:
        emit cursorMoved(row);
        break;
    }
}

void DatasetModel::setCellEditable(std::function<bool(const db::RowView&, int column)> editable)
{
    cellEditable_ = std::move(editable);
}

int DatasetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ds_->recordCount(); }

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString DatasetModel::displayText(int column, const db::Value& v) const
{
    if (db::isNull(v))
        return {};
    const int f = fieldOf_[static_cast<size_t>(column)];
    const db::FieldType type = ds_->fieldDef(f).type;
    const QString& format = columns_[static_cast<size_t>(column)].format;
    // A numeric field with a format shows as many fixed decimals as follow the dot. "0.00" has its
    // dot at 1 and length 4, giving 4-1-1 = 2 decimals; "0" has no dot and gives 0.
    if ((type == db::FieldType::Double || type == db::FieldType::Integer) && !format.isEmpty()) {
        const int dot = format.indexOf(u'.');
        const int decimals = dot < 0 ? 0 : static_cast<int>(format.size()) - dot - 1;
        return QString::fromStdString(number::fixed(db::valueAsDouble(v), decimals));
    }
    std::string text = db::valueAsString(v, type);
    // This applies only when the text already has separators at positions 4 and 7. Any other text
    // falls through unchanged.
    if ((type == db::FieldType::Date || type == db::FieldType::Text) &&
        (format == QStringLiteral("yyyy-mm-dd hh:mm:ss") || format == QStringLiteral("yyyy/mm/dd hh:mm:ss")) &&
        text.size() >= 10 && (text[4] == '-' || text[4] == '/') && (text[7] == '-' || text[7] == '/')) {
        // One form for every stored form (slashes, a T, fractions of a second, a date alone).
        text[4] = text[7] = static_cast<char>(format.at(4).unicode());
        // The separator comes from the format's fifth character, so dash and slash forms both come
        // out in the format's own style. A T between date and time becomes a blank.
        if (text.size() > 10 && text[10] == 'T')
            text[10] = ' ';
        // A 10-character date gets midnight appended, and a 16-character one gets its seconds.
        // Anything longer is cut to 19 characters, which drops fractions of a second.
        if (text.size() == 10)
            text += " 00:00:00"; // a date alone is its midnight
        else if (text.size() == 16)
            text += ":00";
        return QString::fromStdString(text.substr(0, 19));
    }
    // Without a time format, a dashed date is shown with slashes, and any time part stays as
    // stored.
    if (type == db::FieldType::Date && text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        text[4] = '/'; // dates are shown as yyyy/mm/dd
        text[7] = '/';
    }
    return QString::fromStdString(text);
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int f = fieldOf_[static_cast<size_t>(index.column())];
    // Model row r reads dataset record r+1.
    const int recNo = index.row() + 1;
    if (f == kNumColumn) {
        if (role == RowNumberRole)
            return recNo;
        // Red is given only when a marked predicate is set and accepts the record.
        if (role == Qt::ForegroundRole && marked_ && marked_(ds_->row(recNo)))
            return QBrush(QColor(Qt::red));
        return {};
    }
    // A column whose field the dataset lacks shows an empty cell.
    if (f < 0)
        return {};
    const db::Value& v = ds_->row(recNo).value(f);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.column(), v);
    case Qt::EditRole:
        // The edit role gives the stored text unformatted, so an editor starts from the raw value
        // and setData compares against the same text.
        return QString::fromStdString(db::valueAsString(v, ds_->fieldDef(f).type));
    case Qt::TextAlignmentRole: {
        const auto type = ds_->fieldDef(f).type;
        if (type == db::FieldType::Double || type == db::FieldType::Integer)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? QVariant(columns_[static_cast<size_t>(section)].caption)
                                                       : QVariant();
    // The vertical header shows 1-based row numbers.
    return section + 1;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // A cell is editable only when its column allows edits and maps to a real field (not the row
    // number or a missing one). The cell predicate, if set, must also accept the row; rows past
    // the end skip the predicate.
    if (columns_[static_cast<size_t>(index.column())].editable && fieldOf_[static_cast<size_t>(index.column())] >= 0 &&
        (!cellEditable_ || index.row() >= rowCount() || cellEditable_(ds_->row(index.row() + 1), index.column())))
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        // The cursor must be on the row first, since setValue takes only a field index. A failing
        // move is caught below like a refused value.
        if (ds_->recNo() != index.row() + 1)
            ds_->moveTo(index.row() + 1);
        // An editor closed without a change (a cell looked at, then left) changes nothing: the
        // row does not go into edit and the document is not being edited.
        if (data(index, Qt::EditRole).toString() == value.toString()) {
            lastError_.clear();
            return true;
        }
        // The value is always passed as text, whatever the field's type.
        ds_->setValue(fieldOf_[static_cast<size_t>(index.column())], db::Value(value.toString().toStdString()));
        lastError_.clear();
        return true;
    } catch (const Error& e) {
        // The message is kept for lastError(), and the view sees only the false return.
        lastError_ = QString::fromStdString(e.what());
        return false;
    }
}

void DatasetModel::sort(int column, Qt::SortOrder order)
{
    // The row-number column and missing fields are not sortable.
    if (column < 0 || column >= columnCount() || fieldOf_[static_cast<size_t>(column)] < 0)
        return;
    ds_->setSort(columns_[static_cast<size_t>(column)].field, order == Qt::DescendingOrder);
}

} // namespace vanta
