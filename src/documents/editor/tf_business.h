#pragma once
// TF_Business "业务单": the purchase and sales document editor. A header, the line grid over the
// kind's line dataset, the footer with totals and the uploaded mark; new, save, delete, previous
// and next draft, printing, goods and customer pickers, member cards, barcodes and serials.
#include "documents/saving/businessdocument.h"
#include "documents/editor/ui_goodseditor.h"

class QLabel;
class QMdiArea;

namespace vanta {

class TF_Business : public GoodsEditorWindow {
    Q_OBJECT
public:
    // Creation steps run here; the local connection is opened for them.
    TF_Business(TDM& tdm, EditorWindows& ew, QWidget* parent = nullptr);
    ~TF_Business() override;

    // The editor opener of the main window: brings the open editor of the kind forward, or
    // creates one as an MDI child, registers the kind's tag and starts a new document.
    static TF_Business* open(TDM& tdm, EditorWindows& ew, QMdiArea& area, const QString& kind, const QString& title);
    // A stored draft opened from the local documents list (kind "YW"); the caller shows it.
    static TF_Business* openDraft(TDM& tdm, EditorWindows& ew, const QString& number, const QString& typeName,
                                  QWidget* parent);

    // ---- captions (the fields are the goods base's) ----
    QLabel* LCode;
    QLabel* L_Type;
    QLabel* L_Store;
    QLabel* LDate;
    QLabel* L_Del;
    QLabel* L_Add;
    QLabel* L_Money;
    QLabel* L_Account;
    QLabel* LMoney;
    QLabel* LAdd;
    QLabel* LDel;
    QLabel* LSumNumber;

    // ---- handlers ----
    void B_SaveClick() override;

protected:
    bool FormKeyDown(int key) override;
    void startBlank() override;
    void loadNeighbour(db::Connection& conn) override;
    void closing() override;
    void showTotals() override;
    // Enter moves on as Tab does; in E_Cus it then opens the customer picker.
    bool moveOn(QObject* watched) override;
    bool readPlan() override;
    // Scanning needs a customer, and a serial entered already is not scanned again.
    bool scanRefused(const std::string& code) override;

private:
    void buildLayout();
    void bindKind(const QString& kind, const QString& title);
    void applyLabels(const std::string& codeOrNumber);
    void headerReset();
    void setDefaults();
    void newNumber(db::Connection& conn);
    void loadSerials(db::Connection& conn);
    void loadDraft(db::Connection& conn);
    void reloadStored(const std::string& number);
    void recomputePlan();
    void NE_DelExit() override;
    void NEMoneyExit() override;
    void NEAddExit() override;
    void NEDelExit() override;
    void SDBGColumnChanged(int previousColumn, int previousRow);

    QStringList warranty_;
};

} // namespace vanta
