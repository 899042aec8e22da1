#pragma once
// TF_Bill: one stored document read-only (header, lines, the posted stamp) and its printing.
// ShowBill opens one per document number from a list row, or brings the open one forward.
#include "lists/documentview.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vanta {

class TDM;

class TF_Bill : public QWidget {
    Q_OBJECT
public:
    TF_Bill(TDM& tdm, QWidget* parent = nullptr);
    ~TF_Bill() override;

    QLabel* SL_Bill;
    QLineEdit* E_Date;
    QLineEdit* E_Code;
    QLabel* L_Cus;
    QLineEdit* E_Cus;
    QLineEdit* E_Manage;
    QLineEdit* E_Brief;
    QLabel* L_User;
    QLabel* L_SumMoney;
    QLabel* L_Type;
    QLabel* L_Store;
    QLineEdit* E_Store;
    QLabel* L_SumNumber;
    QLabel* L_Account;
    QLineEdit* E_Account;
    QLabel* L_Money;
    QLabel* LMoney;
    QLabel* S_Audit; // the red "已审核" stamp
    QTableWidget* SSG;
    QPushButton* B_Print;
    QPushButton* B_Exit;

    const std::string& number() const { return header_.number; }
    const std::string& suffix() const { return suffix_; }

    // Fills the header from the row, reads the lines with the suffix and sets the captions.
    void load(const lists::BillHeader& header, const std::string& suffix);
    void B_PrintClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillLines();

    TDM& tdm_;
    lists::BillHeader header_;
    std::string suffix_;
    bool registered_ = false;
};

// Shows the document of the list row (columns of the local documents list or the business history)
// in its viewer; goodsSuffix/moneySuffix name the tables by family. from: a widget inside the main
// window's MDI area (the viewer becomes its child there; a top-level window without one).
TF_Bill* ShowBill(TDM& tdm, const db::RowView& row, const std::string& goodsSuffix, const std::string& moneySuffix,
                  QWidget* from);

} // namespace vanta
