#pragma once
// What the local documents list and the business history share: the filter panel (dates, type,
// number, summary, customer, handler, warehouse, goods, account), the query built in the core from
// those filters, the grid with row numbers, sorting, record counter and red rows, the totals
// line, the page buttons, viewing and printing the current row.
#include "shell/ui_draftwatch.h"
#include "lists/documentlist.h"
#include "grid/gridops.h"
#include "grid/ui_datasetmodel.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vanta {

class TDM;
class GridBinding;

// A list window's button: its name, caption, no default-button behaviour.
QPushButton* listButton(QWidget* parent, const char* name, const QString& caption);

class DocumentListWindow : public QWidget, public DraftFollower {
    Q_OBJECT
public:
    ~DocumentListWindow() override;

    // Drafts or copies changed elsewhere (upload, download, delete): the rows are read again at
    // the same row number.
    void followDrafts(TDM& tdm, const DraftsChange& change) override;

    QDateEdit* E_DateB;
    QDateEdit* E_DateE;
    QComboBox* CB_Type;
    QLineEdit* E_Code;
    QLineEdit* E_Brief;
    QLineEdit* E_Cus;
    QPushButton* B_Cus; // the customer field's button
    QLineEdit* E_Manage;
    QLineEdit* E_Store;
    QLineEdit* E_Goods;
    QLineEdit* E_Account;
    QPushButton* B_Query;
    QPushButton* B_Reset;
    QTableView* SDBG;
    QLabel* L_Rec;
    QLabel* L_Sum;
    QPushButton* B_Up;
    QPushButton* B_Down;
    QPushButton* B_Look;
    QPushButton* B_Print;
    QPushButton* B_Exit;

    db::Dataset& dataset() { return ds_; }
    // The customer picker of the filter field: the chosen name, or empty text when none was chosen.
    void setCustomerPicker(std::function<std::string()> pick) { pickCustomer_ = std::move(pick); }

    void B_QueryClick();
    void B_ResetClick();
    void B_LookClick();
    void B_PrintClick();
    void E_CusButtonClick();

protected:
    // typeItems: the type chooser's items, "全部单据类型" first.
    DocumentListWindow(TDM& tdm, const QString& caption, const QStringList& typeItems, const QString& resetCaption,
                       lists::RedRows redRows, QWidget* parent);
    // Adds the window's own buttons between the page buttons and 退出(&X); call once, then finish().
    void addButton(QPushButton* button);
    // Runs the creation steps: dates, reset, first query.
    void finish();

    virtual lists::BoundQuery query(const lists::DocumentFilter& filter) const = 0;
    // Table suffixes of the viewer and the printing: goods documents, money documents.
    virtual std::pair<std::string, std::string> suffixes() const = 0;
    // After every query: the buttons that need rows and the totals line.
    virtual void refreshButtons();
    // After every change of the data link (cursor, rows): record counter, page buttons.
    virtual void dataChanged();
    void showTotals();
    lists::DocumentFilter filter() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    TDM& tdm_;
    db::Dataset ds_;
    DatasetModel* model_;
    GridBinding* grid_ = nullptr;
    QHBoxLayout* buttons_;
    std::function<std::string()> pickCustomer_;
};

} // namespace vanta
