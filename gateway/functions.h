#pragma once
// Which functions a client's statement may call. A table query may call only the functions a
// report needs; no statement may call the known dangerous ones (locks held beyond the request,
// other sessions' statements or backends, files, the SQLite tokenizer registry). SQLite checks
// each call in its authorizer; for PostgreSQL the statement's text is read here.
#include <optional>
#include <string>
#include <string_view>

namespace vanta::gateway {

// Whether a table query may call the function (name in any ASCII case), on either storage.
bool reportFunction(std::string_view name);
// Whether no statement may call the function (name in any ASCII case).
bool dangerousFunction(std::string_view name);

// The reason a statement translated for PostgreSQL is refused, or nullopt. A table query may
// call only report functions and name no system catalog (pg_…, information_schema); a batch
// statement may call no dangerous function. Text the check cannot read the way PostgreSQL does
// ($ quoting) is refused too.
std::optional<std::string> refusedInPostgres(std::string_view sql, bool tableQuery);

// The refusal's text for a function.
std::string functionRefused(std::string_view name);

} // namespace vanta::gateway
