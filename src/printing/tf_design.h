#pragma once
// The report designer: edits a template beside a live preview filled with the document's data
// (or example data) and saves it back to the file. Staff see the page size in millimetres and
// the text with the fields under their own names ({{客户名称}}), a list of the fields to insert,
// the markup in grey and a short help; the file keeps its stored form (designtext.h).
#include "printing/designtext.h"
#include "printing/reportdata.h"
#include "printing/reporttemplate.h"

#include <QDialog>
#include <memory>
#include <string>

class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QTextBrowser;
class QTimer;

namespace vanta {
class MessageService;
}

namespace vanta::printing {

// No signals or slots of its own: connections go to lambdas, so the class needs no moc step.
class TF_Design : public QDialog {
public:
    // Opens the template file; throws vanta::Error when it is missing or unreadable.
    TF_Design(const std::string& templatePath, ReportData data, MessageService& sm, QWidget* parent = nullptr);
    ~TF_Design() override;

    QDoubleSpinBox* NE_Width = nullptr; // millimetres
    QDoubleSpinBox* NE_Height = nullptr;
    QDoubleSpinBox* NE_Margin = nullptr;
    QPlainTextEdit* E_Template = nullptr; // the body as staff see it
    QListWidget* LB_Fields = nullptr;     // fields to insert at the cursor
    QPushButton* B_Insert = nullptr;
    QTextBrowser* TB_Help = nullptr;
    QPrintPreviewWidget* PV = nullptr;
    QLabel* L_Error = nullptr;
    QPushButton* B_Save = nullptr;
    QPushButton* B_Exit = nullptr;

    // Re-reads the text now instead of after the typing pause.
    void refreshPreview();
    bool isModified() const { return modified_; }
    // The file text the window would save.
    std::string templateText() const;

    void B_SaveClick();
    void B_ExitClick();
    void B_InsertClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildFieldList();
    void paintPreview(QPrinter* printer);

    std::string path_;
    ReportData data_;
    MessageService& sm_;
    DesignParts parts_;
    bool crlf_ = false; // the body's lines end in CR LF
    std::unique_ptr<QPrinter> printer_;
    QTimer* typingPause_ = nullptr;
    bool valid_ = false;
    bool modified_ = false;
    FilledReport filled_;
};

// Design mode: opens the designer on the template of the kind in the folder, previewed with the
// given data (example data when null), modally.
void designReport(const std::string& templateFolder, ReportKind kind, const ReportData* data, MessageService& sm,
                  QWidget* parent);

} // namespace vanta::printing
