#pragma once
// TF_Finance "财务单": the receipt (收款单) and payment (付款单) editor. A customer, a handler, a
// summary and lines of cash or bank accounts with amounts, kept as local drafts only (the upload
// of local drafts sends them). New, save, delete, previous and next draft, the account and
// customer pickers, line removal and printing from 财务单.frf.
#include "documents/savedocument.h"
#include "lists/grid/ui_datasetmodel.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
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
class GridBinding;
struct EditorWindows;

class TF_Finance : public QWidget {
    Q_OBJECT
public:
    TF_Finance(TDM& tdm, EditorWindows& ew, QWidget* parent = nullptr);
    ~TF_Finance() override;

    // The opener of the main window's 收款单 and 付款单 commands (kind SK or FK): brings the open
    // editor of the kind forward, or creates one as an MDI child, registers the kind's tag and
    // starts a new document. Saving there starts the next blank document.
    static TF_Finance* open(TDM& tdm, EditorWindows& ew, QMdiArea& area, const QString& kind, const QString& title);
    // A stored money draft opened from the local documents list (kind "CW"); the caller shows it
    // (see exec). Saving closes it.
    static TF_Finance* openDraft(TDM& tdm, EditorWindows& ew, const QString& number, const QString& typeName,
                                 QWidget* parent = nullptr);
    // Shows the window application-modal and returns when it is closed: true when it saved.
    bool exec();

    // ---- top bar ----
    QLabel* EP;
    QPushButton* B_Create;
    QPushButton* B_Save;
    QPushButton* B_Audit;
    QPushButton* B_Del;
    QPushButton* B_Prior;
    QPushButton* B_Next;
    QPushButton* B_Select;
    QPushButton* B_Delete;
    QToolButton* MB_Print;
    QMenu* PM;
    QAction* N_Print;
    QAction* N_Preview;
    QAction* N_Design;
    QPushButton* B_Exit;
    // ---- header ----
    QLineEdit* E_Code;   QLabel* L_Code;
    QDateEdit* E_Date;   QLabel* L_Date;
    QLineEdit* E_Cus;    QLabel* L_Cus;
    QComboBox* DBLCB_Manage; QLabel* L_Manage;
    QLineEdit* E_Brief;  QLabel* L_Brief;
    QLineEdit* E_Note;   QLabel* L_Note;
    QComboBox* DBLCB_Maker;  QLabel* L_Maker;
    QLabel* LSumMoney;
    QLabel* L_SumMoney;
    QLabel* S_Server;
    QLabel* L_Server;
    // ---- lines ----
    QTableView* SDBG;

    const QString& kindCode() const { return kind_; }
    const std::string& customerKey() const { return cusKey_; }
    bool modified() const { return modified_; }
    bool saved() const { return saved_; }

    // ---- handlers ----
    void B_CreateClick();
    void B_SaveClick();
    void B_DelClick();
    void B_PriorClick();
    void B_NextClick();
    void B_SelectClick();
    void B_DeleteClick();
    void B_AuditClick() {}
    void E_CusButtonClick();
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
    bool FormKeyDown(int key);
    void headerReset();
    void newNumber(db::Connection& conn);
    void loadDraft(db::Connection& conn);
    void startNew(db::Connection& conn);
    bool navigate(bool previous, bool ask);
    bool editing() const;
    bool askDiscard(const char* question);
    void showTotals();
    void setUploaded(bool uploaded);
    void setCustomer(const std::string& id, const std::string& name);
    void lineEdited();
    void accountsPicked();
    // A printable key typed on the account cells of a blank line opens the picker with it.
    bool accountKey(const QString& text);
    void refreshLocalList();
    db::Dataset& lines();
    documents::MoneyDocument gatherDocument();
    void printDocument(bool preview);

    TDM& tdm_;
    EditorWindows& ew_;
    QString kind_;
    std::string cusKey_ = "-1";
    std::string deleted_;
    bool modified_ = false;
    bool registered_ = false;
    bool shown_ = false;
    bool busy_ = false;
    bool picking_ = false;
    bool saved_ = false;
    bool* savedOut_ = nullptr; // exec's result while it runs
    DatasetModel* model_ = nullptr;
    GridBinding* grid_ = nullptr;
};

} // namespace vanta
