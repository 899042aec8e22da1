#pragma once
// The report designer: edits a template file's text beside a live preview filled with the
// document's data (or example data) and saves it back to the file.
#include "printing/reportdata.h"
#include "printing/reporttemplate.h"

#include <QDialog>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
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

    QPlainTextEdit* E_Template = nullptr;
    QPrintPreviewWidget* PV = nullptr;
    QLabel* L_Error = nullptr;
    QPushButton* B_Save = nullptr;
    QPushButton* B_Exit = nullptr;

    // Re-reads the text now instead of after the typing pause.
    void refreshPreview();
    bool isModified() const { return modified_; }

    void B_SaveClick();
    void B_ExitClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void paintPreview(QPrinter* printer);

    std::string path_;
    ReportData data_;
    MessageService& sm_;
    std::unique_ptr<QPrinter> printer_;
    QTimer* typingPause_ = nullptr;
    std::string html_;
    bool valid_ = false;
    bool modified_ = false;
    FilledReport filled_;
};

// Design mode: opens the designer on the template of the kind in the folder, previewed with the
// given data (example data when null), modally.
void designReport(const std::string& templateFolder, ReportKind kind, const ReportData* data, MessageService& sm,
                  QWidget* parent);

} // namespace vanta::printing
