#pragma once
// What the goods editor, the money editor and the POS window share: the command bar, the
// number/date/customer header pieces, the line grid and the uploaded stamp; the keys (Enter moves
// on as Tab, the command keys); new, previous, next and delete of local drafts; the checks and the
// saver of a save; the close question; printing the stored draft; the document's state. Each
// window builds its own layout (from these pieces or its own) and fills in the hooks where it
// works differently.
#include "shell/ui_draftwatch.h"
#include "documents/saving/documentsave.h"
#include "documents/documentstate.h"
#include "documents/saving/pendingsend.h"
#include "grid/ui_datasetmodel.h"
#include "printing/reportdata.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QTableView;
class QToolButton;

namespace vanta {

class TDM;
class GridBinding;
struct EditorWindows;

namespace db {
class Connection;
}

// Reads a stored draft for its print template.
using PrepareReport = printing::ReportData (*)(db::Connection& conn, const std::string& storeName,
                                               const std::string& title, const std::string& suffix,
                                               const std::string& number);

// Where one editor's shared commands differ: its drafts, its print template, its command keys.
struct EditorFamily {
    const documents::DraftFamily& drafts;
    printing::ReportKind report;
    PrepareReport prepare;
    bool keysFollowButtons; // F7 and F8 act only while B_Create and B_Save are enabled
    // The part of the cash plan that follows the amount to collect.
    documents::CashPlan::Follower planFollower = documents::CashPlan::Follower::Increase;
    // The command keys and Enter act only unmodified, the keypad's counting as unmodified (the
    // till); else the command keys act whatever the modifiers and Enter only without any.
    bool plainKeysOnly = false;
};

class DocumentEditorWindow : public QWidget, public DraftFollower {
    Q_OBJECT
public:
    ~DocumentEditorWindow() override;

    // The stored draft shown was uploaded (it shows its server number and the uploaded mark) or
    // removed elsewhere (a blank document takes its place). A draft dialog opened from the list
    // is modal: nothing else changes drafts while it is open.
    void followDrafts(TDM& tdm, const DraftsChange& change) override;

    // ---- commands ----
    QLabel* EP = nullptr;
    QPushButton* B_Create = nullptr;
    QPushButton* B_Save = nullptr;
    QPushButton* B_Audit = nullptr;
    QPushButton* B_Del = nullptr;
    QPushButton* B_Prior = nullptr;
    QPushButton* B_Next = nullptr;
    QPushButton* B_Delete = nullptr;
    QToolButton* MB_Print = nullptr;
    QMenu* PM = nullptr;
    QAction* N_Print = nullptr;
    QAction* N_Preview = nullptr;
    QAction* N_Design = nullptr;
    QPushButton* B_Exit = nullptr;
    // ---- header ----
    QLineEdit* E_Code = nullptr;
    QLabel* L_Code = nullptr;
    QDateEdit* E_Date = nullptr;
    QLabel* L_Date = nullptr;
    QLineEdit* E_Cus = nullptr;
    QLabel* L_Cus = nullptr;
    QComboBox* DBLCB_Manage = nullptr;
    QLabel* L_Manage = nullptr;
    QLineEdit* E_Brief = nullptr;
    QLabel* L_Brief = nullptr;
    QComboBox* DBLCB_Maker = nullptr;
    QLabel* L_Maker = nullptr;
    // ---- lines and footer ----
    QTableView* SDBG = nullptr;
    QLabel* LSumMoney = nullptr;
    QLabel* L_SumMoney = nullptr;
    QLabel* S_Server = nullptr;
    QLabel* L_Server = nullptr;

    const QString& kindCode() const { return kind_; }
    const std::string& customerKey() const { return doc_.customerKey; }
    bool modified() const { return doc_.modified; }
    const documents::DocumentState& document() const { return doc_; }

