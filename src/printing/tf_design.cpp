#include "printing/tf_design.h"

#include "shell/ui_messageservice.h"
#include "base/error.h"
#include "printing/reporttemplate.h"
#include "printing/ui_report.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace vanta::printing {

TF_Design::TF_Design(const std::string& templatePath, ReportData data, MessageService& sm, QWidget* parent)
    : QDialog(parent), path_(templatePath), data_(std::move(data)), sm_(sm), printer_(std::make_unique<QPrinter>())
{
    const std::string text = readTemplateText(templatePath);
    const std::string name = templatePath.substr(templatePath.find_last_of('/') + 1);
    setObjectName("TF_Design");
    setWindowTitle(QStringLiteral("设计报表 - ") + QString::fromStdString(name));
    resize(1100, 720);

    E_Template = new QPlainTextEdit(this);
    E_Template->setObjectName("E_Template");
    E_Template->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    E_Template->setLineWrapMode(QPlainTextEdit::NoWrap);
    E_Template->setPlainText(QString::fromStdString(text));

    PV = new QPrintPreviewWidget(printer_.get(), this);
    PV->setObjectName("PV");
    connect(PV, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { paintPreview(p); });

    L_Error = new QLabel(this);
    L_Error->setObjectName("L_Error");
    L_Error->setStyleSheet("color:#c00000;");
    L_Error->setWordWrap(true);

    B_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    B_Save->setObjectName("B_Save");
    B_Exit = new QPushButton(QStringLiteral("退出(&X)"), this);
    B_Exit->setObjectName("B_Exit");
    connect(B_Save, &QPushButton::clicked, this, [this] { B_SaveClick(); });
    connect(B_Exit, &QPushButton::clicked, this, [this] { B_ExitClick(); });

    auto* split = new QSplitter(this);
    split->addWidget(E_Template);
    split->addWidget(PV);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({550, 550});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(L_Error, 1);
    buttons->addWidget(B_Save);
    buttons->addWidget(B_Exit);
    auto* top = new QVBoxLayout(this);
    top->addWidget(split, 1);
    top->addLayout(buttons);

    typingPause_ = new QTimer(this);
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(400);
    connect(typingPause_, &QTimer::timeout, this, [this] { refreshPreview(); });
    connect(E_Template, &QPlainTextEdit::textChanged, this, [this] {
        modified_ = true;
        typingPause_->start();
    });
    refreshPreview();
}

TF_Design::~TF_Design() = default;

void TF_Design::refreshPreview()
{
    typingPause_->stop();
    const std::string name = path_.substr(path_.find_last_of('/') + 1);
    try {
        filled_ = fillTemplate(parseTemplate(E_Template->toPlainText().toStdString(), name), data_);
        valid_ = true;
        L_Error->clear();
        printer_->setPageLayout(pageLayoutOf(filled_.page));
        PV->updatePreview();
    } catch (const Error& e) {
        // The preview keeps the last good state; the message tells what to mend.
        valid_ = false;
        L_Error->setText(QString::fromUtf8(e.what()));
    }
    B_Save->setEnabled(valid_);
}

void TF_Design::paintPreview(QPrinter* printer)
{
    if (filled_.html.empty())
        return;
    try {
        paintReport(filled_, printer);
    } catch (const Error&) {
    }
}

void TF_Design::B_SaveClick()
{
    refreshPreview();
    if (!valid_) {
        sm_.warning(L_Error->text());
        return;
    }
    try {
        saveTemplateText(path_, E_Template->toPlainText().toStdString());
        modified_ = false;
    } catch (const Error& e) {
        sm_.error(QString::fromUtf8(e.what()));
    }
}

void TF_Design::B_ExitClick()
{
    close();
}

void TF_Design::closeEvent(QCloseEvent* event)
{
    if (modified_ && !sm_.question(QStringLiteral("报表模板已修改，是否放弃修改？"))) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace vanta::printing

namespace vanta::printing {

void designReport(const std::string& templateFolder, ReportKind kind, const ReportData* data, MessageService& sm,
                  QWidget* parent)
{
    TF_Design dlg(templateFolder + templateFileOf(kind), data ? *data : sampleReportData(kind), sm, parent);
    dlg.exec();
}

} // namespace vanta::printing
