/*
 * Connects, renews and disconnects by coordinating the gateway client, the shared session
 * parameters and the optional keep-alive worker. A successful login reply becomes the session
 * parameters and resumes the worker. Disconnecting empties the parameters and pauses the worker.
 * Each change of online state is written to the application log.
 */
#include "server/serverconnection.h"

#include "base/applog.h"
#include "server/gatewayreply.h"

namespace vanta::server {

ConnectResult connectToServer(GatewayClient& client, SessionLink& session, const LoginValues& login,
                              KeepAliveWorker* worker)
{
    std::string reply;
    try {
        reply = client.login(session.gatewayTarget().address, login);
    } catch (const Error& e) {
        applog::write(std::string("connect to server failed: ") + e.what());
        return {ConnectResult::Outcome::NetworkFailure, kConnectFailedMessage};
    }
    // An empty reply is also a refusal, but it shows the generic failure text, since the gateway
    // gave no message.
    if (reply::isLoginRefusal(reply) || reply.empty()) {
        applog::write("connect to server refused: " + reply);
        session.setSessionParameters({});
        return {ConnectResult::Outcome::Refused,
                reply.empty() ? std::string(kConnectFailedMessage) : reply::shownText(reply)};
    }
    session.setSessionParameters(reply);
    applog::write("online: connected to the server");
    if (worker)
        worker->resume();
    return {ConnectResult::Outcome::Connected, kConnectedMessage};
}

GatewayClient::Renewal renewSession(GatewayClient& client, SessionLink& session, const LoginValues& login,
                                    const GatewayTarget& stale)
{
    const GatewayTarget current = session.gatewayTarget();
    if (!current.online())
        return {};
    // Another caller has already renewed the session, so its parameters are reused without a
    // second login.
    if (current.parameters != stale.parameters)
        return {current, {}};
    // Errors thrown by the login are not caught here; they reach the caller of renewSession.
    const std::string reply = client.login(stale.address, login);
    if (reply.empty() || reply::isLoginRefusal(reply)) {
        applog::write("logging in again refused: " + reply);
        // No target together with the reply marks the renewal as refused, and the session
        // parameters are left unchanged.
        return {std::nullopt, reply};
    }
    session.setSessionParameters(reply);
    applog::write("online: logged in again, the gateway had lost the session");
    return {GatewayTarget{stale.address, reply}, {}};
}

std::string disconnectFromServer(SessionLink& session, KeepAliveWorker* worker)
{
    session.setSessionParameters({});
    applog::write("offline: disconnected by the user");
    if (worker)
        worker->pause();
    return kDisconnectedMessage;
}

} // namespace vanta::server
