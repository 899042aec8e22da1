#pragma once
// Connecting to and disconnecting from the server (the connect/disconnect command without its
// window): the window turns the result into its controls and the message.
#include "server/gatewayclient.h"
#include "server/keepaliveworker.h"
#include "server/sessionlink.h"

#include <string>

namespace vanta::server {

struct ConnectResult {
    enum class Outcome { Connected, Refused, NetworkFailure };
    Outcome outcome = Outcome::NetworkFailure;
    std::string message; // the text to show (for a refusal: the gateway's reply as it stands)
    bool online() const { return outcome == Outcome::Connected; }
};

inline constexpr const char* kConnectedMessage = "连接服务器成功！当前是在线状态。";
inline constexpr const char* kConnectFailedMessage = "连接服务器失败！网络故障导致的可断开服务器后重新连接服务器。";
inline constexpr const char* kDisconnectedMessage = "断开服务器成功！当前是脱机状态。";

// Sends exactly one login request. A network failure leaves the session as it was; a refusal
// ("error...") empties the session parameters; success stores the reply as the session parameters
// and resumes the worker (when given).
ConnectResult connectToServer(GatewayClient& client, SessionLink& session, const LoginValues& login,
                              KeepAliveWorker* worker = nullptr);

// The client's renewal of a session the gateway no longer knows: logs in once more with the
// session's own login values and keeps the new reply as the session parameters. Nothing is sent
// when the session went offline meanwhile, and a session renewed meanwhile is used as it is. A
// refusal leaves the session as it was and comes back as the text to answer with.
GatewayClient::Renewal renewSession(GatewayClient& client, SessionLink& session, const LoginValues& login,
                                    const GatewayTarget& stale);

// Empties the session parameters and pauses the worker; sends nothing. Returns the message.
std::string disconnectFromServer(SessionLink& session, KeepAliveWorker* worker = nullptr);

} // namespace vanta::server
