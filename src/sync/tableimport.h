#pragma once
// The import of a downloaded table text (SQL.txt) into a local table: what the text driver and
// "Insert InTo <table> Select <column list> From SQL.txt" do together. The text is read by its
// header line, columns are matched by name, literal and Null expressions of the column list are
// evaluated here, values are converted to the local column types, and the rows go in with one
// prepared statement inside one savepoint: a failing pass leaves nothing behind.
#include "localdb/connection.h"

#include <string>
#include <string_view>
#include <vector>

namespace vanta::server {

// One entry of a download's column list: a column taken from the text (Column), a literal
// ("'pumvaz' As 密码") or Null ("Null As 管理密码"); name is the local column it fills.
struct SelectItem {
    enum class Kind { Column, Literal, Null };
    Kind kind = Kind::Column;
    std::string name;   // target column
    std::string source; // header column of the text (Column)
    db::Value literal;  // value of a Literal
};

// Parses a column list such as "ID,名称,'pumvaz' As 密码,Null As 授权号"; "*" gives an empty list
// (every header column into the column of the same name). Throws vanta::Error on an expression
// that is neither a column name, a literal nor Null.
std::vector<SelectItem> parseSelectList(const std::string& columnList);

struct ImportOptions {
    std::size_t maxBytes = 64u << 20; // a larger text is refused
};

// Imports table text (GBK bytes: header line, then one line per row) into the table; returns the
// number of rows inserted. Throws vanta::Error naming the table on any bad input; nothing of the
// failing text stays in the table.
std::size_t importTableText(db::Connection& conn, const std::string& table, const std::string& columnList,
                            std::string_view gbkBytes, const ImportOptions& options = {});
// The same, reading the text from a file (SQL.txt).
std::size_t importTableFile(db::Connection& conn, const std::string& table, const std::string& columnList,
                            const std::string& path, const ImportOptions& options = {});

} // namespace vanta::server
