#pragma once
// TF_Finance "财务单": the receipt (收款单) and payment (付款单) editor. A customer, a handler, a
// summary and lines of cash or bank accounts with amounts, kept as local drafts only (the upload
// of local drafts sends them). New, save, delete, previous and next draft, the account and
// customer pickers, line removal and printing from 财务单.frf.
#include "documents/savedocument.h"
#include "documents/editor/ui_documenteditor.h"

class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;

namespace vanta {

class TF_Finance : public DocumentEditorWindow {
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

    // ---- top bar (the document commands are shared) ----
    QPushButton* B_Select;
    // ---- header (number, date, customer, 经手人, 摘要, 制单人 and the total are shared) ----
    QLineEdit* E_Note;   QLabel* L_Note;

    bool saved() const { return saved_; }

    // ---- handlers ----
    void B_SaveClick() override;
    void B_SelectClick();
    void B_DeleteClick() override;
    void E_CusButtonClick() override;

protected:
    void pickLines() override { B_SelectClick(); }
    bool enterPressed(QObject* watched) override;
    bool keyPressed(QObject* watched, QKeyEvent* event) override;
    bool doubleClicked(QObject* watched, QMouseEvent* event) override;
    void focusLeft(QObject* watched, Qt::FocusReason reason) override;
    void startBlank() override;
    void loadNeighbour(db::Connection& conn) override;
    void closing() override;
    void showTotals() override;

private:
    void buildLayout();
    void bindKind(const QString& kind, const QString& title);
    // The customer caption of the kind or of the draft number's type.
    void captionCustomer(const std::string& codeOrNumber);
    void headerReset();
    void newNumber(db::Connection& conn);
    void loadDraft(db::Connection& conn);
    void startNew(db::Connection& conn);
    void setCustomer(const std::string& id, const std::string& name);
    void lineEdited();
    void accountsPicked();
    // A printable key typed on the account cells of a blank line opens the picker with it.
    bool accountKey(const QString& text);
    documents::MoneyDocument gatherDocument();

    bool saved_ = false;
    bool* savedOut_ = nullptr; // exec's result while it runs
};

} // namespace vanta
