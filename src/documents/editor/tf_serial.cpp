/*
 * Shows and edits the serial numbers of one document line in a modal dialog over the serial
 * dataset. The constructor records which line record the lines dataset is on. Adding and
 * confirming move the lines dataset back to that record before calling addSerialRow or
 * confirmSerials, because it may have moved in the meantime. DSDataChange keeps the record label
 * and the 删除 and 确定 buttons in step with the serial count. It runs at construction, after each add
 * or delete, and from the grid's change callback. Function keys reach FormKeyDown through the
 * event filter on every child widget and through the dialog's own keyPressEvent.
 */
#include "documents/editor/tf_serial.h"

#include "shell/ui_messageservice.h"
#include "base/error.h"
#include "documents/scanning.h"
#include "grid/ui_datagrid.h"
#include "grid/ui_gridhelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vanta {

TF_Serial::TF_Serial(MessageService& sm, db::Dataset& serials, db::Dataset& lines, std::int64_t branchId,
                     std::string number, QWidget* parent)
    : QDialog(parent), sm_(sm), serials_(serials), lines_(lines), branchId_(branchId), number_(std::move(number)),
      lineRow_(lines.recNo())
{
    setObjectName("TF_Serial");
    setWindowTitle(QStringLiteral("商品序列号"));
    setModal(true);
    resize(440, 420);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("输入商品序列号回车新增(F2)"), this));
    E_Serial = new QLineEdit(this);
    E_Serial->setObjectName("E_Serial");
    top->addWidget(E_Serial, 1);
    layout->addLayout(top);

    SDBG = new DataGrid(this);
    SDBG->setObjectName("SDBG");
    SDBG->verticalHeader()->hide();
    SDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    SDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    SDBG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layout->addWidget(SDBG, 1);
    model_ = new DatasetModel(serials, this);
    model_->setColumns({column("Num", QStringLiteral("行号(F1)")), column("序列号", QStringLiteral("唯一序列号"), {}, true)});
    SDBG->setModel(model_);
    fitColumnToCaption(SDBG, 0);
    SDBG->setColumnWidth(1, 300);
    grid_ = new GridBinding(SDBG, model_, this);
    grid_->enableTitleSorting();
    grid_->setRecordLabel(nullptr);

    auto* bottom = new QHBoxLayout;
    L_Rec = new QLabel(this);
    L_Rec->setObjectName("L_Rec");
    B_Add = new QPushButton(QStringLiteral("新增(F7)"), this);
    B_Add->setObjectName("B_Add");
    B_Del = new QPushButton(QStringLiteral("删除(F4)"), this);
    B_Del->setObjectName("B_Del");
    B_OK = new QPushButton(QStringLiteral("确定(F8)"), this);
    B_OK->setObjectName("B_OK");
    for (QPushButton* b : {B_Add, B_Del, B_OK}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    bottom->insertWidget(0, L_Rec, 1);
    layout->addLayout(bottom);

    grid_->setOnChange([this] { DSDataChange(); });
    connect(B_Add, &QPushButton::clicked, this, [this] { B_AddClick(); });
    connect(B_Del, &QPushButton::clicked, this, [this] { B_DelClick(); });
    connect(B_OK, &QPushButton::clicked, this, [this] { B_OKClick(); });
    // The filter goes on every child that exists at this point, so F1 to F8 and Escape work
    // whichever of these widgets has focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Sets the label and the button states for the serials the dataset already holds before the
    // dialog is first shown.
    DSDataChange();
    SDBG->setCurrentIndex(model_->index(0, 1));
    E_Serial->setFocus();
}

void TF_Serial::DSDataChange()
{
    const int rows = serials_.recordCount();
    // An empty dataset shows 第 0/0 条记录 rather than its record number. With three serials and the
    // second one current, the label reads 第 2/3 条记录.
    L_Rec->setText(QStringLiteral("第 %1/%2 条记录").arg(rows == 0 ? 0 : serials_.recNo()).arg(rows));
    B_Del->setEnabled(rows > 0);
    B_OK->setEnabled(rows > 0);
}

void TF_Serial::B_AddClick()
{
    const std::string text = E_Serial->text().toStdString();
    // Nothing typed adds nothing and leaves the field as it is.
    if (text.empty())
        return;
    // The lines dataset is put back on the dialog's line first, so the new serial row is built
    // from that line and not from whichever record is current now.
    if (lines_.recNo() != lineRow_)
        lines_.moveTo(lineRow_);
    if (!documents::addSerialRow(serials_, lines_, branchId_, number_, text)) {
        // Entered already: said so, and the field is ready for the next serial.
        sm_.warning(QStringLiteral("序列号 %1 已经录入，不能重复录入！").arg(QString::fromStdString(text)));
    }
    // The field is cleared and refocused whether or not the serial was added, so a duplicate does
    // not block the next scan.
    E_Serial->clear();
    E_Serial->setFocus();
    DSDataChange();
}

void TF_Serial::B_DelClick()
{
    // An empty list returns before asking, so no question is shown when there is nothing to
    // delete.
    if (serials_.isEmpty())
        return;
    if (!sm_.question(QString::fromUtf8(documents::kDeleteSerialQuestion)))
        return;
    serials_.remove();
    DSDataChange();
}

void TF_Serial::B_OKClick()
{
    // The serial dataset is settled and the lines dataset is returned to the dialog's line before
    // confirmSerials reads the serials into that line.
    serials_.moveBy(0);
    if (lines_.recNo() != lineRow_)
        lines_.moveTo(lineRow_);
    documents::confirmSerials(lines_, serials_);
    accept();
}

bool TF_Serial::FormKeyDown(int key)
{
    // Escape rejects the dialog, Up and Down step through the grid, and F1 and F2 move focus. F4
    // and F8 act only while their buttons are enabled. F7 needs no such check because an empty
    // field adds nothing. Every key listed here is consumed even when it does nothing.
    switch (key) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Up:
        grid_->step(-1);
        return true;
    case Qt::Key_Down:
        grid_->step(1);
        return true;
    case Qt::Key_F1:
        SDBG->setFocus();
        return true;
    case Qt::Key_F2:
        E_Serial->setFocus();
        return true;
    case Qt::Key_F7:
        B_AddClick();
        return true;
    case Qt::Key_F4:
        if (B_Del->isEnabled())
            B_DelClick();
        return true;
    case Qt::Key_F8:
        if (B_OK->isEnabled())
            B_OKClick();
        return true;
    default:
        return false;
    }
}

bool TF_Serial::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter in the serial field adds the serial. It is checked before FormKeyDown, so it never
        // falls through to the dialog's default-button handling.
        if (watched == E_Serial && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            B_AddClick();
            return true;
        }
        if (FormKeyDown(key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Serial::keyPressEvent(QKeyEvent* event)
{
    // Covers keys delivered to the dialog itself rather than to a filtered child.
    if (!FormKeyDown(event->key()))
        QDialog::keyPressEvent(event);
}

} // namespace vanta
