#pragma once
// The keep-alive worker: one thread for the whole run that sends "&isonline=1" every interval while
// the session parameters are non-empty. It has its own gateway client, copies the address and the
// parameters under the session's lock, holds no lock while it sends or waits, ignores every reply
// and error, and never changes the online state. Pausing and resuming use a condition variable;
// the pause is seen between requests.
#include "server/gatewayclient.h"
#include "server/sessionlink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vanta::server {

class KeepAliveWorker {
public:
    KeepAliveWorker(const SessionLink& session, bool startPaused,
                    std::chrono::milliseconds interval = std::chrono::seconds(10), GatewayOptions options = {});
    // Stops the thread (a request in progress is cut short) and joins it.
    ~KeepAliveWorker();
    KeepAliveWorker(const KeepAliveWorker&) = delete;
    KeepAliveWorker& operator=(const KeepAliveWorker&) = delete;

    void pause();
    void resume();
    bool paused() const;
    void stop();

    // Keep-alive requests sent so far (answered or not).
    std::size_t sent() const { return sent_.load(); }

private:
    void run();

    const SessionLink& session_;
    std::chrono::milliseconds interval_;
    GatewayClient client_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool paused_;
    bool stopping_ = false;
    std::atomic<bool> abort_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

} // namespace vanta::server
