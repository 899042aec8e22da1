#pragma once
// The main window's upgrade, help and web commands: N_Update (软件升级), N12 (桌面端帮助),
// N9 and the hidden SB_Web (在线打开软件), N10 (新一代管理利器).
namespace vanta {

class TDM;
struct ChildOpeners;

void registerUpgradeCommands(ChildOpeners& openers);

// At start: shows why the last upgrade could not be installed (left by Update), once.
void showUpgradeFailure(TDM& tdm);

} // namespace vanta
