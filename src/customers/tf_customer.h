#pragma once
// TF_Customer "客户信息": one customer's card (plain text) above this month's documents of the
// customer on two tabs, goods documents and money documents. Created once after login and shown
// modally by the QQ pop-up; closing only hides it, and the chosen tab stays for the next showing.
#include "localdb/dataset.h"

#include <QDialog>

class QPlainTextEdit;
class QTabWidget;
class QTableView;

namespace vanta {

class DatasetModel;
class GridBinding;

class TF_Customer : public QDialog {
    Q_OBJECT
public:
    // customers: Q_QQ, standing on the customer when the window shows; records: Q_KHJL. Both
    // outlive the window.
    TF_Customer(db::Dataset& customers, db::Dataset& records, QWidget* parent = nullptr);
    ~TF_Customer() override;

    QPlainTextEdit* M_Info;
    QTabWidget* TC_Customer;
    QTableView* SDBG;

    // Puts the card text into M_Info and shows the window modally (closed by Esc or the title bar).
    void showCard(const QString& cardText);
    // Filters the documents to the current customer and the selected tab's family.
    void TC_CustomerChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeGrid(int tab);
    void fitCardHeight();

    db::Dataset& customers_;
    db::Dataset& records_;
    DatasetModel* model_;
    GridBinding* grid_ = nullptr;
};

} // namespace vanta
