/*
 * Implements Session's locked gateway accessors, the password wiping and the text dump. The
 * gateway address and session parameters are read and written only under linkMutex_. gatewayLink
 * and setGatewayLink handle both values in one lock, so the keep-alive worker never sees half of a
 * change. The stored password is zeroed with sodium_memzero before it is replaced and when the
 * session is destroyed.
 */
#include "session/session.h"

#include "config/gatewayaddress.h"
#include "base/applog.h"

#include <sodium.h>

namespace vanta {
namespace {

void wipe(std::string& s)
{
    // Zeroes the characters in place first, because clear alone only resets the length and leaves
    // the bytes in the buffer.
    if (!s.empty())
        sodium_memzero(s.data(), s.size());
    s.clear();
}

} // namespace

Session::~Session() { wipe(password_); }

void Session::setLoginPageAddress(const std::string& address)
{
    // The target is derived before any field is set, so a throw from deriveGatewayTarget leaves
    // the session as it was.
    GatewayTarget t = deriveGatewayTarget(address);
    loginPageAddress = address;
    settings.loginPageAddress = address;
    accountSetName = t.accountSetName;
    setGatewayAddress(t.gatewayAddress);
}

std::string Session::gatewayAddress() const
{
    std::lock_guard lock(linkMutex_);
    return gatewayAddress_;
}

void Session::setGatewayAddress(const std::string& address)
{
    std::lock_guard lock(linkMutex_);
    gatewayAddress_ = address;
}

std::string Session::sessionParameters() const
{
    std::lock_guard lock(linkMutex_);
    return sessionParameters_;
}

void Session::setSessionParameters(const std::string& parameters)
{
    std::lock_guard lock(linkMutex_);
    sessionParameters_ = parameters;
}

Session::GatewayLink Session::gatewayLink() const
{
    std::lock_guard lock(linkMutex_);
    return {gatewayAddress_, sessionParameters_};
}

void Session::setGatewayLink(const GatewayLink& link)
{
    std::lock_guard lock(linkMutex_);
    gatewayAddress_ = link.gatewayAddress;
    sessionParameters_ = link.sessionParameters;
}

bool Session::online() const
{
    std::lock_guard lock(linkMutex_);
    return !sessionParameters_.empty();
}

void Session::goOffline()
{
    // online and setSessionParameters each take the lock separately, so the non-recursive mutex is
    // never locked twice. The log line is written only on a real switch, but the listener is
    // called every time.
    if (online())
        applog::write("offline: switched to offline work");
    setSessionParameters({});
    if (offlineListener_)
        offlineListener_();
}

void Session::setPassword(const std::string& password)
{
    // The old characters are wiped before assignment, since the assignment may reuse the same
    // buffer or leave the old one behind.
    wipe(password_);
    password_ = password;
}

std::string Session::describe() const
{
    // One locked copy, so the address and the online flag in the dump come from the same moment.
    GatewayLink link = gatewayLink();
    std::string s;
    auto add = [&s](const char* name, const std::string& value) { s += std::string(name) + "=" + value + "\n"; };
    add("程序目录", programFolder);
    add("登陆页面地址", loginPageAddress);
    add("接口地址", link.gatewayAddress);
    add("帐套", accountSetName);
    add("在线", link.sessionParameters.empty() ? "否" : "是");
    add("登陆名", loginName);
    add("密码", password_.empty() ? "" : "***");
    add("用户ID", std::to_string(userId));
    add("用户", userName);
    add("分店ID", branchStoreId);
    add("分店", branchStoreName);
    add("角色", roleString);
    add("业务过滤", businessFilter);
    add("库存过滤", stockFilter);
    add("供应商过滤", supplierFilter);
    add("供应商隐藏", supplierHidingFilter);
    return s;
}

} // namespace vanta
