#pragma once
// What the three pickers share: the search-field chooser CB_Find and search text E_Find, the
// synchronise button B_Requery, the grid SDBG with its row numbers, sorting and record counter
// L_Rec, the choose button B_Select and the exit button. The dialog sees every key first: Esc
// closes, Up/Down move one row, F1/F2/F3 focus grid/chooser/search text, F8 chooses.
#include "grid/ui_datasetmodel.h"
#include "grid/ui_gridbinding.h"

#include <QDialog>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace vanta {

class TDM;

class PickerDialog : public QDialog {
    Q_OBJECT
public:
    QComboBox* CB_Find;
    QLineEdit* E_Find;
    QPushButton* B_Requery;
    QTableView* SDBG;
    QLabel* L_Rec;
    QPushButton* B_Select;
    QPushButton* B_Exit;

    // Set by the caller before showing, set when a row was chosen.
    bool chosen = false;

protected:
    PickerDialog(TDM& tdm, db::Dataset& ds, const QString& caption, const QStringList& findItems,
                 const QString& findLabel, QWidget* parent);
    // Shows the columns and binds the grid (call once from the subclass's constructor).
    void setColumns(std::vector<DatasetColumn> columns);
    // The filter of the current search, and B_Select's state after it.
    virtual void applyFilter() = 0;
    // Chooses the current row (Enter, double click, F8 through choose()).
    virtual void choose() = 0;
    // Extra keys of a picker; true when handled.
    virtual bool extraKey(int) { return false; }
    // Key handling of the whole window.
    bool FormKeyDown(int key);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void previewKeysOf(QWidget* w);
    void refreshSelectState();

    TDM& tdm_;
    db::Dataset& ds_;
    DatasetModel* model_;
    GridBinding* grid_ = nullptr;
    QVBoxLayout* layout_;
    QHBoxLayout* topRow_;
    QHBoxLayout* bottomRow_;
};

} // namespace vanta
