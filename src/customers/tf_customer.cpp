/*
 * Builds the customer window: a read-only card text box on top, and a tab widget whose two pages
 * share one records grid that moves to whichever tab is current. The grid's model reads the
 * records dataset. Each tab change, and each showing, refilters that dataset by the customers
 * dataset's current row and the tab's family, then resyncs the grid binding. showCard loads the
 * text and runs the dialog modally. showEvent fits the card box to ten lines, refilters, centres
 * the window over the owner's top-level window and brings it to the front.
 */
#include "customers/tf_customer.h"

#include "customers/customerrecords.h"
#include "grid/ui_datagrid.h"
#include "grid/ui_gridbinding.h"
#include "grid/ui_gridhelpers.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace vanta {

TF_Customer::TF_Customer(db::Dataset& customers, db::Dataset& records, QWidget* parent)
    : QDialog(parent), customers_(customers), records_(records)
{
    setObjectName(QStringLiteral("TF_Customer"));
    setWindowTitle(QStringLiteral("客户信息"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(640, 360);
    resize(792, 453);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    M_Info = new QPlainTextEdit(this);
    M_Info->setObjectName(QStringLiteral("M_Info"));
    M_Info->setReadOnly(true);
    M_Info->setLineWrapMode(QPlainTextEdit::NoWrap);
    M_Info->setFixedHeight(200); // fitted to the card's ten lines when shown
    layout->addWidget(M_Info);

    TC_Customer = new QTabWidget(this);
    TC_Customer->setObjectName(QStringLiteral("TC_Customer"));
    // The captions are added in this order, so index 0 and 1 are what familyOfTab receives in
    // TC_CustomerChange; swapping them changes which family each tab filters.
    for (const char* caption : {"最近一个月业务记录", "最近一个月财务记录"}) {
        auto* page = new QWidget(TC_Customer);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(2, 2, 2, 2);
        TC_Customer->addTab(page, QString::fromUtf8(caption));
    }
    layout->addWidget(TC_Customer, 1);

    // One grid serves both tabs; it moves to the tab on show.
    SDBG = new DataGrid(this);
    SDBG->setObjectName(QStringLiteral("SDBG"));
    model_ = new DatasetModel(records_, this);
    // Each column maps a dataset field to a header caption, with an optional display format; the
    // eight columns match the eight widths below in order.
    model_->setColumns({column("Num", QStringLiteral("行号")), column("单据日期", QStringLiteral("录单日期"), QStringLiteral("yyyy/mm/dd hh:mm:ss")),
                        column("单据编号", QStringLiteral("单据编号")), column("单据类型", QStringLiteral("单据类型")),
                        column("摘要", QStringLiteral("摘要")), column("合计金额", QStringLiteral("金额"), QStringLiteral("0.00")),
                        column("业务员姓名", QStringLiteral("经手人")), column("制单人姓名", QStringLiteral("制单人"))});
    setupListGrid(SDBG, model_);
    SDBG->verticalHeader()->hide();
    grid_ = new GridBinding(SDBG, model_, this);
    grid_->enableTitleSorting();
    // Widths follow the column order above, and the loop bound of 8 must match both lists.
    const int widths[] = {40, 150, 150, 76, 130, 80, 64, 64};
    for (int c = 0; c < 8; ++c)
        SDBG->setColumnWidth(c, widths[c]);
    SDBG->horizontalHeader()->setStretchLastSection(true);
    // The currentChanged handler is connected only below, after the tabs exist, so the first
    // placement on tab 0 is done here.
    placeGrid(0);

    // Moves the grid onto the new page first, then refilters for that tab's family.
    connect(TC_Customer, &QTabWidget::currentChanged, this, [this](int tab) {
        placeGrid(tab);
        TC_CustomerChange();
    });
    // Esc closes whatever control has the focus.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QDialog::reject);
}

TF_Customer::~TF_Customer()
{
    // The model listens to Q_KHJL, which outlives the window: take it off first.
    delete grid_;
    SDBG->setModel(nullptr);
    delete model_;
}

void TF_Customer::placeGrid(int tab)
{
    // widget() gives null for an index out of range, for example -1, and then nothing moves.
    QWidget* page = TC_Customer->widget(tab);
    // Adding the grid to another page's layout reparents it; the check skips the move when it
    // already sits there, and show() makes it visible on its new page.
    if (page && SDBG->parentWidget() != page) {
        page->layout()->addWidget(SDBG);
        SDBG->show();
    }
}

void TF_Customer::TC_CustomerChange()
{
    // With the records dataset closed there is nothing to filter, and the grid keeps what it had.
    if (!records_.active())
        return;
    // -1 is used when the customers dataset is closed or empty, and it goes to the filter like any
    // other id.
    const std::int64_t id = customers_.active() && !customers_.isEmpty() ? customers_.current().asInt("ID") : -1;
    records_.setFilter(customers::customerRecordsFilter(id, customers::familyOfTab(TC_Customer->currentIndex())));
    // The binding resyncs only after the filter has changed, so the grid shows the filtered rows.
    grid_->syncFromDataset();
}

void TF_Customer::showCard(const QString& cardText)
{
    QString text = cardText;
    // CR LF pairs become single LF so the plain text box shows no stray carriage returns.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    M_Info->setPlainText(text);
    // exec blocks until the dialog closes; the fitting and filtering happen in showEvent during
    // it.
    exec();
}

void TF_Customer::fitCardHeight()
{
    // The card's ten lines without a scroll bar, measured in the skin's font with the Chinese
    // glyphs' own line height (the fallback font's lines are taller than the Latin font's).
    M_Info->ensurePolished();
    // The probe mixes Chinese glyphs with Latin letters that reach above and below the line, so
    // its height covers both fonts.
    QTextLayout probe(QStringLiteral("公司名称：Ag"), M_Info->font());
    probe.beginLayout();
    const QTextLine line = probe.createLine();
    probe.endLayout();
    const int lineHeight = static_cast<int>(std::ceil(line.height()));
    // Worked example: with a line height of 17, chrome 2 and a document margin of 4, the height is
    // 2 + 8 + 170 + 2 = 182 pixels.
    const int chrome = M_Info->height() - M_Info->maximumViewportSize().height();
    const int margins = 2 * static_cast<int>(M_Info->document()->documentMargin());
    M_Info->setFixedHeight(chrome + margins + 10 * lineHeight + 2);
}

void TF_Customer::showEvent(QShowEvent* event)
{
    // The height is fitted before the dialog appears, and the refilter shows the customer that the
    // customers dataset now stands on, under the tab chosen last time.
    fitCardHeight();
    TC_CustomerChange();
    // Centred on the owner's top-level frame rather than on the parent widget itself; without a
    // parent the window keeps its position.
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->window()->frameGeometry();
        QRect r = frameGeometry();
        r.moveCenter(frame.center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
    // The chat program has the front: the card comes up over it.
    raise();
    activateWindow();
}

} // namespace vanta
