// The desktop shortcut's entry and the folder it goes to.
#include "session/desktopshortcut.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

TEST(DesktopShortcut, ReplacesAnExistingEntryAndQuotesTheProgram)
{
    // The test folder is unique to this process through its pid and ends in the non-ASCII segment
    // 桌面, so the shortcut code is checked on a UTF-8 path. The parent is removed first, so a
    // leftover from an earlier run with the same pid cannot change the result.
    fs::path dir = fs::temp_directory_path() / ("shortcut_test_" + std::to_string(::getpid())) / "桌面";
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir);
    // A stale file is written under the shortcut's name first. The exact-content check below
    // passes only if createDesktopShortcut replaces that file completely rather than appending to
    // it or refusing.
    std::ofstream(dir / vanta::ShortcutFileName) << "old";

    // The program path contains a space, and the comment contains a newline followed by a group
    // header. The expected text shows the newline dropped, so the comment stays on one line and
    // cannot open a second [Desktop Entry] group. Exec is quoted, while Path is written as given.
    auto path = vanta::createDesktopShortcut(dir.string(), "/opt/my shop/VantaLedo", "/opt/my shop/",
                                             "店\n[Desktop Entry]");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[Desktop Entry]\nType=Application\nVersion=1.0\nName=ArdunVanta桌面端\n"
                          "Comment=店[Desktop Entry]\nExec=\"/opt/my shop/VantaLedo\"\n"
                          "Path=/opt/my shop/\nTerminal=false\n");
    // Traced on the program /a/$x"%: the dollar sign and the quote each get a backslash that is
    // itself doubled, and the percent sign is doubled, giving Exec="/a/\\$x\\"%%". Only a
    // substring is searched for, so the other keys do not matter here.
    EXPECT_EQ(vanta::desktopEntry("/a/$x\"%", "/a/", "d").find("Exec=\"/a/\\\\$x\\\\\"%%\"\n") !=
                  std::string::npos,
              true);
    fs::remove_all(dir.parent_path());
}

// The launcher follows the installation: a package's shortcut starts the installed command with
// the theme's icon (and so survives the package's upgrades); a program folder's starts the
// program itself with the icon file beside it.
TEST(DesktopShortcut, StartsTheInstalledCommandWithItsIcon)
{
    // Each case pairs the package flag with the Exec and Icon lines the entry must contain.
    struct Case {
        bool package;
        const char* exec;
        const char* icon;
    } cases[] = {
        {true, "Exec=\"vantaledo\"\n", "Icon=vantaledo\n"},
        {false, "Exec=\"/opt/shop/VantaLedo\"\n", "Icon=/opt/shop/vantaledo.svg\n"},
    };
    // For a package, the launcher is the bare command vantaledo with the themed icon name. For a
    // program folder, it is the quoted full program path with vantaledo.svg in that folder, for
    // example "/opt/shop/" gives /opt/shop/vantaledo.svg.
    for (const auto& c : cases) {
        const auto launcher = vanta::launcherFor(c.package, "/opt/shop/VantaLedo", "/opt/shop/");
        // The working folder passed here is a data folder unrelated to either install location, so
        // Exec and Icon can only come from the launcher.
        const std::string entry = vanta::desktopEntry(launcher.program, "/home/li/.local/share/VantaLedo/", "d", launcher.icon);
        EXPECT_NE(entry.find(c.exec), std::string::npos) << entry;
        EXPECT_NE(entry.find(c.icon), std::string::npos) << entry;
    }
}