    // ---- handlers ----
    void B_CreateClick();
    virtual void B_SaveClick() = 0;
    void B_DelClick();
    void B_PriorClick();
    void B_NextClick();
    virtual void B_DeleteClick() = 0;
    virtual void B_AuditClick() {}
    virtual void E_CusButtonClick() = 0;
    void N_PrintClick();
    void N_PreviewClick();
    virtual void N_DesignClick();

protected:
    DocumentEditorWindow(TDM& tdm, EditorWindows& ew, const EditorFamily& family, QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // ---- hooks ----
    // The command keys; an editor with keys of its own handles them first.
    virtual bool FormKeyDown(int key);
    // F11: the editor's line picker (goods or accounts).
    virtual void pickLines() = 0;
    // Plain Enter on a watched control: the control's own action, or moving on (moveOnAsTab).
    // True when the key is used.
    virtual bool enterPressed(QObject* watched) = 0;
    // Any other key on a watched control, after the command keys and Enter; true when used.
    virtual bool keyPressed(QObject* watched, QKeyEvent* event);
    // A double click on a watched control; true when used. E_Cus opens the customer picker.
    virtual bool doubleClicked(QObject* watched, QMouseEvent* event);
    // A watched control lost the focus while no document is being loaded.
    virtual void focusLeft(QObject* watched, Qt::FocusReason reason);
    // B_Create after the question: a blank document with a new number.
    virtual void startBlank() = 0;
    // The neighbouring draft whose number E_Code now holds is loaded.
    virtual void loadNeighbour(db::Connection& conn) = 0;
    // The window closes (the question answered): drops what it holds of the document.
    virtual void closing() { discardLines(); }
    virtual void showTotals() = 0;
    // The draft type whose drafts 上一单 and 下一单 go through: the window's title.
    virtual std::string draftTypeName() const;
    // True (after saying why) when the shown document's draft may not be deleted.
    virtual bool deleteRefused() { return false; }
    // Prints or previews the stored draft.
    virtual void printDocument(bool preview);

    // ---- layout pieces, created in the order each editor's tab order needs ----
    void makeTitle(const QString& text);
    // B_Create, B_Save, B_Audit, B_Del, B_Prior, B_Next; posting, delete and next start disabled.
    void makeCommands();
    // MB_Print with its menu, then B_Exit.
    void makePrintCommands();
    void makeCodeAndDate(const QString& dateCaption);
    // L_Cus and E_Cus with its picker button, which it returns.
    QAction* makeCustomerField();
    void makeGrid();
    // The red 已上传 stamp, hidden; fitText sizes its frame for the text it holds.
    void makeUploadStamp(bool fitText);
    // The shared commands' buttons and menu entries to their handlers.
    void connectCommands();
    // Every control's keys, double clicks and focus changes pass the window first; buttons take
    // the focus by Tab only.
    void watchControls();

    // ---- binding ----
    void bindTitle(const QString& kind, const QString& title);
    // The line grid over the kind's line dataset, with its columns and their widths.
    void bindGrid(std::vector<DatasetColumn> columns, std::initializer_list<int> widths);
    // The row number is not a place to stand: the current cell moves on to the column.
    void stayOffRowNumber(const QModelIndex& current, int column);

    // ---- opening ----
    // The open editor of type W that `same` picks, brought forward; null when none is.
    template <typename W, typename Same>
    static W* bringForward(QMdiArea& area, Same same)
    {
        for (QMdiSubWindow* sub : area.subWindowList()) {
            auto* w = qobject_cast<W*>(sub->widget());
            if (w && same(w)) {
                area.setActiveSubWindow(sub);
                return w;
            }
        }
        return nullptr;
    }
    // Takes the kind's tag in the window registry until the window closes.
    void registerKind(const std::string& tag);
    // A stored draft's window: an application-modal dialog holding the tag.
    void becomeDraftDialog(const std::string& tag);
    // Shows the window and every window of the area maximised.
    void showInArea(QMdiArea& area);

    // ---- state and commands ----
    std::string lineDatasetKind() const { return kind_.toStdString(); }
    db::Dataset& lines();
    bool editing() const;
    bool askDiscard(const char* question);
    virtual void setUploaded(bool uploaded);
    // A local draft of the shown number exists (B_Del follows, for what may be deleted).
    void setStored(bool stored);
    // Cancels the pending edit, discards the line changes and resets the kind's totals.
    void discardLines();
    bool navigate(bool previous, bool ask);
    // Tells the lists and the other editors that this window changed the drafts (after a save
    // or delete, once the window shows its result).
    void draftsChanged();
    // Enter moves on as Tab does from the focused control. A focused push button keeps its Enter,
    // and so does a tool button when asked. False when nothing moved.
    bool moveOnAsTab(bool toolButtonsKeepEnter);
    // A refused save: the warning, and the focus on the control it names. True when the save may
    // go on.
    bool saveAllowed(const std::optional<documents::Refusal>& refusal);
    // Saving through the local database and the gateway, warnings through the message service.
    documents::DocumentSave saver();
    // The kind, number, stored and uploaded marks of the window's document and the session's
    // branch (for GoodsDocument and MoneyDocument).
    template <typename Document>
    void fillIdentity(Document& d) const;

    TDM& tdm_;
    EditorWindows& ew_;
    const EditorFamily& family_;
    QString kind_;
    // The document: stored, uploaded, changed, its customer and the stored lines taken out.
    documents::DocumentState doc_;
    bool registered_ = false;
    bool shown_ = false; // shown once: later show events (restoring a window) change nothing
    bool busy_ = false;
    bool picking_ = false; // a picker is open
    DatasetModel* model_ = nullptr;
    GridBinding* grid_ = nullptr;

private:
    bool keyActs(const QPushButton* button) const;
    // The key may be a command key (F7, F8, ...) by the family's rule.
    bool commandKey(const QKeyEvent* event) const;
    // The key is plain Enter by the family's rule.
    bool enterKey(const QKeyEvent* event) const;
};

} // namespace vanta
