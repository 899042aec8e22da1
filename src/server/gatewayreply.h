#pragma once
// Reading the gateway's answers. Bodies are UTF-8 here (decoded from GBK by the client).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanta::server::reply {

// A login reply whose first five characters are "error" (case as written) is a refusal; its whole
// text is the message for the user.
bool isLoginRefusal(std::string_view body);
// The body's lines as a string list reads them: split at CR LF, LF or CR; a final line break
// does not start another line; an empty body has no lines.
std::vector<std::string_view> lines(std::string_view body);
// A table answer holds rows when it has at least two lines (header and one row).
bool hasRows(std::string_view body);
// The value of a one-value answer: from the tenth character to before the final line break.
std::string scalarValue(std::string_view body);
// A transaction committed only when the body is exactly "0".
bool isCommitted(std::string_view body);
// A new document number; nullopt when the gateway gave none (empty body). The gateway's error
// text is never a number: it throws vanta::Error with that text.
std::optional<std::string> newNumber(std::string_view body);
// A table answer that is the gateway's error text rather than a table.
bool isErrorText(std::string_view body);
// The gateway's message as staff read it: an error text loses its leading "error" (any case) and
// the colon and blanks after it, and its final line break; any other text stays as it stands. A
// bare "error" stays "error" (there is nothing else to show).
std::string shownText(std::string_view body);
// An error text saying the session is unknown or has expired ("未登录" / "登录已过期": the gateway
// was restarted or the session idled out): logging in again and repeating the request may help.
bool isSessionExpired(std::string_view body);

// A table answer read into rows: the header line's names, then one row of field texts per line
// (quoted fields unquoted, "" inside them read as one quote, an empty field as an empty text).
// Throws vanta::Error with the gateway's message (shownText) when the body is its error text.
struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    // The column's position, or -1.
    int column(std::string_view name) const;
};
Table table(std::string_view body);

} // namespace vanta::server::reply
