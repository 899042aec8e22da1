#include "shell/ui_messageservice.h"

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

// A message shown while the wait cursor is up (a request that ended in a notice) gets the
// ordinary pointer for as long as it shows.
class PointerCursor {
public:
    PointerCursor() : set_(QApplication::overrideCursor() != nullptr)
    {
        if (set_)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~PointerCursor()
    {
        if (set_)
            QApplication::restoreOverrideCursor();
    }
    PointerCursor(const PointerCursor&) = delete;
    PointerCursor& operator=(const PointerCursor&) = delete;

private:
    bool set_;
};
} // namespace

void BoxMessageService::information(const QString& text)
{
    PointerCursor pointer;
    QMessageBox::information(parentWindow(), title(), text, QMessageBox::Ok);
}

void BoxMessageService::warning(const QString& text)
{
    PointerCursor pointer;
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
    PointerCursor pointer;
    return QMessageBox::question(parentWindow(), title(), text, QMessageBox::Yes | QMessageBox::No,
                                 defaultAnswer(text)) == QMessageBox::Yes;
}

void BoxMessageService::error(const QString& text)
{
    PointerCursor pointer;
    QMessageBox::critical(parentWindow(), title(), text, QMessageBox::Ok);
}

} // namespace vanta
