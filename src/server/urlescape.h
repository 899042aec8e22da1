#pragma once
// Escaping of gateway URLs. The gateway reads its parameters as GBK bytes in %XX form; the
// separators of the request parts ("&", "=", "?") must reach it as separators, so only the bytes
// that would break the request line are escaped in the fixed text, and "&" and "+" are escaped as
// well inside the variable text of a part (a statement, a kind code, a login value).
#include <string>
#include <string_view>

namespace vanta::server {

// Appends bytes escaped by the basic rule: blank, "*", "#", "%", "<", ">", control bytes and every
// byte of 0x80 or above become %XX (upper-case hex); everything else passes unchanged.
void appendEscaped(std::string& out, std::string_view bytes);
// As appendEscaped, and "&" becomes %26 and "+" becomes %2B.
void appendEscapedPart(std::string& out, std::string_view bytes);

// The URL of a request: fixed text (gateway address, session parameters, the form's own text)
// escaped by the basic rule, followed by the variable text escaped as a part. Both are UTF-8 and
// are converted to GBK first; throws vanta::Error when a character has no GBK form.
std::string escapeUrl(std::string_view fixedUtf8, std::string_view variableUtf8 = {});

} // namespace vanta::server
