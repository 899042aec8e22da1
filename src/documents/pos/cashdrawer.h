#pragma once
// Opens the cash drawer by writing its command to the drawer port (a printer, a serial port or
// a plain file), as set under "钱箱端口" and "钱箱指令".
#include <string>

namespace vanta {

// The bytes sent for a command setting: "0" and "1" are the two built-in pulse commands
// (ESC p 0 with on/off times 60/255 and 100/100); any other text is sent as its GBK bytes.
// Throws vanta::Error (the drawer message) when the text has no GBK form.
std::string drawerCommandBytes(const std::string& command);

// Writes the command to the port, created or truncated when it is a file, with no line ending.
// An empty port does nothing. Any failure throws vanta::Error with the drawer message.
void openCashDrawer(const std::string& port, const std::string& command);

// "钱箱打开失败！请查看钱箱端口、指令。"
extern const char* const kDrawerFailedText;

} // namespace vanta
