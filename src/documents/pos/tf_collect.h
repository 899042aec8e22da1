#pragma once
// TF_Collect "收款结账": the cash collection dialog. Shows the cash due, takes the cash handed
// over (with quick keys for common notes), works out the change and, when the cash covers the
// amount, keeps cash received and change given in the session for the receipt.
#include "documents/pos/posrules.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vanta {

class TDM;

class TF_Collect : public QDialog {
    Q_OBJECT
public:
    explicit TF_Collect(TDM& tdm, QWidget* parent = nullptr);

    // Set by the caller before each showing, read after it.
    documents::CashCollection state;

    QLabel* L_Collect;
    QLabel* L_Cash;
    QLineEdit* NE_Cash;
    QLabel* L_Change;
    QLabel* L_Text;
    QPushButton* B_Collect;
    QPushButton* B_Cancel;

    // The caller's steps before showing: due amount, cash field 0, collected flag off.
    void prepare(double due);

    void NE_CashEnter();
    void B_CollectClick();
    void B_CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FormKeyDown(int key);
    double cash() const;
    void setCash(double value);
    void appendToCash(const char* zeros);
    // 找零 for the cash as it reads now.
    void showChange();
    // Widens the dialog when an amount label needs more room than it has.
    void fitAmounts();

    TDM& tdm_;
};

} // namespace vanta
