#pragma once
// What the server link needs of the session: the gateway address and the session parameters,
// read and written under one lock (the keep-alive worker reads them from its own thread).
// Empty session parameters mean the client is offline.
#include <mutex>
#include <string>

namespace vanta::server {

struct GatewayTarget {
    std::string address;    // ends in "webservice/api.aspx?"
    std::string parameters; // body of the last successful login reply; empty = offline
    bool online() const { return !parameters.empty(); }
};

class SessionLink {
public:
    virtual ~SessionLink() = default;
    // A copy of both values taken under the lock.
    virtual GatewayTarget gatewayTarget() const = 0;
    virtual void setSessionParameters(const std::string& parameters) = 0;
    // The automatic switch to offline work after a failed request.
    virtual void goOffline() { setSessionParameters({}); }
};

// A SessionLink that holds the two values itself (tools, tests).
class PlainSessionLink : public SessionLink {
public:
    PlainSessionLink() = default;
    PlainSessionLink(std::string address, std::string parameters)
        : target_{std::move(address), std::move(parameters)}
    {
    }
    GatewayTarget gatewayTarget() const override
    {
        std::lock_guard lock(mutex_);
        return target_;
    }
    void setSessionParameters(const std::string& parameters) override
    {
        std::lock_guard lock(mutex_);
        target_.parameters = parameters;
    }
    void setAddress(const std::string& address)
    {
        std::lock_guard lock(mutex_);
        target_.address = address;
    }

private:
    mutable std::mutex mutex_;
    GatewayTarget target_;
};

} // namespace vanta::server
