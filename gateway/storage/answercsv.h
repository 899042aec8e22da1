#pragma once
// The table query answer as CSV text, shared by both storages: names, quoted text, and the caps
// (rows, bytes, memory, time) checked as the answer grows.
#include "storage.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vanta::gateway::csv {

// A result column named by an expression rather than a name gets a plain name.
bool isPlainName(std::string_view name);
void appendText(std::string& out, const char* text, std::size_t len);
// Bytes appendText adds for the text.
std::size_t textBytes(const char* text, std::size_t len);
std::string tooLarge(const RequestLimits& limits);
// Makes room for more bytes of the answer before they are added: refused whole past the size cap,
// and reserved (for the answer and its GBK copy) before the text grows.
void ensureRoom(std::string& out, std::size_t more, const RequestLimits& limits);
// Throws the time limit's error once the request's deadline or a stop has come.
void checkTime(const RequestLimits& limits);

} // namespace vanta::gateway::csv
