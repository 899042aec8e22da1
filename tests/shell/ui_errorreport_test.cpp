// The generic error report and the scripted message service the window tests rely on.
#include "shell/ui_errorreport.h"
#include "base/error.h"
#include "support/ui/scriptedmessages.h"

#include <gtest/gtest.h>

using vanta::test::ScriptedMessages;

TEST(ErrorReport, ShowsTheErrorsOwnTextAndCarriesOn)
{
    ScriptedMessages sm;
    // runGuarded returns false for anything thrown and shows one error message. vanta::Error and
    // std::exception show their own text, and any other thrown value shows 未知错误。. A call that
    // throws nothing returns true and shows nothing, which is why only three messages are
    // recorded.
    EXPECT_FALSE(vanta::runGuarded(sm, [] { throw vanta::Error("连接数据库失败，请重试！"); }));
    EXPECT_FALSE(vanta::runGuarded(sm, [] { throw std::runtime_error("disk full"); }));
    EXPECT_FALSE(vanta::runGuarded(sm, [] { throw 42; }));
    EXPECT_TRUE(vanta::runGuarded(sm, [] {}));
    ASSERT_EQ(sm.messages().size(), 3u);
    EXPECT_EQ(sm.messages()[0].kind, ScriptedMessages::Kind::Error);
    EXPECT_EQ(sm.texts(), (std::vector<QString>{QStringLiteral("连接数据库失败，请重试！"),
                                                 QStringLiteral("disk full"),
                                                 QStringLiteral("未知错误。")}));
}

TEST(ScriptedMessages, AnswersQuestionsFromTheQueueThenTheDefault)
{
    ScriptedMessages sm;
    // Queued answers are used first, in order, and the default answers only after the queue is
    // empty, as for "c".
    sm.answer(true);
    sm.answer(false);
    sm.setDefaultAnswer(true);
    EXPECT_TRUE(sm.question(QStringLiteral("a")));
    EXPECT_FALSE(sm.question(QStringLiteral("b")));
    EXPECT_TRUE(sm.question(QStringLiteral("c")));
    // Each question is recorded among the messages with Kind::Question.
    EXPECT_EQ(sm.messages().back().kind, ScriptedMessages::Kind::Question);
}
