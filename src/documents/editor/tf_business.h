#pragma once
// TF_Business "业务单": the purchase and sales document editor. A header, the line grid over the
// kind's line dataset, the footer with totals and the uploaded mark; new, save, delete, previous
// and next draft, printing, goods and customer pickers, member cards, barcodes and serials.
#include "documents/businessdocument.h"
#include "lists/grid/ui_datasetmodel.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMenu;
class QAction;
class QPushButton;
class QTableView;
class QToolButton;

namespace vanta {

class TDM;
class TypeAhead;
class GridBinding;
struct EditorWindows;

class TF_Business : public QWidget {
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

    // ---- header ----
    QLabel* EP;
    QLineEdit* E_Code;   QLabel* L_Code;
    QDateEdit* E_Date;   QLabel* L_Date;
    QLineEdit* ECode;    QLabel* LCode;
    QLineEdit* E_Cus;    QLabel* L_Cus;
    QComboBox* CB_Type;  QLabel* L_Type;
    QComboBox* DBLCB_Manage; QLabel* L_Manage;
    QComboBox* DBLCB_Store;  QLabel* L_Store;
    QLineEdit* E_Brief;  QLabel* L_Brief;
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
    QPushButton* B_Create;
    QPushButton* B_Save;
    QPushButton* B_Audit;
    QPushButton* B_Del;
    QPushButton* B_Prior;
    QPushButton* B_Next;
    QToolButton* MB_Print;
    QMenu* PM;
    QAction* N_Print;
    QAction* N_Preview;
    QAction* N_Design;
    QPushButton* B_Exit;
    // ---- grid and footer ----
    QTableView* SDBG;
    QPushButton* B_Add;
    QPushButton* B_Delete;
    QPushButton* B_Serial;
    QComboBox* DBLCB_Maker; QLabel* L_Maker;
    QLabel* L_SumNumber;  QLabel* LSumNumber;
    QLabel* L_SumMoney;   QLabel* LSumMoney;
    QLabel* S_Server;
    QLabel* L_Server;

    const QString& kindCode() const { return kind_; }
    const std::string& customerKey() const { return cusKey_; }
    bool modified() const { return modified_; }

    // ---- handlers ----
    void B_CreateClick();
    void B_SaveClick();
    void B_DelClick();
    void B_PriorClick();
    void B_NextClick();
    void B_AddClick();
    void B_DeleteClick();
    void B_SerialClick();
    void B_AuditClick() {}
    void E_CusButtonClick();
    void E_CardKeyPress();
    void E_SerialKeyPress();
    void N_PrintClick();
    void N_PreviewClick();
    void N_DesignClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void bindKind(const QString& kind, const QString& title);
    void applyLabels(const std::string& codeOrNumber);
    bool FormKeyDown(int key);
    void headerReset();
    void setDefaults();
    void newNumber(db::Connection& conn);
    void loadSerials(db::Connection& conn);
    void loadDraft(db::Connection& conn);
    void reloadStored(const std::string& number);
    bool navigate(bool previous, bool ask);
    bool editing() const;
    bool askDiscard(const char* question);
    void showTotals();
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
    void setUploaded(bool uploaded);
    std::string lineDatasetKind() const;
    db::Dataset& lines();
    db::Dataset& serials();
    documents::GoodsDocument gatherDocument();
    void printDocument(bool preview);

    TDM& tdm_;
    EditorWindows& ew_;
    QString kind_;
    std::string cusKey_ = "-1";
    std::string cusName_; // the name of cusKey_, as the window last put it into E_Cus
    bool picking_ = false; // the customer picker is open
    bool shown_ = false;   // shown once: later show events (restoring a window) change nothing
    std::unique_ptr<TypeAhead> typeAhead_; // the customer picker from typing in E_Cus
    int cusLen_ = 255;
    std::string deleted_;
    bool modified_ = false;
    bool registered_ = false;
    bool busy_ = false;
    DatasetModel* model_ = nullptr;
    GridBinding* grid_ = nullptr;
    QStringList warranty_;
};

} // namespace vanta
