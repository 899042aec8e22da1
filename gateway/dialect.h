#pragma once
// Turns the server dialect the client sends (Transact-SQL as the web system's database speaks it)
// into the dialect of the storage (SQLite or PostgreSQL): Top n, dbo. prefixes, True/False,
// [bracketed] names, DateDiff units and the few server functions. Text inside string literals is
// never changed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanta::gateway {

enum class Target { SQLite, PostgreSQL };

// The statement in the target's dialect.
std::string translate(std::string_view serverSql, Target target = Target::SQLite);

// Splits the body of a transaction batch (the text between "Begin Tran" and " Commit Tran ...")
// into its statements, each closed by "If @@Error>0 GoTo IsError". Separators inside string
// literals do not count. Returns nullopt when text follows the last separator or a statement is
// empty, so nothing outside the closed statements can run.
std::optional<std::vector<std::string>> splitBatch(std::string_view body);

} // namespace vanta::gateway
