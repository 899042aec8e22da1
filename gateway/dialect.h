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

// A PostgreSQL statement with its literal values taken out as parameters $1..$n, so the statements
// of many batches that differ only in their values share one prepared statement (parsed and
// planned once per connection).
struct Parameterized {
    std::string text;                // the statement with $n in place of the values
    std::vector<std::string> values; // the values as text
    // One per value: 't' a string literal (its type inferred where it stands, as for the literal),
    // 'i' integer, 'l' bigint, 'n' numeric: the types the literals themselves have.
    std::string kinds;
};

// Takes the values out of a statement already translated for PostgreSQL. Only literals whose
// place admits a parameter meaning the same are taken; nullopt leaves the whole statement as it
// stands: positions (Order By 1), "$", block comments, literals with a prefix or continued by
// another, numbers PostgreSQL reads otherwise.
std::optional<Parameterized> parameterize(std::string_view postgresSql);

} // namespace vanta::gateway
