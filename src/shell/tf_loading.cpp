/*
 * Shows a frameless, always-on-top tool window with one centred bold label. showText sets the
 * text, centres the window on the primary screen's free area and pumps pending events, so the
 * window paints before long work blocks the thread.
 */
#include "shell/tf_loading.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace vanta {

TF_Loading::TF_Loading(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("TF_Loading"));
    setFixedSize(400, 48);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SL_Name = new QLabel(QStringLiteral("桌面客户端"), this);
    SL_Name->setObjectName(QStringLiteral("SL_Name"));
    SL_Name->setAlignment(Qt::AlignCenter);
    QFont bold = SL_Name->font();
    bold.setBold(true);
    SL_Name->setFont(bold);
    layout->addWidget(SL_Name);
}

void TF_Loading::showText(const QString& text)
{
    SL_Name->setText(text);
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    repaint();
    // User input stays queued during this pump, so a click cannot start another command before the
    // work runs.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace vanta
