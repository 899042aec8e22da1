/*
 * Builds a fixed 400 by 60 frameless window from a 48-pixel label over a 12-pixel gauge with no
 * margins. The two children therefore cover the whole window, and their event filter can drag all
 * of it.
 */
#include "app/tf_load.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace vanta {

TF_Load::TF_Load(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("TF_Load"));
    setFixedSize(400, 60);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    SL_Name = new QLabel(QStringLiteral("桌面客户端"), this);
    SL_Name->setObjectName(QStringLiteral("SL_Name"));
    SL_Name->setAlignment(Qt::AlignCenter);
    SL_Name->setFixedSize(400, 48);
    QFont bold = SL_Name->font();
    bold.setBold(true);
    SL_Name->setFont(bold);

    SG = new QProgressBar(this);
    SG->setObjectName(QStringLiteral("SG"));
    SG->setRange(0, 18);
    SG->setValue(0);
    SG->setTextVisible(false);
    SG->setFixedSize(400, 12);

    layout->addWidget(SL_Name);
    layout->addWidget(SG);
    SL_Name->installEventFilter(this);
    SG->installEventFilter(this);
}

void TF_Load::setText(const QString& text)
{
    SL_Name->setText(text);
    // repaint paints at once without waiting for the event loop, which the caller's work may be
    // holding.
    SL_Name->repaint();
}

void TF_Load::setGauge(int value)
{
    // Values are clamped to the gauge's 0..18 range, so 25 shows 18 and -3 shows 0.
    SG->setValue(std::clamp(value, SG->minimum(), SG->maximum()));
    SG->repaint();
}

void TF_Load::showNow()
{
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // processEvents lets the window appear before the caller's work goes on.
    QApplication::processEvents();
}

bool TF_Load::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            dragging_ = true;
            // The offset between the pointer and the frame's corner is kept, so each move keeps
            // the window under the same spot of the pointer. Returning true keeps the press from
            // the child.
            dragOffset_ = me->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (dragging_) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Release ends the drag but is not consumed.
        dragging_ = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vanta
