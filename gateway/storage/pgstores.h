#pragma once
// Stores kept apart on PostgreSQL, by the database's own row security: a session writes only rows
// of its own store unless its store is the head office, and only staff granted "职员信息" (the
// right to keep staff) change 权限 and 角色. The gateway names each batch's staff member with a
// token only it can make (a hash of the member and a secret the roles cannot read), so a
// statement that sets the member itself names nobody and may write nothing.
#include <string>

namespace vanta::gateway {

// 帐套信息 entries: "1" when stores are kept apart, and the secret of the tokens.
inline constexpr const char* kStoresApartKey = "分店隔离";
inline constexpr const char* kStoresSecretKey = "分店隔离密钥";

// The statements (run by the owner inside init's transaction) that make the functions and
// policies and turn row security on for every business table; writer: the write role, quoted.
std::string storesApartSql(const std::string& writer);

// The token of a staff member for the database's secret (hex of SHA-256 of "secret:member").
std::string storeToken(const std::string& secret, long long member);

} // namespace vanta::gateway
