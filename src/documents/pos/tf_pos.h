#pragma once
// TF_POS "POS销售": the retail checkout window. Rings up sales of kind SO on the sales line
// dataset with large fonts and single-key commands, holds sales as local drafts, collects cash
// through TF_Collect, opens the cash drawer and prints the receipt. It stands on the goods editor
// base (GoodsEditorWindow), which gives it new, previous, next and delete of drafts, the close
// question, the saver, the document's state, the customer, scanning, the goods picker, the serial
// dialog and deleting a line; its own are the layout, the keys, hold and collect, the cash plan's
// rules and the receipt.
#include "documents/editor/ui_goodseditor.h"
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
struct EditorWindows;
namespace db {
class Connection;
class Dataset;
} // namespace db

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

class TF_POS : public GoodsEditorWindow {
    Q_OBJECT
public:
    TF_POS(TDM& tdm, PosWindows& pw, QWidget* parent = nullptr);
    ~TF_POS() override;

    // The opener's set-up steps: a new local number, the serials for it, the header defaults and
    // the current user as maker.
    void setUp();

    // ---- top bar (the document commands, number, date, customer, 导购员, 摘要, 制单人, the grid,
    // the total and the uploaded mark are the base's; the goods fields the goods base's) ----
    QPushButton* B_Return; // 退货: a refund against a receipt (TF_Refund)
    // ---- header panel ----
    QSplitter* SP;
    QWidget* EP; // the folding header panel (the editors' EP is their title)
    QToolButton* B_Fold;
    QWidget* EP_Body;
    QSpinBox* NE_pgH;

    const documents::CashPlan& cashPlan() const { return doc_.plan; }

    // ---- handlers ----
    // Function keys act whatever their buttons show: the handlers make their own checks.
    bool FormKeyDown(int key) override;
    void B_SaveClick() override;
    void B_AuditClick() override;
    void B_ReturnClick();
    void N_DesignClick() override;
    void OpenDrawer();
    void NE_DelExit() override;
    void NEMoneyExit() override;
    void NEAddExit() override;
    void NEDelExit() override;
    void EPCollapse();
    void SplitterMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // ---- the base's hooks ----
    // Enter in the grid moves on as Tab; in the customer field it opens the picker; elsewhere it
    // moves on to the next field.
    bool moveOn(QObject* watched) override;
    // Ctrl+T (refund), Alt with a letter (no text), typing on a line's goods (a scan).
    bool keyPressed(QObject* watched, QKeyEvent* event) override;
    // A double click in the customer field is the field's own (it selects a word).
    bool doubleClicked(QObject*, QMouseEvent*) override { return false; }
    void startBlank() override { startNew(); }
    void loadNeighbour(db::Connection& conn) override;
    void closing() override;
    void showTotals() override;
    std::string draftTypeName() const override { return documents::kPosTypeName; }
    // A collected sale's local copy stays until the server has it.
    bool deleteRefused() override { return !doc_.uploaded && refuseCollected(); }
    void printDocument(bool preview) override { printReceipt(preview); }
    void setUploaded(bool uploaded) override;
    // Reads the plan's fields into the sale's plan. A field whose text is not a number gets its
    // last value back and the cashier is told which field refused what; false then.
    bool readPlan() override;
    bool linesRefused() override { return refuseCollected(); }
    // Scanning needs no customer at the till (the line is priced for the key as it stands); a
    // collected sale takes no scan.
    bool scanRefused(const std::string& code) override;
    // The new line's quantity; after a pick the grid has the focus.
    void showNewLine(bool picked) override;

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
    // A warning shown once the current event is done (a cell commit or a focus change must
    // finish before a message box takes the focus).
    void warnLater(const QString& text);
    // A collected sale is shown for viewing and reprinting only: its fields and lines take no
    // input and hold, collect and delete are off.
    void showCollected(bool collected);
    // True (after telling the cashier) when the shown sale is collected and cannot change.
    bool refuseCollected();
    // Text typed into a blank line's name cell: a barcode or serial number goes to the scan
    // step, anything else opens the goods picker with it. The cell itself keeps no free text.
    void nameTyped(int row);
    bool isScanCode(const std::string& code);
    bool checkSale();
    SaveOutcome save(bool hold);
    void printReceipt(bool preview);
    void sizeNameColumn(int width);
    // Width the barcode and number columns need beyond the classic layout's, taken from the
    // name column.
    int barcodeExtra() const { return extraWidth_; }

    PosWindows& pw_;
    int extraWidth_ = 0;
    int listener_ = 0;
    QMetaObject::Connection focusWatch_;
    bool loading_ = false; // a draft or a new sale is being put on screen: no plan recompute
};

} // namespace vanta
