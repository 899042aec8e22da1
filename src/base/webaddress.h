#pragma once
// Checks on web addresses typed by staff or read from settings.
#include <string>

namespace vanta::web {

// The text with ASCII letters in lower case (other bytes as they are).
std::string lower(std::string s);

// True for an http:// or https:// address with a host: the only addresses opened in a browser.
bool isWebAddress(const std::string& address);

} // namespace vanta::web
