#pragma once
// TF_Refund "退货": a refund at the till against a receipt. The cashier types or scans the
// receipt's number, marks the lines and quantities (and serial numbers) taken back, and pays the
// refund out in cash: a sales return (SB) is stored with the sale's number in 原始单号, the drawer
// opens, a refund slip prints and the dialog shows the cash to give back.
#include "documents/pos/refundsale.h"
#include "documents/savedocument.h"
#include "printing/reportdata.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vanta {

class TDM;

class TF_Refund : public QDialog {
    Q_OBJECT
public:
    using PrintSlip = std::function<void(const printing::ReportData&, const std::string& templateFolder)>;
    // paperHeight: the receipt paper height of the till (NE_pgH); printSlip: where slips go.
    TF_Refund(TDM& tdm, PrintSlip printSlip, int paperHeight, QWidget* parent = nullptr);

    QLineEdit* E_Bill;      // receipt number, typed or scanned
    QPushButton* B_Find;    // 查找
    QLabel* L_Sale;         // the sale found: customer, date, amount, what it can still pay back
    QTableWidget* SDBG;     // the sale's lines; 退货数量 and 序列号 are typed
    QLabel* L_Refund;       // amount to refund
    QLabel* L_Give;         // after paying out: the cash to give back
    QPushButton* B_Refund;  // 退款(F8)
    QPushButton* B_Close;   // 关闭(Esc)

    // Grid columns.
    enum Column { ColGoods, ColWarehouse, ColPrice, ColSold, ColLeft, ColQuantity, ColSerials, ColumnCount };

    void B_FindClick();
    void B_RefundClick();
    // The number of the sales return stored by the last refund; empty before.
    const std::string& refundNumber() const { return refundNumber_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Reads the sale, online or (after a failed request, or offline) from the local documents.
    std::optional<documents::RefundSubject> load(const std::string& number);
    std::vector<documents::ReturnRequest> requests() const;
    void showAmount();
    void clearSale();
    documents::GoodsDocument refundDocument(const documents::RefundPlan& plan, const std::string& number);
    void printSlip(const std::string& number, double refund);

    TDM& tdm_;
    PrintSlip printSlip_;
    int paperHeight_;
    std::optional<documents::RefundSubject> subject_;
    std::string refundNumber_;
    bool filling_ = false;
};

} // namespace vanta
