/*
 * Turns any caught exception into user-facing text and shows it. runGuarded wraps one piece of
 * work, and Application::notify wraps every event delivery. Both log the text before showing it.
 */
#include "shell/ui_errorreport.h"

#include "shell/ui_messageservice.h"
#include "base/applog.h"

#include <QDebug>

namespace vanta {

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Exceptions not derived from std::exception get this fixed text.
        return QStringLiteral("未知错误。");
    }
    return {};
}

bool runGuarded(MessageService& sm, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (...) {
        const QString text = errorText(std::current_exception());
        applog::write("error: " + text.toStdString());
        sm.error(text);
        return false;
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        QString text = errorText(std::current_exception());
        applog::write("error: " + text.toStdString());
        // Until setMessageService is called, the text goes to qWarning; returning false reports
        // the event as unhandled.
        if (sm_)
            sm_->error(text);
        else
            qWarning().noquote() << text;
        return false;
    }
}

} // namespace vanta
