#pragma once
// The login's decisions, without windows: the local password check value, the refusals of both
// paths, the reading of the role reply and the branch filters that follow from the store's
// sharing switches. The login dialog reads its fields, calls these and shows the results.
#include "localdb/connection.h"
#include "server/gatewayclient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vanta::login {

// 职员信息.密码 of a staff member who never logged in online on this computer.
inline constexpr const char* PasswordPlaceholder = "pumvaz";

// A salted one-way hash of the password (Argon2id, salt inside the string).
std::string passwordCheckValue(const std::string& password);
bool isPasswordHash(const std::string& stored);
// Whether the stored local value accepts the typed password: a hash is verified, an older plain
// value is compared as it stands, the placeholder never matches.
bool passwordMatches(const std::string& stored, const std::string& typed);

// What the local path says when the gateway cannot be reached and work goes offline, with a second
// line: for an https server that could not be verified, why and what to fix; for a server that
// did not answer, the address tried and where to change it.
std::string offlineAfterFailedLogin(const server::GatewayError& e, const std::string& gatewayAddress);

// The second line of a failed connection: the gateway address tried (without its query) and where
// it comes from.
std::string triedAddressLine(const std::string& gatewayAddress);

// Which field takes the focus with a refusal.
enum class Focus { None, User, Password };

struct Refusal {
    std::string message;
    Focus focus = Focus::None;
};

// The first-time path's checks before any request: address set, user given, not "admin".
std::optional<Refusal> firstTimeRefusal(const std::string& loginPageAddress, const std::string& userText);

// The local staff row the local path checks, with its store.
struct StaffRow {
    std::int64_t id = 0;
    std::string loginName;
    std::string password; // local password value
    std::string name;
    std::string storeId;  // 分店ID as text
    bool disabled = false;
    std::string role;
    std::string storeName;
    bool headOffice = false;
};

// The first staff row whose 编号, 登陆名 or 姓名 equals the user text, the login name without regard
// to ASCII case (an exact match comes first); nullopt when there is none.
std::optional<StaffRow> findStaff(db::Connection& conn, const std::string& userText);
// The local path's checks of a found (or missing) row against the typed password.
std::optional<Refusal> localRefusal(const std::optional<StaffRow>& row, const std::string& typedPassword);

// The store's sharing switches (系统信息); a missing row shares everything.
struct SharingSwitches {
    bool business = true; // 店间业务互查
    bool stock = true;    // 店间库存互查
    bool supplier = true; // 供应商店间共享
};
SharingSwitches readSharingSwitches(db::Connection& conn);

struct BranchFilters {
    std::string business;
    std::string stock;
    std::string supplier;
};
// Head-office users get none. firstTimeForm chooses the supplier filter's first-time wording.
BranchFilters branchFilters(const SharingSwitches& sw, const std::string& storeId, bool headOffice,
                            bool firstTimeForm);

inline constexpr const char* SupplierHidingFilter = " and 类别<>'供应商'";

// The first data row of the role query's reply.
struct RoleReply {
    std::string role;
    std::string storeId;
    std::string storeName;
    std::string headOfficeText; // "True" for a head-office store
};
// The role query sent to the gateway for a login name.
std::string roleQuery(const std::string& loginName);
// Throws vanta::Error when the reply holds no data row.
RoleReply parseRoleReply(const std::string& body);

// The statement of the session's permission list Q_QX: rows of 权限 granted to the role string
// (bound as the one parameter).
std::string permissionStatement();

// Whether the permissions granted to the role string hide suppliers: the row named "供应商"
// decides by its 显示; without such a row suppliers are hidden.
bool hidesSuppliers(db::Connection& conn, const std::string& roleString);

// After an online login: the user's local row (login name matched without regard to ASCII case,
// the exact spelling first, one row) gets the password check value; a role received without "|"
// is stored enclosed in "|".
void storeOnlineLogin(db::Connection& conn, const std::string& loginName, const std::string& password,
                      const std::string& roleString);

// The local user id and name whose login name (without regard to ASCII case) and password value
// match; nullopt when none does.
std::optional<std::pair<std::int64_t, std::string>> findLoggedInUser(db::Connection& conn,
                                                                     const std::string& loginName,
                                                                     const std::string& password);

} // namespace vanta::login

namespace vanta::login {

// A value written by an older installation (neither placeholder nor hash) becomes the hash.
void replaceLegacyPassword(db::Connection& conn, std::int64_t staffId, const std::string& password);

} // namespace vanta::login
