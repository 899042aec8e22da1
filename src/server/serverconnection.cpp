#include "server/serverconnection.h"

#include "server/gatewayreply.h"

namespace vanta::server {

ConnectResult connectToServer(GatewayClient& client, SessionLink& session, const LoginValues& login, KeepAliveWorker* worker)
{
    std::string reply;
    try {
        reply = client.login(session.gatewayTarget().address, login);
    } catch (const Error&) {
        return {ConnectResult::Outcome::NetworkFailure, kConnectFailedMessage};
    }
    if (reply::isLoginRefusal(reply) || reply.empty()) {
        session.setSessionParameters({});
        return {ConnectResult::Outcome::Refused, reply.empty() ? std::string(kConnectFailedMessage) : reply};
    }
    session.setSessionParameters(reply);
    if (worker)
        worker->resume();
    return {ConnectResult::Outcome::Connected, kConnectedMessage};
}

std::string disconnectFromServer(SessionLink& session, KeepAliveWorker* worker)
{
    session.setSessionParameters({});
    if (worker)
        worker->pause();
    return kDisconnectedMessage;
}

} // namespace vanta::server
