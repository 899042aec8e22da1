// TF_POS: opening, the window's keys, closing. Its layout is in tf_pos_layout.cpp, the cash plan
// in tf_pos_plan.cpp, line entry in tf_pos_entry.cpp, the sale's commands in tf_pos_actions.cpp.
#include "documents/pos/tf_pos.h"

#include "shell/tdm.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/linedatasets.h"
#include "documents/pos/tf_collect.h"
#include "grid/ui_datasetmodel.h"
#include "printing/ui_report.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>

#include <algorithm>

namespace vanta {

namespace {

// The till's drafts are goods drafts; its cash part follows the amount to collect; its command
// keys and Enter act unmodified only. It prints receipts of its own, so it names no template.
const EditorFamily kPosEditor{
    documents::kGoodsFamily, printing::ReportKind::Receipt, nullptr, false, documents::CashPlan::Follower::Cash, true};

} // namespace

void PosWindows::start(TDM& tdm, QWidget* mainWindow) { collect = new TF_Collect(tdm, mainWindow); }

std::shared_ptr<PosWindows> registerPosWindows(TDM& tdm, std::shared_ptr<EditorWindows> editors)
{
    auto pw = std::make_shared<PosWindows>();
    pw->editors = std::move(editors);
    pw->printReceipt = [](const printing::ReportData& data, const std::string& folder) {
        printing::printReport(data, folder);
    };
    tdm.openers.sessionWindows.push_back([pw](TDM& t, QWidget* main) { pw->start(t, main); });
    tdm.openers.pos = [pw](TDM& t) -> QWidget* {
        auto* w = new TF_POS(t, *pw);
        w->setUp();
        return w;
    };
    return pw;
}

TF_POS::TF_POS(TDM& tdm, PosWindows& pw, QWidget* parent)
    : GoodsEditorWindow(tdm, *pw.editors, kPosEditor, parent), pw_(pw)
{
    kind_ = QString::fromLatin1(documents::kPosKind);
    setObjectName(QStringLiteral("TF_POS"));
    setWindowTitle(QStringLiteral("POS销售"));
    buildLayout();
    fillLists();
    // The goods-name column takes what the screen leaves beside the fixed columns.
    const QScreen* screen = QApplication::primaryScreen();
    sizeNameColumn(screen ? screen->availableGeometry().width() - 880 - barcodeExtra() : 400);
    SDBG->setCurrentIndex(model_->index(0, 2));
    listener_ = lines().addListener([this](db::Dataset::Notify n, int) {
        if (loading_)
            return;
        if (n == db::Dataset::Notify::RowChanged || n == db::Dataset::Notify::Removed ||
            n == db::Dataset::Notify::Reset)
            showTotals();
        if (n == db::Dataset::Notify::CursorMoved)
            updateSerialButton();
    });
}

TF_POS::~TF_POS()
{
    // Before the children go: their focus changes must not reach the window any more.
    disconnect(focusWatch_);
    if (listener_)
        lines().removeListener(listener_);
}

bool TF_POS::FormKeyDown(int key)
{
    // Function keys act whatever their buttons show: the handlers make their own checks.
    switch (key) {
    case Qt::Key_Escape:
        OpenDrawer();
        return true;
    case Qt::Key_F1:
        SDBG->setFocus();
        return true;
    case Qt::Key_F2:
        E_Serial->setFocus();
        E_Serial->selectAll();
        return true;
    case Qt::Key_F3:
        E_Card->setFocus();
        E_Card->selectAll();
        return true;
    case Qt::Key_F4:
        B_DelClick();
        return true;
    case Qt::Key_F5:
    case Qt::Key_F6:
        SDBG->setFocus();
        SDBG->setCurrentIndex(model_->index(std::max(0, lines().recNo() - 1), key == Qt::Key_F5 ? 5 : 6));
        return true;
    case Qt::Key_F9:
        B_AuditClick();
        return true;
    case Qt::Key_F10:
        B_SerialClick();
        return true;
    default:
        return GoodsEditorWindow::FormKeyDown(key); // F7 new, F8 hold, F11 goods, F12 delete the line
    }
}

bool TF_POS::eventFilter(QObject* watched, QEvent* event)
{
    // The goods name takes the grid's width that the fixed columns leave.
    if (watched == SDBG && event->type() == QEvent::Resize)
        sizeNameColumn(SDBG->width() - 620 - barcodeExtra());
    return GoodsEditorWindow::eventFilter(watched, event);
}

bool TF_POS::moveOn(QObject* watched)
{
    // Enter in the grid, editing a cell or not, moves on to the next field as Tab does. A name
    // typed into a blank line is scanned or picked instead, which moves on by itself.
    const bool nameCell = SDBG->currentIndex().column() == 2;
    const bool cellEditor = watched->parent() == SDBG->viewport();
    if (watched == SDBG || (cellEditor && !nameCell)) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(watched, &tab);
        return true;
    }
    if (cellEditor)
        return false; // the name cell's editor keeps its Enter
    if (watched == E_Cus) {
        E_CusButtonClick();
        return true;
    }
    if (!qobject_cast<QWidget*>(watched))
        return false;
    focusNextChild(); // Enter moves on as Tab does
    return true;
}

bool TF_POS::keyPressed(QObject* watched, QKeyEvent* ke)
{
    if (ke->modifiers() == Qt::ControlModifier && ke->key() == Qt::Key_T) {
        B_ReturnClick(); // the refund's own key: every function key has a command already
        return true;
    }
    // An Alt key whose button is off (下一单 at the last sale) reaches the field with the focus
    // as plain text: it is no text.
    if ((ke->modifiers() & Qt::AltModifier) && !(ke->modifiers() & Qt::ControlModifier) && ke->key() >= Qt::Key_A &&
        ke->key() <= Qt::Key_Z)
        return true;
    if (ke->modifiers() != Qt::NoModifier && ke->modifiers() != Qt::KeypadModifier)
        return false;
    // Typing on a line's goods or barcode is a scan: it goes to the scan field. A cell editor
    // keeps its keys.
    if (watched != SDBG || ke->text().isEmpty() || !ke->text().at(0).isPrint())
        return false;
    const QModelIndex cur = SDBG->currentIndex();
    if (!cur.isValid() || !(cur.column() == 3 || (cur.column() == 2 && !(model_->flags(cur) & Qt::ItemIsEditable))))
        return false;
    E_Serial->setFocus();
    E_Serial->setText(ke->text());
    return true;
}

void TF_POS::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event); // the focus stays where the opener's set-up left it
}

void TF_POS::closing()
{
    closing_ = true;
    ew_.data.lines.discardAll(documents::kPosKind);
    ew_.data.lines.resetTotals(documents::kPosKind);
    serials().close();
    tdm_.registry().remove("POS");
}

} // namespace vanta
