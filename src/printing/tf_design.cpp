/*
 * A report-template designer dialog that shows the template body in an editor, fills it with the
 * given data, and previews the result live. The constructor reads the file and splits it into
 * header and body with splitTemplateText. The editor shows the body with shownBody, and the page
 * size appears in millimetre spin boxes. Any edit sets modified_ and restarts a 400 ms single-shot
 * timer, which ends in refreshPreview. refreshPreview rebuilds the file text with templateText,
 * then parses and fills it. A good result is kept in filled_ for paintPreview, and a failure
 * disables saving. Saving re-checks first, then writes and re-splits the saved text into parts_.
 */
#include "printing/tf_design.h"

#include "shell/ui_messageservice.h"
#include "base/error.h"
#include "printing/reporttemplate.h"
#include "printing/ui_report.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vanta::printing {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Markup in grey, so the words and the fields stand out; fields on yellow, the line band's
// markers on orange.
class TemplateHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Qt calls this once per editor line. Markup is greyed first and fields are formatted after
    // it, so a placeholder inside a tag keeps the field colours because the later setFormat wins.
    void highlightBlock(const QString& text) override
    {
        static const QRegularExpression markup(QStringLiteral("<[^<>]*>|&[#a-zA-Z0-9]+;"));
        // The non-greedy match stops at the first closing braces, so "{{a}} x {{b}}" gives two
        // separate fields.
        static const QRegularExpression field(QStringLiteral("\\{\\{[^\\n]*?\\}\\}"));
        // This is matched against the captured placeholder alone, so only spaces may sit around
        // the name: "{{ 明细开始 }}" is a marker, while "{{明细开始|2}}" gets the plain field colours.
        static const QRegularExpression band(QStringLiteral("^\\{\\{\\s*明细(开始|结束)\\s*\\}\\}$"));
        QTextCharFormat grey;
        grey.setForeground(QColor(0x90, 0x90, 0x90));
        for (auto it = markup.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), grey);
        }
        QTextCharFormat name;
        name.setForeground(QColor(0x1f, 0x4e, 0x9c));
        name.setBackground(QColor(0xff, 0xf3, 0xc4));
        name.setFontWeight(QFont::Bold);
        QTextCharFormat marker = name;
        marker.setForeground(QColor(0xa0, 0x46, 0x1e));
        marker.setBackground(QColor(0xff, 0xdc, 0xc0));
        for (auto it = field.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()),
                      band.match(m.captured()).hasMatch() ? marker : name);
        }
    }
};

// One decimal matches the file's tenths of a millimetre. With keyboard tracking off, valueChanged
// fires on Enter, focus loss or the arrows, not on each typed digit.
QDoubleSpinBox* millimetres(QWidget* parent, const char* name, double min, double max)
{
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDecimals(1);
    e->setRange(min, max);
    e->setSingleStep(1);
    e->setSuffix(QStringLiteral(" 毫米"));
    e->setKeyboardTracking(false);
    return e;
}

// Tenths of a millimetre, as the file keeps them.
int tenths(const QDoubleSpinBox* e) { return static_cast<int>(std::lround(e->value() * 10)); }

QString helpText()
{
    return QStringLiteral(
        "<b>使用说明</b><br>"
        "・左边是打印的版式，中间随时显示打印效果。<br>"
        "・双大括号里的是字段，打印时换成单据的内容，如 {{客户名称}}。在右边的字段列表中双击，"
        "字段就插入到光标处。<br>"
        "・{{金额|2}}：数字保留 2 位小数（可写 0～6）。{{条码:单据编号}}：把单据编号印成条码。<br>"
        "・{{明细开始}} 与 {{明细结束}} 之间的内容每一行明细打印一次；明细字段和 {{行号}} 只能写在这中间。<br>"
        "・灰色的是排版标记，一般不用改：&lt;p&gt; 段落，&lt;br&gt; 换行，&lt;b&gt; 粗体，&lt;hr&gt; 横线，"
        "&lt;table&gt; 表格，&lt;tr&gt; 表格的一行，&lt;td&gt; 一格，align=\"right\" 靠右，"
        "font-size:10pt 字的大小。<br>"
        "・其余的文字可以直接修改。模板有错时下方用红字说明，改好后才能保存。");
}

