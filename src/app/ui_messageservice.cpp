#include "app/ui_messageservice.h"

#include <QApplication>
#include <QMessageBox>

namespace vanta {

QString MessageService::title()
{
    return QStringLiteral("系统提示");
}

namespace {
QWidget* parentWindow()
{
    return QApplication::activeWindow();
}
} // namespace

void BoxMessageService::warning(const QString& text)
{
    QMessageBox::warning(parentWindow(), title(), text, QMessageBox::Ok);
}

bool BoxMessageService::question(const QString& text)
{
    return QMessageBox::question(parentWindow(), title(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void BoxMessageService::error(const QString& text)
{
    QMessageBox::critical(parentWindow(), title(), text, QMessageBox::Ok);
}

} // namespace vanta
