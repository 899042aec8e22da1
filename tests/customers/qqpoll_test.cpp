// The QQ pop-up's poll: which clipboard texts and foreground windows lead to a lookup, counted in
// GBK bytes, each text and each window at most once, nothing while the card is shown, and errors
// swallowed.
#include "customers/qqpoll.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace vanta::customers;

namespace {

// One tick's inputs and the lookups it should make; the trailing fields have defaults, so most
// rows give only four values.
struct Step {
    const char* what;
    std::string clipboard;
    std::optional<ForegroundWindow> window;
    std::vector<std::string> expected;
    bool cardVisible = false;
    bool clipboardThrows = false;
    std::string showThrowsFor = {}; // the lookup of this text throws
};

// Arguments are reordered into the struct's order of id, instance, class, title; the default class
// is the poll's default chat class.
ForegroundWindow chat(std::uint64_t id, std::string title, std::string cls = "TXGuiFoundation", std::string instance = "")
{
    return ForegroundWindow{id, std::move(instance), std::move(cls), std::move(title)};
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

// One QqPoll runs through every step, so each row's result depends on the texts and windows
// remembered from the rows before it.
TEST(QqPoll, TicksInOrderLookUpEachTextAndWindowOnce)
{
    const std::string eighteen = "123456789012345678";
    // 30 characters of two GBK bytes each, then "/": the title's 63 bytes end after two digits
    // (counted in UTF-8 bytes the number would be cut off entirely).
    const std::string longTitle = repeat("聊", 30) + "/1234567";
    // Only the last clipboard text is remembered, which is why "12345" is looked up again after
    // "hello". A lookup the card's visibility blocks is not remembered, so the next tick still
    // finds it new; a clipboard lookup then ends that tick, and the window waits for the next one.
    // A lookup that throws does not end the tick.
    const std::vector<Step> steps = {
        {"a 5-digit number", "12345", std::nullopt, {"12345"}},
        {"the same clipboard again", "12345", std::nullopt, {}},
        {"4 digits are too short", "1234", std::nullopt, {}},
        {"19 digits are too long", "1234567890123456789", std::nullopt, {}},
        {"18 digits are looked up", eighteen, std::nullopt, {eighteen}},
        {"not a whole number", "12a45", std::nullopt, {}},
        {"full-width digits are no number", "１２３４５", std::nullopt, {}},
        {"a sign is part of a number", "-12345", std::nullopt, {"-12345"}},
        {"a lone sign is not", "+-1234", std::nullopt, {}},
        {"blanks around the number", " 12345 ", std::nullopt, {}},
        {"another text, then the number again", "hello", std::nullopt, {}},
        {"... the number again", "12345", std::nullopt, {"12345"}},
        {"text without a GBK form does not stop the tick", "😀12345", std::nullopt, {}},
        {"a long text is cut to 31 bytes, no number", repeat("1", 40), std::nullopt, {}},
        {"an unreadable clipboard reads as empty", "x", std::nullopt, {}, false, true},
        {"a chat window in front", "", chat(1, "聊天/10002等3人"), {"10002"}},
        {"the same window again", "", chat(1, "聊天/10002等3人"), {}},
        {"the same title on another class", "", chat(2, "聊天/10002等3人", "Xmessage"), {}},
        {"the class as the first string of the hint", "", chat(3, "聊天/10002等3人", "Qq", "TXGuiFoundation"), {"10002"}},
        {"the taskbar never counts", "", chat(4, "a/10003", "Shell_TrayWnd", "TXGuiFoundation"), {}},
        {"a title without a slash", "", chat(5, "QQ"), {}},
        {"text after the first slash", "", chat(6, "a/b/c"), {"b/c"}},
        {"no 等: the rest of the title", "", chat(7, "群聊/12345"), {"12345"}},
        {"the title is cut to 63 GBK bytes", "", chat(8, longTitle), {"12"}},
        {"no window can be read", "", std::nullopt, {}},
        {"nothing while the card is visible", "55555", chat(9, "x/77777"), {}, true},
        {"then the clipboard first, ending the tick", "55555", chat(9, "x/77777"), {"55555"}},
        {"then the window", "55555", chat(9, "x/77777"), {"77777"}},
        {"a failed lookup goes on to the window", "66666", chat(10, "x/88888"), {"66666", "88888"}, false, false, "66666"},
        {"a failed window lookup is swallowed", "66666", chat(11, "x/99999"), {"99999"}, false, false, "99999"},
    };

    QqPoll poll;
    std::vector<std::string> logged;
    // Log lines are collected to check that failures are logged without the clipboard text.
    poll.setLog([&](const std::string& line) { logged.push_back(line); });
    for (const Step& s : steps) {
        std::vector<std::string> lookups;
        // Fresh sources for every step; the poll keeps its own memory between ticks.
        QqPoll::Sources src;
        src.cardVisible = s.cardVisible;
        // Throwing here checks that an unreadable clipboard is caught inside tick and treated as
        // empty.
        src.clipboard = [&s]() -> std::string {
            if (s.clipboardThrows)
                throw std::runtime_error("clipboard busy");
            return s.clipboard;
        };
        src.foreground = [&s] { return s.window; };
        // The show callback records each text and throws for the step's chosen text;
        // EXPECT_NO_THROW confirms tick swallows it.
        EXPECT_NO_THROW(poll.tick(src, [&](const std::string& text) {
            lookups.push_back(text);
            if (text == s.showThrowsFor)
                throw std::runtime_error("dataset closed");
        })) << s.what;
        EXPECT_EQ(lookups, s.expected) << s.what;
    }
    // One line for each throwing lookup, 66666 and 99999.
    EXPECT_EQ(logged.size(), 2u) << "the two failed lookups are logged";
    for (const auto& line : logged)
        EXPECT_EQ(line.find("66666"), std::string::npos) << "the log carries no clipboard text: " << line;
}

// The show callback starts a nested tick while showing() is true; that tick must return without
// reading the clipboard, so "34567" stays unseen until the outer lookup has finished.
TEST(QqPoll, ATickNestedInTheCardsModalLoopReturnsAtOnce)
{
    QqPoll poll;
    std::vector<std::string> lookups;
    std::string clip = "12345";
    QqPoll::Sources src;
    src.clipboard = [&] { return clip; };
    src.foreground = [] { return std::optional<ForegroundWindow>(chat(1, "x/23456")); };
    QqPoll::ShowCard show = [&](const std::string& text) {
        lookups.push_back(text);
        EXPECT_TRUE(poll.showing());
        // Another tick arrives before the card is visible (cardVisible false) with a new number.
        clip = "34567";
        poll.tick(src, show);
    };
    poll.tick(src, show);
    EXPECT_EQ(lookups, std::vector<std::string>{"12345"});
    EXPECT_FALSE(poll.showing());
    // The nested tick read nothing: the next one sees the new number.
    poll.tick(src, show);
    EXPECT_EQ(lookups, (std::vector<std::string>{"12345", "34567"}));
}

TEST(QqPoll, ChatWindowClassFromSettingsEmptyKeepsTheDefault)
{
    // An empty class name keeps the default chat class; setChatWindowClass replaces it.
    QqPoll poll("");
    EXPECT_EQ(poll.chatWindowClass(), "TXGuiFoundation");
    poll.setChatWindowClass("qq");
    std::vector<std::string> lookups;
    QqPoll::Sources src;
    // The class matches through the hint's instance string while the class field is empty, and the
    // number ends before 等.
    src.foreground = [] { return std::optional<ForegroundWindow>(chat(5, "x/12345等", "", "qq")); };
    poll.tick(src, [&](const std::string& t) { lookups.push_back(t); });
    EXPECT_EQ(lookups, std::vector<std::string>{"12345"});
    // A window without any class never matches.
    src.foreground = [] { return std::optional<ForegroundWindow>(chat(6, "x/12345", "", "")); };
    poll.tick(src, [&](const std::string& t) { lookups.push_back(t); });
    EXPECT_EQ(lookups.size(), 1u);
}

// Cuts never split a GBK character: for "中文abc" with 5 bytes, 中 and 文 take two each and a one,
// giving 5; with 3 bytes, 文 would not fit, so only 中 is kept.
TEST(QqPoll, CutsAtGbkCharacterBoundaries)
{
    struct Case {
        std::string in;
        std::size_t bytes;
        std::string out;
    } cases[] = {
        {"中文abc", 5, "中文a"},
        {"中文", 3, "中"},
        {"中文", 4, "中文"},
        {"a😀b", 2, "a😀"},          // no GBK form: one byte, as "?"
        {"\xff" "abc", 2, "\xff" "a"}, // not UTF-8: byte by byte
        {"€1", 2, "€1"},              // GBK (CP936) has the euro sign as one byte
        {"", 31, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutToGbkBytes(c.in, c.bytes), c.out) << c.in << " / " << c.bytes;
}
