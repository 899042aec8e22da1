/*
 * Shows the message service's texts as modal Qt message boxes over the active window, each titled
 * by title(); question returns true only for Yes.
 */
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
    // activeWindow is null when no window of the program is active, and the box then opens without
    // a parent.
    return QApplication::activeWindow();
}
} // namespace

void BoxMessageService::information(const QString& text)
{
    QMessageBox::information(parentWindow(), title(), text, QMessageBox::Ok);
}

void BoxMessageService::warning(const QString& text)
{
    QMessageBox::warning(parentWindow(), title(), text, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageService::defaultAnswer(const QString& question)
{
    // Yes is what a question leads to; questions that throw something away lead to No.
    for (const char* risky : {"删除", "废弃", "清空"})
        if (question.contains(QString::fromUtf8(risky)))
            return QMessageBox::No;
    return QMessageBox::Yes;
}

bool BoxMessageService::question(const QString& text)
{
    return QMessageBox::question(parentWindow(), title(), text, QMessageBox::Yes | QMessageBox::No,
                                 defaultAnswer(text)) == QMessageBox::Yes;
}

void BoxMessageService::error(const QString& text)
{
    QMessageBox::critical(parentWindow(), title(), text, QMessageBox::Ok);
}

} // namespace vanta
