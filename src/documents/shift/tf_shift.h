#pragma once
// 交班结算: the cashier's shift on this till. The first page shows the shift's figures (from the
// server when online, from the local drafts otherwise, and says which), takes the counted cash
// by denomination or as one sum, shows the difference and closes the shift: the record is
// stored, the shift report printed and the drawer opened. The second page lists the closed
// shifts of the last 90 days for a reprint.
#include "documents/shift/shiftstore.h"
#include "printing/reportdata.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace vanta {

class TDM;

// What the shift window hands on; tests replace the printer and the clock.
struct ShiftHooks {
    std::function<void(const printing::ReportData&, const std::string& templateFolder)> print;
    std::function<std::string()> now; // "yyyy-mm-dd hh:mm:ss"; empty: the computer's clock
};

class TF_Shift : public QDialog {
public:
    TF_Shift(TDM& tdm, ShiftHooks& hooks, QWidget* parent = nullptr);

    QTabWidget* PC = nullptr;
    // This shift
    QLabel *L_User = nullptr, *L_Start = nullptr, *L_Source = nullptr;
    QLabel *L_Sales = nullptr, *L_Refunds = nullptr, *L_Gross = nullptr, *L_Discount = nullptr, *L_Extra = nullptr,
           *L_RefundAmount = nullptr, *L_Receipts = nullptr, *L_Payments = nullptr, *L_CashIn = nullptr,
           *L_CashOut = nullptr, *L_OnAccount = nullptr, *L_Deposit = nullptr, *L_Expected = nullptr,
           *L_Held = nullptr, *L_Diff = nullptr;
    QLineEdit* NE_Float = nullptr;                // float at the shift's start
    std::array<QLineEdit*, 8> E_Count{};          // pieces per denomination: E_100 … E_0_1
    QLineEdit* E_Total = nullptr;                 // counted cash (the pieces' sum, or typed)
    QLineEdit* NE_Keep = nullptr;                 // float left for the next shift
    QPushButton *B_Refresh = nullptr, *B_Close = nullptr, *B_Exit = nullptr;
    // Past shifts
    QTableWidget* SDBG = nullptr;
    QPushButton *B_Reprint = nullptr, *B_Preview = nullptr, *B_Design = nullptr;

    const shift::GatheredShift& shown() const { return gathered_; }
    shift::CashCount count() const { return count_; }

    void B_RefreshClick();
    void B_CloseClick();
    void B_ReprintClick();
    void B_PreviewClick();
    void B_DesignClick();

private:
    void buildLayout();
    shift::ShiftContext context() const;
    void showFigures();
    void showDifference();
    void piecesEdited();
    void totalEdited();
    void floatEdited();
    void refreshList();
    // The report of the shift on the list's current row; false when no row is chosen.
    bool selectedReport(printing::ReportData& data);

    TDM& tdm_;
    ShiftHooks& hooks_;
    shift::GatheredShift gathered_;
    shift::CashCount count_;
    shift::Cents float_ = 0;
    std::vector<std::int64_t> listIds_;
};

} // namespace vanta
