#pragma once
// TF_Business "业务单": the purchase and sales document editor. A header, the line grid over the
// kind's line dataset, the footer with totals and the uploaded mark; new, save, delete, previous
// and next draft, printing, goods and customer pickers, member cards, barcodes and serials.
#include "documents/saving/businessdocument.h"
#include "documents/editor/ui_documenteditor.h"

#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;

namespace vanta {

class TypeAhead;

class TF_Business : public DocumentEditorWindow {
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

    // ---- header (number, date, customer, 业务员, 摘要 and the commands are shared) ----
    QLineEdit* ECode;    QLabel* LCode;
    QComboBox* CB_Type;  QLabel* L_Type;
    QComboBox* DBLCB_Store;  QLabel* L_Store;
    QDateEdit* EDate;    QLabel* LDate;
    QLineEdit* NE_Del;   QLabel* L_Del;
    QLineEdit* NE_Add;   QLabel* L_Add;
    QLineEdit* NE_Money; QLabel* L_Money;
    QComboBox* DBLCB_Account; QLabel* L_Account;
    QGroupBox* P_Money;
    QLineEdit* NEMoney;  QLabel* LMoney;
    QLineEdit* NEAdd;    QLabel* LAdd;
    QLineEdit* NEDel;    QLabel* LDel;
    // ---- top panel ----
    QLineEdit* E_Card;
    QLineEdit* E_Serial;
    // ---- grid and footer ----
    QPushButton* B_Add;
    QPushButton* B_Serial;
    QLabel* L_SumNumber;  QLabel* LSumNumber;

    // ---- handlers ----
    void B_SaveClick() override;
    void B_AddClick();
    void B_DeleteClick() override;
    void B_SerialClick();
    void E_CusButtonClick() override;
    void E_CardKeyPress();
    void E_SerialKeyPress();

protected:
    bool FormKeyDown(int key) override;
    void pickLines() override { B_AddClick(); }
    bool enterPressed(QObject* watched) override;
    void focusLeft(QObject* watched) override;
    void firstShown() override;
    void startBlank() override;
    void loadNeighbour(db::Connection& conn) override;
    void closing() override;
    void showTotals() override;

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
    // The document's cash plan from its fields, as typed.
    void readPlan();
    void recomputePlan();
    void NE_DelExit();
    void NEMoneyExit();
    void NEAddExit();
    void NEDelExit();
    void DBLCB_AccountExit();
    void E_CusChange(const QString& text);
    void E_CusExit();
    void SDBGColumnChanged(int previousColumn, int previousRow);
    void setCustomer(const std::string& id, const std::string& name);
    // The customer picker (with typed text as its search); left without a choice, the field shows
    // the chosen customer's name again.
    void chooseCustomer(const QString* search);
    // Text in E_Cus that is not the chosen customer's name opens the picker with it; an empty
    // field clears the customer. The stored name is always the stored customer's.
    void settleCustomer();
    void goodsPicked();
    void updateSerialButton();
    db::Dataset& serials();
    documents::GoodsDocument gatherDocument();

    std::unique_ptr<TypeAhead> typeAhead_; // the customer picker from typing in E_Cus
    int cusLen_ = 255;
    QStringList warranty_;
};

} // namespace vanta
