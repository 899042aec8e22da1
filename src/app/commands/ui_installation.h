#pragma once
// What a package installation changes in the windows: the installed files belong to the package
// manager, so 软件升级 only says how to upgrade instead of downloading over them.
namespace vanta {

class TDM;

// Call after registerChildWindows: in a package installation it puts its own 软件升级 command
// in place of the registered one.
void useInstallationCommands(TDM& tdm, bool packageInstallation);

} // namespace vanta
