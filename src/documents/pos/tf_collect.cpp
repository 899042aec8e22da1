/*
 * Runs the cash collection dialog: the due amount, a cash field, the change and quick-amount keys.
 * prepare sets the due amount and clears the field before the dialog is shown; showEvent then
 * centres it and writes the due amount. Every key in the cash field passes eventFilter first,
 * where the F-keys fill the field and Enter only recomputes the change. F8 or the button hands the
 * cash to CashCollection::collect, which writes into the session; the dialog is accepted only when
 * the cash is enough. The state member keeps due, change and the collected flag for the caller.
 */
#include "documents/pos/tf_collect.h"

#include "shell/tdm.h"
#include "base/number.h"

#include <QApplication>
#include <QLayout>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vanta {

namespace {

QString general(double v)
{
    return QString::fromStdString(number::general(v));
}

QFont largeFont(bool bold)
{
    QFont f;
    f.setPixelSize(29);
    f.setBold(bold);
    return f;
}

} // namespace

TF_Collect::TF_Collect(TDM& tdm, QWidget* parent) : QDialog(parent), tdm_(tdm)
{
    setObjectName(QStringLiteral("TF_Collect"));
    setWindowTitle(QStringLiteral("收款结账"));
    // The classic size, wider when a large amount needs it (see showEvent).
    setMinimumSize(392, 273);
    resize(392, 273);

    L_Collect = new QLabel(QStringLiteral("应收现金"), this);
    L_Collect->setObjectName(QStringLiteral("L_Collect"));
    L_Collect->setFont(largeFont(false));
    L_Cash = new QLabel(QStringLiteral("现金￥"), this);
    L_Cash->setObjectName(QStringLiteral("L_Cash"));
    L_Cash->setFont(largeFont(false));
    NE_Cash = new QLineEdit(QStringLiteral("0"), this);
    NE_Cash->setObjectName(QStringLiteral("NE_Cash"));
    NE_Cash->setFont(largeFont(true));
    NE_Cash->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Allows 0 to 1e12 with two decimals in C notation, so the field takes a point, never a comma,
    // whatever the system locale.
    auto* validator = new QDoubleValidator(0, 1e12, 2, NE_Cash);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    NE_Cash->setValidator(validator);
    L_Change = new QLabel(QStringLiteral("找零"), this);
    L_Change->setObjectName(QStringLiteral("L_Change"));
    L_Change->setFont(largeFont(false));
    L_Change->setStyleSheet(QStringLiteral("color:#c00000"));

    L_Text = new QLabel(this);
    L_Text->setObjectName(QStringLiteral("L_Text"));
    L_Text->setText(QStringLiteral("F1: 10元\n\nF2: 20元\n\nF5: 50元\n\nF10:100元\n\n\n\nF11:000\n\nF12:0000"));
    L_Text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QFont small;
    small.setPixelSize(11);
    L_Text->setFont(small);

    B_Collect = new QPushButton(QStringLiteral("收款打印(F8)"), this);
    B_Collect->setObjectName(QStringLiteral("B_Collect"));
    B_Cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    B_Cancel->setObjectName(QStringLiteral("B_Cancel"));
    // No auto-default buttons, so Enter in the field never clicks Collect; keyPressEvent swallows
    // Enter too.
    B_Collect->setAutoDefault(false);
    B_Cancel->setAutoDefault(false);
    B_Collect->setMinimumHeight(34);
    B_Cancel->setMinimumHeight(34);

    auto* cashRow = new QHBoxLayout;
    cashRow->addWidget(L_Cash);
    cashRow->addWidget(NE_Cash, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(L_Collect);
    left->addLayout(cashRow);
    left->addWidget(L_Change);
    left->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(L_Text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_Collect);
    buttons->addWidget(B_Cancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(buttons);

    connect(B_Collect, &QPushButton::clicked, this, [this] { B_CollectClick(); });
    connect(B_Cancel, &QPushButton::clicked, this, [this] { B_CancelClick(); });
    // The dialog sees every key first, the cash field's Enter included.
    NE_Cash->installEventFilter(this);
    // The change follows every key and quick amount while the dialog is shown.
    connect(NE_Cash, &QLineEdit::textChanged, this, [this] {
        if (isVisible())
            showChange();
    });
}

// Call before each show: it resets collected and puts 0 in the field. The dialog is still hidden
// at that point, so the textChanged handler shows no change.
void TF_Collect::prepare(double due)
{
    state.due = due;
    state.collected = false;
    NE_Cash->setText(QStringLiteral("0"));
}

void TF_Collect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen the dialog is on, when it has one.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    L_Collect->setText(QStringLiteral("应收现金￥") + general(state.due));
    // The change label starts blank at each show; a figure appears only after a key, Enter or a
    // failed collect.
    L_Change->setText(QStringLiteral("找零"));
    fitAmounts();
    NE_Cash->setFocus();
    NE_Cash->selectAll();
}

double TF_Collect::cash() const
{
    return documents::cashValue(NE_Cash->text().toStdString());
}

void TF_Collect::setCash(double value)
{
    NE_Cash->setText(QString::fromStdString(documents::cashText(value)));
    // The cursor goes to the end so that further typing appends.
    NE_Cash->setCursorPosition(NE_Cash->text().size());
}

void TF_Collect::appendToCash(const char* zeros)
{
    const QString text = NE_Cash->text();
    // Example: "25" with F11 becomes "25000", while "25.5" with F11 stays 25.5 and is shown as
    // "25.50".
    if (text.contains(u'.')) {
        // Zeros after the decimals leave the amount as it is: keep showing it as money.
        setCash(cash());
        return;
    }
    NE_Cash->setText(text + QString::fromLatin1(zeros));
    NE_Cash->setCursorPosition(NE_Cash->text().size());
}

void TF_Collect::showChange()
{
    state.computeChange(cash());
    L_Change->setText(QStringLiteral("找零￥") + general(state.change));
    fitAmounts();
}

void TF_Collect::fitAmounts()
{
    // Every amount is shown whole: the dialog widens for a long one, never narrower than classic.
    layout()->activate();
    // Example: when the layout wants 450 pixels and the dialog is 392 wide, it grows to 450; it is
    // never made narrower here.
    const int want = std::max(392, layout()->totalMinimumSize().width());
    if (want > width())
        resize(want, height());
}

void TF_Collect::NE_CashEnter()
{
    showChange();
}

void TF_Collect::B_CollectClick()
{
    // When the cash falls short, collect has already worked out the change, so the shortfall shows
    // as negative change beside the warning.
    if (!state.collect(cash(), tdm_.session)) {
        L_Change->setText(QStringLiteral("找零￥") + general(state.change));
        tdm_.SM().warning(QString::fromUtf8(documents::kCashShort));
        NE_Cash->setFocus();
        return;
    }
    accept();
}

void TF_Collect::B_CancelClick()
{
    L_Change->setText(QStringLiteral("找零")); // nothing was collected: no change stands
    reject();
}

bool TF_Collect::FormKeyDown(int key)
{
    // F1, F2, F5 and F10 replace the field with a fixed amount, while F11 and F12 append zeros;
    // the return value tells whether the key was handled.
    switch (key) {
    case Qt::Key_F1: setCash(10); return true;
    case Qt::Key_F2: setCash(20); return true;
    case Qt::Key_F5: setCash(50); return true;
    case Qt::Key_F10: setCash(100); return true;
    case Qt::Key_F11: appendToCash("000"); return true;
    case Qt::Key_F12: appendToCash("0000"); return true;
    case Qt::Key_F8: B_CollectClick(); return true;
    case Qt::Key_Escape: B_CancelClick(); return true;
    default: return false;
    }
}

bool TF_Collect::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the cash field are taken here; everything else goes on to QDialog.
    if (watched == NE_Cash && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            NE_CashEnter();
            return true;
        }
        if (FormKeyDown(ke->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Collect::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the dialog itself, for example with focus on a button, get the same
    // shortcuts.
    if (FormKeyDown(event->key()))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // no default button: Enter never collects by accident
    QDialog::keyPressEvent(event);
}

} // namespace vanta
