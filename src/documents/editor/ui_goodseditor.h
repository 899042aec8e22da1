#pragma once
// What the goods editor and the POS window share on the document editor base: the goods header
// and cash plan fields, the scan and member card fields, the line buttons; the customer (picker,
// type-ahead, member card), scanning, the goods picker, the serial dialog, deleting a line, the
// plan fields' exits and gathering the document for a save. Where the two differ they fill in
// the hooks below.
#include "documents/editor/ui_documenteditor.h"
#include "documents/savedocument.h"

#include <memory>
#include <string>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vanta {

class TypeAhead;

class GoodsEditorWindow : public DocumentEditorWindow {
    Q_OBJECT
public:
    ~GoodsEditorWindow() override;

    // ---- header and cash plan (number, date, customer, staff, summary are the base's) ----
    QLineEdit* ECode = nullptr;
    QComboBox* CB_Type = nullptr;
    QComboBox* DBLCB_Store = nullptr;
    QDateEdit* EDate = nullptr;
    QLineEdit* NE_Del = nullptr;
    QLineEdit* NE_Add = nullptr;
    QLineEdit* NE_Money = nullptr;
    QComboBox* DBLCB_Account = nullptr;
    QGroupBox* P_Money = nullptr;
    QLineEdit* NEMoney = nullptr;
    QLineEdit* NEAdd = nullptr;
    QLineEdit* NEDel = nullptr;
    // ---- member card and scan fields, line buttons, quantity total ----
    QLineEdit* E_Card = nullptr;
    QLineEdit* E_Serial = nullptr;
    QPushButton* B_Add = nullptr;
    QPushButton* B_Serial = nullptr;
    QLabel* L_SumNumber = nullptr;

    // ---- handlers ----
    void B_AddClick();
    void B_DeleteClick() override;
    void B_SerialClick();
    void E_CusButtonClick() override;
    void E_CardKeyPress();
    void E_SerialKeyPress();
    // The rules run when a cash plan field is left.
    virtual void NE_DelExit() = 0;
    virtual void NEMoneyExit() = 0;
    virtual void NEAddExit() = 0;
    virtual void NEDelExit() = 0;
    // An account chosen with no cash part: the cash part is typed next.
    void DBLCB_AccountExit();

protected:
    GoodsEditorWindow(TDM& tdm, EditorWindows& ew, const EditorFamily& family, QWidget* parent);

    // ---- the base's hooks ----
    void pickLines() override { B_AddClick(); }
    // Enter in the scan and card fields runs them (the focus stays for the next entry); any
    // other control moves on (moveOn).
    bool enterPressed(QObject* watched) override;
    // The plan fields run their rules, the customer field settles its text.
    void focusLeft(QObject* watched, Qt::FocusReason reason) override;

    // ---- hooks of the goods windows ----
    // Plain Enter on a control other than the scan and card fields; true when used.
    virtual bool moveOn(QObject* watched) = 0;
    // Reads the plan fields into the document's plan; false (the field set back, the cashier
    // told) when one holds no number.
    virtual bool readPlan() = 0;
    // True (after saying why) when the document takes no line changes.
    virtual bool linesRefused() { return false; }
    // True (after saying why) when the code typed into the scan field is not scanned.
    virtual bool scanRefused(const std::string& code) = 0;
    // Puts the grid on the line a scan or a pick filled (the pick's on its quantity).
    virtual void showNewLine(bool picked);

    // ---- customer ----
    void setCustomer(const std::string& id, const std::string& name);
    // The customer picker (with typed text as its search); left without a choice, the field shows
    // the chosen customer's name again.
    void chooseCustomer(const QString* search);
    // Text in E_Cus that is not the chosen customer's name opens the picker with it; an empty
    // field clears the customer. The stored name is always the stored customer's.
    void settleCustomer();
    // E_Cus typed into: text grown past its last length opens the picker once typing pauses.
    void followCustomerTyping();
    // True (after saying so, the focus on the customer) when no customer is chosen.
    bool customerMissing();

    // ---- lines and saving ----
    // Runs the rule of the plan field `w` when it is one; true then.
    bool planFieldLeft(QObject* w);
    void updateSerialButton();
    db::Dataset& serials();
    documents::GoodsDocument gatherDocument();

    bool closing_ = false; // the window is closing: nothing opens a picker any more

private:
    void E_CusExit(Qt::FocusReason reason);
    void goodsPicked();

    std::unique_ptr<TypeAhead> typeAhead_; // the customer picker from typing in E_Cus
    // E_Cus's length after its last change; the window's own writes set it first above any name
    // so they never open the picker.
    int cusLen_ = 256;
};

} // namespace vanta
