// GoodsEditorWindow: the customer, the keys and focus changes of the goods fields, the plan
// fields' exits. Line entry and gathering the document are in ui_goodseditor_lines.cpp.
#include "documents/editor/ui_goodseditor.h"

#include "shell/tdm.h"
#include "documents/scanning.h"
#include "documents/ui_typeahead.h"
#include "documents/editor/ui_editorwidgets.h"
#include "documents/editor/ui_editorwindows.h"
#include "documents/pickers/tf_selectcus.h"
#include "grid/ui_datasetmodel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

namespace vanta {

using editor::qs;

GoodsEditorWindow::GoodsEditorWindow(TDM& tdm, EditorWindows& ew, const EditorFamily& family, QWidget* parent)
    : DocumentEditorWindow(tdm, ew, family, parent)
{
    // The type-ahead calls settleCustomer when it fires, the same path as leaving the customer
    // field.
    typeAhead_ = std::make_unique<TypeAhead>(this, [this] { settleCustomer(); });
}

GoodsEditorWindow::~GoodsEditorWindow() = default;

// ---- keys and focus ----

bool GoodsEditorWindow::enterPressed(QObject* watched)
{
    // Enter in the serial or card field is always taken by that field and never moves on.
    if (watched == E_Serial) {
        E_SerialKeyPress();
        return true;
    }
    if (watched == E_Card) {
        E_CardKeyPress();
        return true;
    }
    return moveOn(watched);
}

bool GoodsEditorWindow::planFieldLeft(QObject* w)
{
    // NE_Del and NE_Add share one exit; false for any control that is not a plan field, so
    // focusLeft can try the customer field next.
    if (w == NE_Del || w == NE_Add)
        NE_DelExit();
    else if (w == NEMoney)
        NEMoneyExit();
    else if (w == NEAdd)
        NEAddExit();
    else if (w == NEDel)
        NEDelExit();
    else if (w == DBLCB_Account)
        DBLCB_AccountExit();
    else
        return false;
    return true;
}

void GoodsEditorWindow::focusLeft(QObject* watched, Qt::FocusReason reason)
{
    if (!planFieldLeft(watched) && watched == E_Cus)
        E_CusExit(reason);
}

void GoodsEditorWindow::DBLCB_AccountExit()
{
    // The focus jumps to NEMoney only when the plan reads and the chosen account calls for cash to
    // be entered.
    if (readPlan() && doc_.plan.cashToEnter(editor::keyOf(DBLCB_Account)))
        NEMoney->setFocus();
}

// ---- customer ----

void GoodsEditorWindow::setCustomer(const std::string& id, const std::string& name)
{
    typeAhead_->cancel();
    doc_.setCustomer(id, name);
    // cusLen_ is raised above any text length so the textChanged from setText is not taken as
    // growth: setting "ABC" gives 3, not more than 256, so no type-ahead; then the real length is
    // kept.
    cusLen_ = 256;
    E_Cus->setText(qs(doc_.customerName));
    cusLen_ = static_cast<int>(E_Cus->text().size()); // also when the text was already there
}

void GoodsEditorWindow::followCustomerTyping()
{
    connect(E_Cus, &QLineEdit::textChanged, this, [this](const QString& text) {
        const int len = static_cast<int>(text.size());
        // Only growth starts the type-ahead; deleting characters does not.
        const bool grew = len > cusLen_;
        cusLen_ = len;
        if (grew)
            typeAhead_->typed();
    });
}

void GoodsEditorWindow::E_CusButtonClick() { chooseCustomer(nullptr); }

void GoodsEditorWindow::chooseCustomer(const QString* search)
{
    TF_SelectCus* picker = ew_.customerPicker;
    // picking_ stops a second picker from opening while one is open, as the queued settle from a
    // focus change could.
    if (!picker || picking_)
        return;
    picking_ = true;
    const bool picked = picker->pick(search);
    picking_ = false;
    if (!picked) {
        setCustomer(doc_.customerKey, doc_.customerName); // typed text that chose nobody does not stay
        return;
    }
    setCustomer(picker->currentId(), picker->currentName());
    SDBG->setFocus();
    // recNo is 1-based, so record 4 selects row 3 and record 0 row 0, in column 2.
    SDBG->setCurrentIndex(model_->index(std::max(0, lines().recNo() - 1), 2));
}

void GoodsEditorWindow::settleCustomer()
{
    if (picking_ || closing_)
        return;
    typeAhead_->cancel();
    const QString text = E_Cus->text();
    if (text.isEmpty()) {
        // Empty text clears the customer to key "-1" without opening the picker.
        doc_.setCustomer("-1", {});
        return;
    }
    // The picker opens, searching the typed text, when the text differs from the chosen customer's
    // name or no customer is chosen.
    if (text.toStdString() != doc_.customerName || doc_.customerKey == "-1")
        chooseCustomer(&text);
}

void GoodsEditorWindow::E_CusExit(Qt::FocusReason reason)
{
    if (closing_)
        return;
    if (E_Cus->text().isEmpty()) {
        settleCustomer(); // no customer, at once
        return;
    }
    // Another window or a menu taking the focus leaves the typing as it is.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    // After the focus has moved on, so the picker does not open inside the focus change.
    QMetaObject::invokeMethod(
        this, [this] { settleCustomer(); }, Qt::QueuedConnection);
}

bool GoodsEditorWindow::customerMissing()
{
    // True means the caller must stop: the focus is put on E_Cus and the warning shown.
    if (doc_.hasCustomer())
        return false;
    E_Cus->setFocus();
    tdm_.SM().warning(QString::fromUtf8(documents::kCustomerFirst));
    return true;
}

void GoodsEditorWindow::E_CardKeyPress()
{
    const std::string card = E_Card->text().toStdString();
    if (card.empty())
        return;
    std::optional<documents::CardCustomer> customer;
    // memberCard shows its own failure, so nothing more is said here.
    if (!ew_.memberCard(tdm_, card, customer))
        return;
    if (!customer) {
        tdm_.SM().warning(QString::fromUtf8(documents::kCardUnknown));
        return;
    }
    // On success the card field is emptied and the focus goes to the serial field for scanning.
    setCustomer(std::to_string(customer->id), customer->name);
    E_Card->clear();
    E_Serial->setFocus();
}

} // namespace vanta
