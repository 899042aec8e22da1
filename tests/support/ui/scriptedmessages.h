#pragma once
// A message service for window tests: records every message and answers questions from a queue
// (then with the default answer), so no modal box ever blocks a test.
#include "shell/ui_messageservice.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace vanta::test {

class ScriptedMessages : public MessageService {
public:
    enum class Kind { Warning, Question, Error, Information };
    struct Message {
        Kind kind;
        QString text;
    };

    void warning(const QString& text) override;
    bool question(const QString& text) override;
    void error(const QString& text) override;
    void information(const QString& text) override;

    // Answers for the next questions, in order; after them questions get defaultAnswer.
    void answer(bool yes) { answers_.push_back(yes); }
    void setDefaultAnswer(bool yes) { defaultAnswer_ = yes; }
    // Runs when a question is asked, before it is answered (e.g. to stop a server meanwhile).
    std::function<void(const QString&)> onQuestion;

    const std::vector<Message>& messages() const { return messages_; }
    // Texts only, in order (handy for EXPECT_THAT).
    std::vector<QString> texts() const;
    // The last message's text, or empty.
    QString last() const { return messages_.empty() ? QString() : messages_.back().text; }
    void clear() { messages_.clear(); }

private:
    std::vector<Message> messages_;
    std::deque<bool> answers_;
    bool defaultAnswer_ = false;
};

} // namespace vanta::test
