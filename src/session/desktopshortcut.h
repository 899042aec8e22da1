#pragma once
// The desktop shortcut made after the first login: on this platform an XDG desktop entry
// "ArdunVanta桌面端.desktop" in the user's desktop folder, replacing an existing one.
#include <string>

namespace vanta {

inline constexpr const char* ShortcutFileName = "ArdunVanta桌面端.desktop";

// The user's desktop folder: XDG_DESKTOP_DIR when set, else $HOME/Desktop.
std::string desktopFolder();

// The entry's text: runs the program from the program folder, described by the client name.
std::string desktopEntry(const std::string& programPath, const std::string& programFolder,
                         const std::string& description);

// Writes the shortcut into the folder (created when missing); returns its path. Throws
// vanta::Error when it cannot be written.
std::string createDesktopShortcut(const std::string& desktopDir, const std::string& programPath,
                                  const std::string& programFolder, const std::string& description);

} // namespace vanta