// Names not listed here get an empty note, and buildFieldList then shows the bare placeholder.
QString variableNote(const std::string& name)
{
    if (name == "标题")
        return QStringLiteral("门店名称和单据类型");
    if (name == "大写金额")
        return QStringLiteral("金额的中文大写");
    if (name == "收现")
        return QStringLiteral("收取的现金");
    if (name == "找零")
        return QStringLiteral("找给顾客的零钱");
    if (name == "补打")
        return QStringLiteral("补打时为“（补打）”");
    return {};
}

} // namespace

// readTemplateText throws before any widget exists, so a missing file leaves no half-built dialog.
TF_Design::TF_Design(const std::string& templatePath, ReportData data, MessageService& sm, QWidget* parent)
    : QDialog(parent), path_(templatePath), data_(std::move(data)), sm_(sm), printer_(std::make_unique<QPrinter>())
{
    parts_ = splitTemplateText(readTemplateText(templatePath));
    // The line-ending style is detected once here, and templateText applies it to every line when
    // saving.
    crlf_ = parts_.body.find("\r\n") != std::string::npos;
    // The template by its name, as staff know it (业务单, POS销售).
    std::string name = templatePath.substr(templatePath.find_last_of('/') + 1);
    // For "…/POS销售.frf" this gives "POS销售". With no slash, npos + 1 is 0 and the whole path is
    // kept; with no ".frf", substr up to npos keeps the whole name.
    name = name.substr(0, name.rfind(".frf"));
    setObjectName("TF_Design");
    setWindowTitle(QStringLiteral("设计报表 - ") + q(name));
    QSize size(1280, 760);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size);

    // The paper, in millimetres.
    NE_Width = millimetres(this, "NE_Width", 10, 5000);
    NE_Height = millimetres(this, "NE_Height", 10, 5000);
    NE_Margin = millimetres(this, "NE_Margin", 0, 100);
    // The file's 2100 tenths show as 210.0 mm.
    NE_Width->setValue(parts_.page.width / 10.0);
    NE_Height->setValue(parts_.page.height / 10.0);
    NE_Margin->setValue(parts_.page.margin / 10.0);
    auto* paper = new QHBoxLayout;
    auto caption = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        paper->addWidget(l);
        paper->addWidget(buddy);
        paper->addSpacing(12);
    };
    caption(QStringLiteral("纸宽(&W)"), NE_Width);
    caption(QStringLiteral("纸高(&H)"), NE_Height);
    caption(QStringLiteral("页边距(&M)"), NE_Margin);
    // The hint appears only when the data sets a first page height, since fillTemplate applies it
    // only then.
    if (data_.firstPageHeight > 0)
        paper->addWidget(new QLabel(QStringLiteral("（第一页的高度随行数自动加长）"), this));
    paper->addStretch(1);

    E_Template = new QPlainTextEdit(this);
    E_Template->setObjectName("E_Template");
    E_Template->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    E_Template->setLineWrapMode(QPlainTextEdit::NoWrap);
    // This runs before the textChanged connection further down, so loading the text does not mark
    // the template modified.
    E_Template->setPlainText(q(shownBody(parts_.body, data_.kind)));
    // The highlighter is parented to the editor's document, which owns and deletes it.
    new TemplateHighlighter(E_Template->document());

    PV = new QPrintPreviewWidget(printer_.get(), this);
    PV->setObjectName("PV");
    connect(PV, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { paintPreview(p); });

    // The fields to insert, and the help.
    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* fieldsCaption = new QLabel(QStringLiteral("可用字段(&F)（双击插入）"), side);
    LB_Fields = new QListWidget(side);
    LB_Fields->setObjectName("LB_Fields");
    fieldsCaption->setBuddy(LB_Fields);
    buildFieldList();
    B_Insert = new QPushButton(QStringLiteral("插入字段(&I)"), side);
    B_Insert->setObjectName("B_Insert");
    TB_Help = new QTextBrowser(side);
    TB_Help->setObjectName("TB_Help");
    TB_Help->setHtml(helpText());
    sideLayout->addWidget(fieldsCaption);
    sideLayout->addWidget(LB_Fields, 3);
    sideLayout->addWidget(B_Insert);
    sideLayout->addWidget(TB_Help, 2);
    // itemActivated covers double-click and Enter, so both insert like the button does.
    connect(LB_Fields, &QListWidget::itemActivated, this, [this] { B_InsertClick(); });
    connect(B_Insert, &QPushButton::clicked, this, [this] { B_InsertClick(); });

    L_Error = new QLabel(this);
    L_Error->setObjectName("L_Error");
    L_Error->setStyleSheet("color:#c00000;");
    L_Error->setWordWrap(true);

    B_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    B_Save->setObjectName("B_Save");
    B_Exit = new QPushButton(QStringLiteral("退出(&X)"), this);
    B_Exit->setObjectName("B_Exit");
    // Enter in the paper fields only takes the value: no button is the dialog's default.
    for (QPushButton* b : {B_Insert, B_Save, B_Exit})
        b->setAutoDefault(false);
    connect(B_Save, &QPushButton::clicked, this, [this] { B_SaveClick(); });
    connect(B_Exit, &QPushButton::clicked, this, [this] { B_ExitClick(); });

    auto* split = new QSplitter(this);
    split->addWidget(E_Template);
    split->addWidget(PV);
    split->addWidget(side);
    split->setStretchFactor(0, 5);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 3);
    // Initial pane widths follow the 5:4:3 stretch factors of the dialog width set by resize
    // above.
    split->setSizes({width() * 5 / 12, width() * 4 / 12, width() * 3 / 12});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(L_Error, 1);
    buttons->addWidget(B_Save);
    buttons->addWidget(B_Exit);
    auto* top = new QVBoxLayout(this);
    top->addLayout(paper);
    top->addWidget(split, 1);
    top->addLayout(buttons);

    // Every change restarts the timer, so a burst of typing gives one refresh, 400 ms after the
    // last key.
    typingPause_ = new QTimer(this);
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(400);
    connect(typingPause_, &QTimer::timeout, this, [this] { refreshPreview(); });
    auto changed = [this] {
        modified_ = true;
        typingPause_->start();
    };
    connect(E_Template, &QPlainTextEdit::textChanged, this, changed);
    for (QDoubleSpinBox* e : {NE_Width, NE_Height, NE_Margin})
        connect(e, &QDoubleSpinBox::valueChanged, this, changed);
    // The first refresh sets valid_, the save button's state and the preview's paper size from the
    // file as loaded.
    refreshPreview();
    E_Template->setFocus();
}

