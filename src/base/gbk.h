#pragma once
// GBK at the boundaries, UTF-8 inside. Every place that reads or writes GBK bytes goes through here.
#include <string>
#include <string_view>

namespace vanta::gbk {

// UTF-8 text to GBK bytes. Throws vanta::Error when a character has no GBK form.
std::string fromUtf8(std::string_view utf8);
// GBK bytes to UTF-8 text. Throws vanta::Error on bytes that are not valid GBK.
std::string toUtf8(std::string_view gbkBytes);
// True when the bytes decode as GBK.
bool isValid(std::string_view gbkBytes);
// Length in GBK bytes of a UTF-8 text (the system counts positions on GBK bytes).
std::size_t byteLength(std::string_view utf8);

} // namespace vanta::gbk
