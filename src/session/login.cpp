/*
 * Holds the login's decisions that need no window: Argon2 password check values through libsodium,
 * the refusal messages of the first-time and local paths, parsing of the gateway's comma-separated
 * role reply, and the branch filters derived from the sharing switches. Local reads use
 * db::Statement with numbered parameters. Cells go through textOf and yes, so a value stored as
 * integer, real or text reads the same. storeOnlineLogin writes the hash that passwordMatches and
 * findLoggedInUser later verify, and replaceLegacyPassword turns an older plain value into one.
 */
#include "session/login.h"

#include "base/error.h"
#include "base/number.h"
#include "base/sql.h"

#include <sodium.h>

#include <vector>

namespace vanta::login {

namespace {

void ensureSodium()
{
    // The static runs sodium_init once, on the first call. Its result is kept, so a failed
    // initialisation throws again on every later call. A negative result means failure.
    static const int ready = sodium_init();
    if (ready < 0)
        throw Error("密码模块初始化失败。");
}

std::string textOf(const db::Value& v)
{
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    if (auto i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) {
        auto i = static_cast<std::int64_t>(*d);
        // A real holding a whole number prints without a fraction: 5.0 gives "5", while 2.5 goes
        // through number::general.
        return static_cast<double>(i) == *d ? std::to_string(i) : number::general(*d);
    }
    return {};
}

bool yes(const db::Value& v)
{
    if (auto i = std::get_if<std::int64_t>(&v))
        return *i != 0;
    if (auto d = std::get_if<double>(&v))
        return *d != 0;
    // Only these four spellings are true; "TRUE" or "yes" is false, as are null and any other
    // type.
    if (auto s = std::get_if<std::string>(&v))
        return *s == "1" || *s == "True" || *s == "true" || *s == "-1";
    return false;
}

// Splits one reply line at the commas outside double quotes; quoted values lose their quotes
// (a doubled quote inside stands for one).
std::vector<std::string> splitCsvLine(const std::string& line)
{
    // Starts with one empty field, so an empty line gives one empty value and "a,,b" gives three.
    // Trace of "a""b",c: quoting opens, a, the doubled quote adds one quote, b, the closing quote
    // ends quoting, the comma starts c, giving [a"b, c].
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    out.back() += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Staff rows whose login name equals ?2 without regard to ASCII case, the exact spelling first.
constexpr const char* kStaffRowByLoginName =
    "Select ID From 职员信息 Where 登陆名=?2 COLLATE NOCASE Order By 登陆名=?2 Desc, ID";

} // namespace

std::string passwordCheckValue(const std::string& password)
{
    ensureSodium();
    // crypto_pwhash_str writes a NUL-terminated string into this buffer, with salt and parameters
    // inside it; the return converts it up to the NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error("密码校验值生成失败。");
    return out;
}

bool isPasswordHash(const std::string& stored)
{
    // rfind with position 0 is a prefix test; libsodium's encoded Argon2 strings start with
    // "$argon2".
    return stored.rfind("$argon2", 0) == 0;
}

bool passwordMatches(const std::string& stored, const std::string& typed)
{
    // Checked before anything else, so typing the placeholder text itself never logs in.
    if (stored == PasswordPlaceholder)
        return false;
    if (isPasswordHash(stored)) {
        ensureSodium();
        return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
    }
    return stored == typed;
}

std::optional<Refusal> firstTimeRefusal(const std::string& loginPageAddress, const std::string& userText)
{
    if (loginPageAddress.empty())
        return Refusal{"请设置软件接口地址！", Focus::None};
    if (userText.empty())
        return Refusal{"用户账号必须输入！", Focus::User};
    if (userText == "admin")
        return Refusal{"桌面端目前暂不支持系统管理员登录！", Focus::User};
    return std::nullopt;
}

std::string triedAddressLine(const std::string& gatewayAddress)
{
    const std::string shown = gatewayAddress.substr(0, gatewayAddress.find('?'));
    return "连接的地址：" + shown + "（Set.ini 的“Vanta登陆页面地址”，可点“设置”修改）";
}

std::string offlineAfterFailedLogin(const server::GatewayError& e, const std::string& gatewayAddress)
{
    std::string text = "连接服务器失败！桌面端进入脱机工作。";
    // A certificate error adds its own message, a connection error adds the tried address, and any
    // other kind adds no second line.
    if (e.kind() == server::GatewayError::Kind::Certificate)
        text += std::string("\n") + e.what();
    else if (e.kind() == server::GatewayError::Kind::Connection)
        text += "\n" + triedAddressLine(gatewayAddress);
    return text;
}

std::optional<StaffRow> findStaff(db::Connection& conn, const std::string& userText)
{
    // ?1 is compared with three columns, and COLLATE NOCASE applies only to the 登陆名 test. The
    // Order By expression has no NOCASE, so exact matches give 1 and sort first under Desc, then
    // the lowest ID. The Left Join keeps staff without a store; their store name then reads as
    // empty and head office as false.
    db::Statement st(conn,
                     "Select Z.ID,Z.登陆名,Z.密码,Z.姓名,Z.分店ID,Z.停用,Z.角色,M.名称,M.总公司 "
                     "From 职员信息 Z Left Join 门店信息 M On Z.分店ID=M.ID "
                     "Where Z.编号=?1 or Z.登陆名=?1 COLLATE NOCASE or Z.姓名=?1 "
                     "Order By (Z.编号=?1 or Z.登陆名=?1 or Z.姓名=?1) Desc, Z.ID");
    st.bind(1, userText);
    if (!st.step())
        return std::nullopt;
    StaffRow r;
    r.id = st.integer(0);
    r.loginName = textOf(st.value(1));
    r.password = textOf(st.value(2));
    r.name = textOf(st.value(3));
    r.storeId = textOf(st.value(4));
    r.disabled = yes(st.value(5));
    r.role = textOf(st.value(6));
    r.storeName = textOf(st.value(7));
    r.headOffice = yes(st.value(8));
    return r;
}

std::optional<Refusal> localRefusal(const std::optional<StaffRow>& row, const std::string& typedPassword)
{
    if (!row)
        return Refusal{"此用户不存在。", Focus::User};
    if (row->disabled)
        return Refusal{"此用户已停用。", Focus::User};
    // The checks run in this order, so a disabled user is reported as disabled and a
    // never-initialised user gets its own message instead of a wrong-password one.
    if (row->password == PasswordPlaceholder)
        return Refusal{"此用户未初始化。可解压桌面端压缩文件到其他文件夹后登录、初始化。", Focus::User};
    if (!passwordMatches(row->password, typedPassword))
        return Refusal{"您输入的密码不正确。请重新输入。", Focus::Password};
    return std::nullopt;
}

SharingSwitches readSharingSwitches(db::Connection& conn)
{
    SharingSwitches sw;
    // Only the first row of 系统信息 is read.
    db::Statement st(conn, "Select 店间业务互查,店间库存互查,供应商店间共享 From 系统信息");
    if (st.step()) {
        sw.business = yes(st.value(0));
        sw.stock = yes(st.value(1));
        sw.supplier = yes(st.value(2));
    }
    return sw;
}

BranchFilters branchFilters(const SharingSwitches& sw, const std::string& storeId, bool headOffice,
                            bool firstTimeForm)
{
    BranchFilters f;
    // When a switch is not shared, it gets a store filter. Example: storeId "3" with business not
    // shared gives business " and 分店ID=3". With the local form, an unshared supplier switch also
    // gives supplier " and 分店ID=3". The storeId is inserted as text, unquoted.
    if (headOffice)
        return f;
    const std::string byStore = " and 分店ID=" + storeId;
    if (!sw.business)
        f.business = byStore;
    if (!sw.stock)
        f.stock = byStore;
    if (!sw.supplier)
        f.supplier = firstTimeForm ? " and (类别<>'供应商' or 分店ID=" + storeId + ")" : byStore;
    return f;
}

std::string roleQuery(const std::string& loginName)
{
    // The login name goes into the statement text through sql::quote, since this query is sent to
    // the gateway as a string rather than bound.
    return "Select 职员信息.角色,门店信息.ID,门店信息.名称,门店信息.总公司 From 职员信息 Left Join 门店信息 "
           "On 职员信息.分店ID=门店信息.ID Where 职员信息.登陆名=" +
           sql::quote(loginName);
}

RoleReply parseRoleReply(const std::string& body)
{
    // The second line is the first data row.
    size_t start = body.find('\n');
    if (start == std::string::npos)
        throw Error("服务器上找不到此用户的角色。");
    ++start;
    // Stopping at either '\r' or '\n' strips the CR of a CRLF reply.
    size_t end = body.find_first_of("\r\n", start);
    std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.empty())
        throw Error("服务器上找不到此用户的角色。");
    auto values = splitCsvLine(line);
    // Pads missing columns with empty strings and drops extra ones; "3,5,总店" gives an empty
    // headOfficeText.
    values.resize(4);
    return RoleReply{values[0], values[1], values[2], values[3]};
}

std::string permissionStatement()
{
    // The role string lists role ids each enclosed in "|"; instr keeps it a plain substring test.
    return "Select 名称,显示 From 权限 Where instr(?1,'|'||CAST(角色ID AS TEXT)||'|')>0 and 打开=1";
}

bool hidesSuppliers(db::Connection& conn, const std::string& roleString)
{
    db::Statement st(conn, permissionStatement());
    st.bind(1, roleString);
    // The first row named 供应商 decides: 显示 false hides suppliers, true shows them.
    while (st.step()) {
        if (textOf(st.value(0)) == "供应商")
            return !yes(st.value(1));
    }
    return true;
}

void storeOnlineLogin(db::Connection& conn, const std::string& loginName, const std::string& password,
                      const std::string& roleString)
{
    // A row already holding "|" is never wrapped twice. The login name may be typed in another
    // case than stored; the one row it names gets the value.
    const bool wrapRole = roleString.find('|') == std::string::npos;
    // The subquery's Limit 1 picks a single ID: the exact spelling first, then the lowest ID. ?1
    // is the new hash and ?2 the login name. passwordCheckValue runs before execute, so a hashing
    // failure throws before any write.
    const std::string row = std::string(" Where ID=(") + kStaffRowByLoginName + " Limit 1)";
    conn.execute(wrapRole ? "Update 职员信息 Set 密码=?1,角色=CASE WHEN instr(角色,'|')=0 THEN '|'||角色||'|' "
                            "ELSE 角色 END" + row
                          : "Update 职员信息 Set 密码=?1" + row,
                 {passwordCheckValue(password), loginName});
}

std::optional<std::pair<std::int64_t, std::string>> findLoggedInUser(db::Connection& conn,
                                                                     const std::string& loginName,
                                                                     const std::string& password)
{
    // Walks every case-insensitive match in the same order and returns the first whose stored
    // value accepts the password, so one Argon2 verification may run per candidate.
    db::Statement st(conn, "Select ID,姓名,密码 From 职员信息 Where 登陆名=?1 COLLATE NOCASE "
                           "Order By 登陆名=?1 Desc, ID");
    st.bind(1, loginName);
    while (st.step()) {
        if (passwordMatches(textOf(st.value(2)), password))
            return std::make_pair(st.integer(0), textOf(st.value(1)));
    }
    return std::nullopt;
}

} // namespace vanta::login

namespace vanta::login {

void replaceLegacyPassword(db::Connection& conn, std::int64_t staffId, const std::string& password)
{
    // Rows holding the placeholder are left unchanged, and an unknown staffId updates nothing.
    conn.execute("Update 职员信息 Set 密码=?1 Where ID=?2 and 密码<>?3",
                 {passwordCheckValue(password), staffId, std::string(PasswordPlaceholder)});
}

} // namespace vanta::login