TF_Design::~TF_Design() = default;

// Section headers are only enabled, not selectable, and carry no UserRole data, so B_InsertClick
// ignores them. Field items store just the placeholder there, without the note.
void TF_Design::buildFieldList()
{
    const auto& master = masterColumnsOf(data_.kind);
    const auto& detail = detailColumnsOf(data_.kind);
    auto section = [this](const QString& text) {
        auto* item = new QListWidgetItem(text, LB_Fields);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        item->setFlags(Qt::ItemIsEnabled);
    };
    auto field = [this](const std::string& name, const QString& note) {
        const QString placeholder = QStringLiteral("{{") + q(name) + QStringLiteral("}}");
        auto* item =
            new QListWidgetItem(note.isEmpty() ? placeholder : placeholder + QStringLiteral("  ") + note, LB_Fields);
        item->setData(Qt::UserRole, placeholder);
    };
    section(QStringLiteral("单据表头"));
    for (const auto& c : master)
        field(c, {});
    section(QStringLiteral("明细（写在明细开始与明细结束之间）"));
    field(kShownBandBegin, QStringLiteral("明细区开始"));
    for (const auto& c : detail)
        field(c, {});
    field(kShownLine, QStringLiteral("明细的行号"));
    field(kShownBandEnd, QStringLiteral("明细区结束"));
    // A header column whose name is also a detail column gets a second entry, prefixed with
    // kShownMaster and ".", for use inside the band.
    for (const auto& c : master)
        if (std::find(detail.begin(), detail.end(), c) != detail.end())
            field(std::string(kShownMaster) + "." + c, QStringLiteral("明细区内的表头") + q(c));
    section(QStringLiteral("其他"));
    for (const auto& v : variableNamesOf(data_.kind))
        field(v, variableNote(v));
}

