#pragma once
// The application's generic error report: an error that no command caught is shown with its own
// text through the message service, and the program keeps running.
#include <QApplication>
#include <exception>
#include <functional>

namespace vanta {

class MessageService;

// The user-facing text of a caught exception (vanta::Error carries it; others give what()).
QString errorText(std::exception_ptr error);

// Runs work; an exception it throws is shown by sm as an error and swallowed. Returns false then.
bool runGuarded(MessageService& sm, const std::function<void()>& work);

// The client's application object: every event is delivered inside the generic error report.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    // Where uncaught errors are shown; until set, they go to the standard error output.
    void setMessageService(MessageService* sm) { sm_ = sm; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    MessageService* sm_ = nullptr;
};

} // namespace vanta
