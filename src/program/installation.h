#pragma once
// Where the program keeps its files. A program folder made by `cmake --install` or unpacked from
// the .tar.gz is used as it stands. The Debian package installs the program read-only with a
// marker file beside it; started from there, the client and ledo work in a per-user folder under
// the user's data directory, filled on first use from the installed blank Ledo.db, Set.ini and
// report templates and never overwritten after that.
#include <string>

namespace vanta::startup {

// The marker file the package puts into its read-only program folder.
inline constexpr const char* kPackageMarker = "VantaLedo.package";
// Told by 软件升级 in a package installation instead of downloading over the installed files.
inline constexpr const char* kPackageUpgradeNotice =
    "本程序是用系统的软件包安装的，请用软件包管理器升级（例如 apt install --only-upgrade vantaledo）。";

// Whether the program in installFolder (with a trailing separator) is a package installation.
bool isPackageInstallation(const std::string& installFolder);
// Whether the running program is one.
bool isPackageInstallation();

// $XDG_DATA_HOME/VantaLedo/, or ~/.local/share/VantaLedo/ when that is unset or not absolute;
// with a trailing separator. Throws vanta::Error when no home folder is known.
std::string userProgramFolder();

// Makes userFolder (mode 0700) and copies into it each of the seed files of installFolder
// (Ledo.db, Set.ini, the report templates) that it does not hold yet; the user manual is linked.
// An existing file is never replaced. Each copy appears whole or not at all. Throws vanta::Error
// naming the folder when it cannot be made or filled.
void fillUserFolder(const std::string& installFolder, const std::string& userFolder);

// The folder the client and ledo work in: the executable's folder, or for a package
// installation the per-user folder (filled as above).
std::string programFolder();

} // namespace vanta::startup
