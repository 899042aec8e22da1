#pragma once
// Every message box of the client goes through one service: a warning with OK, a question with
// Yes/No (only Yes proceeds), an error with OK and a plain information with OK, all titled
// "系统提示". Tests put a scripted
// service in its place.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace vanta {

class MessageService {
public:
    virtual ~MessageService() = default;
    // Refusals and notices.
    virtual void warning(const QString& text) = 0;
    // True only when the user answers Yes.
    virtual bool question(const QString& text) = 0;
    // Failed writes and fatal conditions.
    virtual void error(const QString& text) = 0;
    // What is neither a refusal nor a problem (the program's version).
    virtual void information(const QString& text) = 0;

    static QString title();
    // The button a question box starts on: Yes, except for questions that throw something away
    // (deleting, discarding, clearing), which start on No.
    static QMessageBox::StandardButton defaultAnswer(const QString& question);
};

// The real service: modal QMessageBox over the active window.
class BoxMessageService : public MessageService {
public:
    void warning(const QString& text) override;
    bool question(const QString& text) override;
    void error(const QString& text) override;
    void information(const QString& text) override;
};

} // namespace vanta