namespace {

// A fake home folder, optionally holding ~/.config/user-dirs.dirs.
struct FakeHome {
    // Each FakeHome owns its own temporary folder, so each loop iteration below starts without any
    // user-dirs file.
    vanta::test::TempFolder folder;
    // The home path is the temporary folder's path string with 家 appended. Every expected folder
    // therefore carries a non-ASCII segment.
    std::string home() const { return folder.path() + "家"; }
    // configDir defaults to .config under the home. Another name lets a test place the file where
    // only an explicit configHome points.
    void userDirs(const std::string& text, const std::string& configDir = ".config") const
    {
        fs::create_directories(fs::path(home()) / configDir);
        // Binary mode writes the text byte for byte, so a case with "\r\n" line endings reaches
        // the parser with the carriage return intact.
        std::ofstream(fs::path(home()) / configDir / "user-dirs.dirs", std::ios::binary) << text;
    }
    // Only home and userDirProgram are set. userDirProgram answers with programSays without
    // running any process, and the other lookup fields keep their defaults.
    vanta::DesktopLookup lookup(std::optional<std::string> programSays) const
    {
        vanta::DesktopLookup l;
        l.home = home();
        l.userDirProgram = [programSays] { return programSays; };
        return l;
    }
};

// Restores an environment variable at the end of a test.
struct EnvGuard {
    std::string name;
    std::optional<std::string> before;
    // Records the value at construction. An unset variable leaves before empty, which keeps it
    // distinct from a variable set to an empty string.
    explicit EnvGuard(std::string n) : name(std::move(n))
    {
        if (const char* v = std::getenv(name.c_str()))
            before = v;
    }
    // Puts back the recorded value with overwrite, or unsets the variable if it was absent, so
    // later tests see the environment as it was before this one.
    ~EnvGuard()
    {
        if (before)
            ::setenv(name.c_str(), before->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

} // namespace

TEST(DesktopFolder, ReadsTheUserDirsFileWhenTheProgramGivesNothing)
{
    struct Case {
        const char* file; // user-dirs.dirs; null: no file
        const char* expected; // below the fake home
    };
    // The cases cover: no file falls back to Desktop; the later of two keys wins; ${HOME} is
    // accepted and a trailing \r is dropped; escaped quotes are unescaped. A relative value, keys
    // that only begin with XDG_DESKTOP_DIR, commented lines, $HOMEWORK and an unclosed quote all
    // fall back to Desktop. An unquoted value is still read.
    const Case cases[] = {
        {nullptr, "/Desktop"},
        {"# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "/桌面"},
        {"XDG_DESKTOP_DIR=\"${HOME}/Schreibtisch\"\r\n", "/Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "/My \"Desk\""},
        {"XDG_DESKTOP_DIR=\"$HOME/旧\"\nXDG_DESKTOP_DIR=\"$HOME/新\"\n", "/新"},
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", "/Desktop"},
        {"XDG_DESKTOP_DIR_OLD=\"$HOME/x\"\n#XDG_DESKTOP_DIR=\"$HOME/y\"\n", "/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOMEWORK/x\"\n", "/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/未完\n", "/Desktop"},
        {"XDG_DESKTOP_DIR=$HOME/bare\n", "/bare"},
    };
    for (const auto& c : cases) {
        FakeHome h;
        if (c.file)
            h.userDirs(c.file);
        // No answer, an empty answer and a relative answer from the program must all be ignored,
        // leaving the file (or the fallback) to decide.
        for (auto said : {std::optional<std::string>(), std::optional<std::string>(""),
                          std::optional<std::string>("not/absolute")})
            EXPECT_EQ(vanta::desktopFolder(h.lookup(said)), h.home() + c.expected) << (c.file ? c.file : "no file");
    }
}

TEST(DesktopFolder, ExplicitChoiceThenProgramThenConfigFolder)
{
    FakeHome h;
    h.userDirs("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    // An absolute answer from the program wins over the file's 桌面.
    auto l = h.lookup(std::string("/srv/desk/桌面"));
    EXPECT_EQ(vanta::desktopFolder(l), "/srv/desk/桌面");
    // desktopEnv wins even over the program's answer.
    l.desktopEnv = "/chosen";
    EXPECT_EQ(vanta::desktopFolder(l), "/chosen");

    // XDG_CONFIG_HOME moves the file.
    h.userDirs("XDG_DESKTOP_DIR=\"/abs/Bureau\"\n", "conf");
    // This lookup has no program answer and no desktopEnv. Its configHome points at conf, and the
    // .config file still says 桌面, so getting /abs/Bureau shows configHome replaces .config. An
    // absolute value is used without the home prefix.
    auto moved = h.lookup(std::nullopt);
    moved.configHome = h.home() + "/conf";
    EXPECT_EQ(vanta::desktopFolder(moved), "/abs/Bureau");
}

TEST(DesktopFolder, RunsTheProgramAndFallsBackCleanlyWithoutIt)
{
    vanta::test::TempFolder bin;
    // Writes a shell script into the temporary bin folder with only the owner's read, write and
    // execute bits set, and returns its path.
    auto script = [&](const std::string& name, const std::string& body) {
        const std::string path = bin.file(name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    };
    // The script prints a folder only when its first argument is DESKTOP, so this checks the
    // argument passed. Only the first output line is kept, and "second" is dropped.
    EXPECT_EQ(vanta::runUserDirProgram(script("says", "[ \"$1\" = DESKTOP ] && echo /home/x/桌面; echo second")),
              "/home/x/桌面");
    // A non-zero exit status discards whatever was printed.
    EXPECT_EQ(vanta::runUserDirProgram(script("fails", "echo /x; exit 1")), std::nullopt);
    EXPECT_EQ(vanta::runUserDirProgram(script("silent", "true")), std::nullopt);
    // A missing file and a name not found on PATH both give nullopt instead of an exception.
    EXPECT_EQ(vanta::runUserDirProgram(bin.file("missing")), std::nullopt);
    EXPECT_EQ(vanta::runUserDirProgram("vanta-no-such-program-here"), std::nullopt);

    // From the environment: the same folder whether or not xdg-user-dir is installed.
    FakeHome h;
    h.userDirs("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    // The guards restore HOME, PATH and both XDG variables when the test ends, including on a
    // failed expectation.
    EnvGuard home("HOME"), path("PATH"), desk("XDG_DESKTOP_DIR"), config("XDG_CONFIG_HOME");
    ::setenv("HOME", h.home().c_str(), 1);
    ::unsetenv("XDG_DESKTOP_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    // The argument-free desktopFolder builds its lookup from the environment. With both XDG
    // variables unset, the result comes from $HOME/.config/user-dirs.dirs or from an installed
    // helper, and both give 桌面.
    EXPECT_EQ(vanta::desktopFolder(), h.home() + "/桌面");
    ::setenv("PATH", bin.path().c_str(), 1); // no xdg-user-dir there
    // With PATH reduced to the script folder, no helper command can be found, so the same folder
    // must come from the file alone.
    EXPECT_EQ(vanta::desktopFolder(), h.home() + "/桌面");
}
