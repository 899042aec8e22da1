#pragma once
// TF_POS "POS销售": the retail checkout window. Rings up sales of kind SO on the sales line
// dataset with large fonts and single-key commands, holds sales as local drafts, collects cash
// through TF_Collect, opens the cash drawer and prints the receipt. It stands on the document
// editor base, which gives it new, previous, next and delete of drafts, the close question, the
// saver and the document's state; its own are the layout, the keys, hold and collect, the cash
// plan's fields and the receipt.
#include "documents/editor/ui_documenteditor.h"
#include "documents/pos/posrules.h"
#include "printing/reportdata.h"

#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;
class QToolButton;

namespace vanta {

class TDM;
class DatasetModel;
class GridBinding;
class TF_Collect;
class TypeAhead;
struct EditorWindows;
namespace db {
class Connection;
class Dataset;
}
namespace documents {
struct GoodsDocument;
}

// The POS window's share of the session: the collection dialog created once after login, and
// where receipts go (the printer; tests put a PDF writer in).
struct PosWindows {
    TF_Collect* collect = nullptr;
    std::function<void(const printing::ReportData&, const std::string& templateFolder)> printReceipt;
    // Pickers and the serial dialog of the goods editors, when the session has them.
    std::shared_ptr<EditorWindows> editors;

    void start(TDM& tdm, QWidget* mainWindow);
};

// Puts the POS opener and the collection dialog's creation into tdm.openers.
std::shared_ptr<PosWindows> registerPosWindows(TDM& tdm, std::shared_ptr<EditorWindows> editors);

class TF_POS : public DocumentEditorWindow {
    Q_OBJECT
public:
    TF_POS(TDM& tdm, PosWindows& pw, QWidget* parent = nullptr);
    ~TF_POS() override;

    // The opener's set-up steps: a new local number, the serials for it, the header defaults and
    // the current user as maker.
    void setUp();

    // ---- top bar (the document commands, number, date, customer, 导购员, 摘要, 制单人, the grid,
    // the total and the uploaded mark are the base's) ----
    QLineEdit* E_Card;
    QLineEdit* E_Serial;
    QPushButton* B_Return; // 退货: a refund against a receipt (TF_Refund)
    // ---- header panel ----
    QSplitter* SP;
    QWidget* EP; // the folding header panel (the editors' EP is their title)
    QToolButton* B_Fold;
    QWidget* EP_Body;
    QLineEdit* ECode;
    QComboBox* CB_Type;
    QComboBox* DBLCB_Store;
    QDateEdit* EDate;
    QLineEdit* NE_Del;
    QLineEdit* NE_Add;
    QLineEdit* NE_Money;
    QComboBox* DBLCB_Account;
    QGroupBox* P_Money;
    QLineEdit* NEMoney;
    QLineEdit* NEAdd;
    QLineEdit* NEDel;
    QSpinBox* NE_pgH;
    // ---- grid and footer ----
    QPushButton* B_Add;
    QPushButton* B_Serial;
    QLabel* L_SumNumber;

    const documents::CashPlan& cashPlan() const { return doc_.plan; }

    // ---- handlers ----
    // Function keys act whatever their buttons show: the handlers make their own checks.
    bool FormKeyDown(int key) override;
    void B_SaveClick() override;
    void B_AuditClick() override;
    void B_ReturnClick();
    void B_AddClick();
    void B_DeleteClick() override;
    void B_SerialClick();
    void E_CardKeyPress();
    void E_SerialKeyPress();
    void E_CusButtonClick() override;
    void N_DesignClick() override;
    void OpenDrawer();
    void NE_DelExit();
    void NEMoneyExit();
    void NEAddExit();
    void NEDelExit();
    void DBLCB_AccountExit();
    void EPCollapse();
    void SplitterMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // ---- the base's hooks ----
    void pickLines() override { B_AddClick(); }
    bool enterPressed(QObject*) override { return false; } // the window's own key handling
    void startBlank() override { startNew(); }
    void loadNeighbour(db::Connection& conn) override;
    void closing() override;
    void showTotals() override;
    std::string draftTypeName() const override { return documents::kPosTypeName; }
    // A collected sale's local copy stays until the server has it.
    bool deleteRefused() override { return !doc_.uploaded && refuseCollected(); }
    void printDocument(bool preview) override { printReceipt(preview); }
    void setUploaded(bool uploaded) override;

private:
    enum class SaveOutcome { Saved, Failed, Stopped };

    void buildLayout();
    void buildHeader(QWidget* panel);
    void buildGrid(QWidget* parent);
    void fillLists();
    // Header values back to the defaults (always when `defaults`, else unless the setting keeps
    // the last document's choices), dates to today, amounts to 0.
    void headerReset(bool defaults);
    void newNumber(db::Connection& conn);
    void startNew(bool defaults = false);
    void loadDraft(db::Connection& conn);
    void showDocument(const std::string& number);
    void showPlan();
    // Reads the plan's fields into the sale's plan. A field whose text is not a number gets its
    // last value back and the cashier is told which field refused what; false then.
    bool readPlan();
    // A warning shown once the current event is done (a cell commit or a focus change must
    // finish before a message box takes the focus).
    void warnLater(const QString& text);
    // A collected sale is shown for viewing and reprinting only: its fields and lines take no
    // input and hold, collect and delete are off.
    void showCollected(bool collected);
    // True (after telling the cashier) when the shown sale is collected and cannot change.
    bool refuseCollected();
    void setCustomer(const std::string& id, const std::string& name);
    // The customer picker (with the typed text as its search, when given). Left without a choice,
    // the field shows the chosen customer's name again.
    void chooseCustomer(const QString* search);
    // Text in E_Cus that is not the chosen customer's name opens the picker with it (an empty
    // field clears the customer): the stored name is always the stored customer's.
    void settleCustomer();
    // Text typed into a blank line's name cell: a barcode or serial number goes to the scan
    // step, anything else opens the goods picker with it. The cell itself keeps no free text.
    void nameTyped(int row);
    bool isScanCode(const std::string& code);
    bool checkSale();
    void finishFieldEdit();
    SaveOutcome save(bool hold);
    documents::GoodsDocument gatherDocument();
    void printReceipt(bool preview);
    void sizeNameColumn(int width);
    // Width the barcode and number columns need beyond the classic layout's, taken from the
    // name column.
    int barcodeExtra() const { return extraWidth_; }
    void updateSerialButton();
    db::Dataset& serials();

    PosWindows& pw_;
    int cusLen_ = 256;
    int extraWidth_ = 0;
    int listener_ = 0;
    QMetaObject::Connection focusWatch_;
    bool closing_ = false;
    bool loading_ = false;   // a draft or a new sale is being put on screen: no plan recompute
    bool settling_ = false;  // the customer picker is open for typed text
    std::unique_ptr<TypeAhead> typeAhead_; // the customer picker from typing in E_Cus
};

} // namespace vanta
