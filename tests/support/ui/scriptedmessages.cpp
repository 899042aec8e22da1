/*
 * Implements the message service for tests by appending each message with its kind to a list.
 * question also runs the onQuestion hook, then answers from the queue or with the default answer.
 */
#include "support/ui/scriptedmessages.h"

namespace vanta::test {

void ScriptedMessages::information(const QString& text)
{
    messages_.push_back({Kind::Information, text});
}

void ScriptedMessages::warning(const QString& text)
{
    messages_.push_back({Kind::Warning, text});
}

bool ScriptedMessages::question(const QString& text)
{
    messages_.push_back({Kind::Question, text});
    // The hook runs after the question is recorded and before an answer is taken.
    if (onQuestion)
        onQuestion(text);
    // Once the queued answers are used up, every further question gets defaultAnswer_, which is
    // false unless set.
    if (answers_.empty())
        return defaultAnswer_;
    bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

void ScriptedMessages::error(const QString& text)
{
    messages_.push_back({Kind::Error, text});
}

std::vector<QString> ScriptedMessages::texts() const
{
    std::vector<QString> out;
    for (const auto& m : messages_)
        out.push_back(m.text);
    return out;
}

} // namespace vanta::test
