#pragma once
// The session state seen as the server link's SessionLink: the gateway address and the session
// parameters, both under the session's own lock.
#include "server/sessionlink.h"
#include "session/session.h"

namespace vanta::server {

class SessionGatewayLink : public SessionLink {
public:
    explicit SessionGatewayLink(Session& session) : session_(session) {}
    GatewayTarget gatewayTarget() const override
    {
        Session::GatewayLink l = session_.gatewayLink();
        return {std::move(l.gatewayAddress), std::move(l.sessionParameters)};
    }
    void setSessionParameters(const std::string& parameters) override { session_.setSessionParameters(parameters); }
    void goOffline() override { session_.goOffline(); }

private:
    Session& session_;
};

} // namespace vanta::server
