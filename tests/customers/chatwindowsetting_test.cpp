// The chat window class of the QQ pop-up comes from Set.ini ("QQ窗口类名"), defaults to QQ's
// Windows class, and is never written back.
#include "config/settings.h"
#include "base/gbk.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

using namespace vanta;

TEST(ChatWindowSetting, ReadFromSetIniDefaultWhenMissingOrEmptyNeverWritten)
{
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"", "TXGuiFoundation"},
        {"QQ窗口类名=\r\n", "TXGuiFoundation"},
        {"QQ窗口类名=qq\r\n", "qq"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("[系统配置]\r\nQQ弹屏=否\r\n") + c.line;
        EXPECT_EQ(Settings::fromBytes(gbk::fromUtf8(text)).qqChatWindowClass, c.expected) << c.line;
    }
    test::TempFolder folder;
    folder.writeFile("Set.ini", gbk::fromUtf8("[系统配置]\r\nQQ弹屏=否\r\n"));
    Settings s = Settings::load(folder.file("Set.ini"));
    s.qqChatWindowClass = "other";
    s.save(folder.file("Set.ini"));
    EXPECT_EQ(gbk::toUtf8(folder.readFile("Set.ini")).find("QQ窗口类名"), std::string::npos);
}