void TF_Design::B_InsertClick()
{
    const QListWidgetItem* item = LB_Fields->currentItem();
    if (!item || item->data(Qt::UserRole).toString().isEmpty())
        return;
    E_Template->insertPlainText(item->data(Qt::UserRole).toString());
    E_Template->setFocus();
}

std::string TF_Design::templateText() const
{
    // The editor's staff-facing names are turned back into the stored form before the header is
    // joined on.
    std::string body = storedBody(E_Template->toPlainText().toStdString(), data_.kind);
    if (crlf_) {
        std::string crlf;
        // The reserve is an estimate of one extra byte per 32 characters. If there are more line
        // breaks, the string simply grows.
        crlf.reserve(body.size() + body.size() / 32);
        // Each LF gets a CR before it, so "a\nb" becomes "a\r\nb".
        for (char c : body) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        body.swap(crlf);
    }
    // The page comes from the spin boxes, not from parts_, so an unsaved size change is included:
    // 210.0 mm becomes 2100.
    return joinTemplateText(parts_, {tenths(NE_Width), tenths(NE_Height), tenths(NE_Margin)}, body);
}

void TF_Design::refreshPreview()
{
    // This stops a pending timer so that a direct call, as from B_SaveClick, does not trigger a
    // second refresh right after.
    typingPause_->stop();
    const std::string name = path_.substr(path_.find_last_of('/') + 1);
    const std::string text = templateText();
    try {
        filled_ = fillTemplate(parseTemplate(text, name), data_);
        valid_ = true;
        L_Error->clear();
        // The printer's page layout is updated before updatePreview, so the preview is drawn on
        // the template's paper.
        printer_->setPageLayout(pageLayoutOf(filled_.page));
        PV->updatePreview();
    } catch (const Error& e) {
        // The preview keeps the last good state; the message tells what to mend, counted in the
        // lines the window shows.
        valid_ = false;
        // The error's line numbers count from the file's start. The header's line count is passed
        // so the message can match the editor's lines.
        L_Error->setText(q(shownMessage(e.what(), splitTemplateText(text).headerLines)));
    }
    // Saving is possible only while the current text parses and fills.
    B_Save->setEnabled(valid_);
}

void TF_Design::paintPreview(QPrinter* printer)
{
    // The buffer stays empty until the first successful fill, so a template that never filled
    // paints a blank preview.
    if (filled_.html.empty())
        return;
    // Painting errors are dropped here, and the preview just stays as it is.
    try {
        paintReport(filled_, printer);
    } catch (const Error&) {
    }
}

void TF_Design::B_SaveClick()
{
    // Re-checking first ensures the text written is exactly the text just validated, not a state
    // from before the last keystroke.
    refreshPreview();
    if (!valid_) {
        sm_.warning(L_Error->text());
        return;
    }
    try {
        const std::string text = templateText();
        saveTemplateText(path_, text);
        // parts_ is re-split from the saved text so later joins start from what is now in the
        // file. modified_ is cleared only when the write succeeded.
        parts_ = splitTemplateText(text);
        modified_ = false;
    } catch (const Error& e) {
        sm_.error(QString::fromUtf8(e.what()));
    }
}

void TF_Design::B_ExitClick() { close(); }

void TF_Design::closeEvent(QCloseEvent* event)
{
    // This catches both the Exit button and the window's own close. The close goes ahead only when
    // the user confirms dropping the changes.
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
    // With no data, example data of the kind fills the preview. The dialog lives on the stack, and
    // exec blocks until it closes. A missing template file throws from the constructor out of this
    // function.
    TF_Design dlg(templateFolder + templateFileOf(kind), data ? *data : sampleReportData(kind), sm, parent);
    dlg.exec();
}

} // namespace vanta::printing
