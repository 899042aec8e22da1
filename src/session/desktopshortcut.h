#pragma once
// The desktop shortcut made after the first login: on this platform an XDG desktop entry
// "ArdunVanta桌面端.desktop" in the user's desktop folder, replacing an existing one.
#include <functional>
#include <optional>
#include <string>

namespace vanta {

inline constexpr const char* ShortcutFileName = "ArdunVanta桌面端.desktop";

// What the desktop folder is looked up from; tests replace any part.
struct DesktopLookup {
    std::string desktopEnv; // $XDG_DESKTOP_DIR: an explicit choice wins
    std::string home;       // $HOME
    std::string configHome; // $XDG_CONFIG_HOME; empty: home + "/.config"
    // The output of `xdg-user-dir DESKTOP`; nullopt when the program is missing or fails.
    std::function<std::optional<std::string>()> userDirProgram;

    static DesktopLookup fromEnvironment();
};

// The folder the user's desktop names: $XDG_DESKTOP_DIR, else what `xdg-user-dir DESKTOP` prints,
// else XDG_DESKTOP_DIR of user-dirs.dirs in the configuration folder (for example
// "$HOME/桌面"), else $HOME/Desktop.
std::string desktopFolder(const DesktopLookup& lookup);
std::string desktopFolder();

// XDG_DESKTOP_DIR of a user-dirs.dirs text, "$HOME" expanded; nullopt when the file names none
// or only a relative path (which the format does not allow).
std::optional<std::string> desktopDirFromUserDirs(const std::string& text, const std::string& home);

// Runs program with the argument DESKTOP (searched in PATH) and returns its first output line;
// nullopt when it cannot be started, fails, prints nothing or takes longer than two seconds.
std::optional<std::string> runUserDirProgram(const std::string& program);

// What the shortcut starts and shows.
struct Launcher {
    std::string program; // a path, or a command found in PATH
    std::string icon;    // an icon file, or a name of the icon theme
};
// For a package installation the installed command "vantaledo" and the package's icon (so the
// shortcut follows package upgrades); for a program folder the running program and the icon file
// beside it (installFolder ends with '/').
Launcher launcherFor(bool packageInstallation, const std::string& programPath, const std::string& installFolder);

// The entry's text: runs the program from the program folder, described by the client name, with
// the icon (no Icon line when empty).
std::string desktopEntry(const std::string& programPath, const std::string& programFolder,
                         const std::string& description, const std::string& icon = {});

// Writes the shortcut into the folder (created when missing); returns its path. Throws
// vanta::Error when it cannot be written.
std::string createDesktopShortcut(const std::string& desktopDir, const std::string& programPath,
                                  const std::string& programFolder, const std::string& description,
                                  const std::string& icon = {});

} // namespace vanta
