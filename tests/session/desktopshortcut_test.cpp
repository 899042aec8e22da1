#include "session/desktopshortcut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST(DesktopShortcut, ReplacesAnExistingEntryAndQuotesTheProgram)
{
    fs::path dir = fs::temp_directory_path() / ("shortcut_test_" + std::to_string(::getpid())) / "桌面";
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir);
    std::ofstream(dir / vanta::ShortcutFileName) << "old";

    auto path = vanta::createDesktopShortcut(dir.string(), "/opt/my shop/VantaLedo", "/opt/my shop/",
                                             "店\n[Desktop Entry]");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[Desktop Entry]\nType=Application\nVersion=1.0\nName=ArdunVanta桌面端\n"
                          "Comment=店[Desktop Entry]\nExec=\"/opt/my shop/VantaLedo\"\n"
                          "Path=/opt/my shop/\nTerminal=false\n");
    EXPECT_EQ(vanta::desktopEntry("/a/$x\"%", "/a/", "d").find("Exec=\"/a/\\\\$x\\\\\"%%\"\n") !=
                  std::string::npos,
              true);
    fs::remove_all(dir.parent_path());
}
