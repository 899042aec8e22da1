/*
 * Runs one background thread that sends a keep-alive through its own gateway client at a fixed
 * interval, while the worker is not paused and the session is online. pause, resume and stop
 * change flags under mutex_ and notify wake_. stop also sets abort_, which the client was given,
 * so a request in progress is cut short before the join.
 */
#include "server/keepaliveworker.h"

namespace vanta::server {

KeepAliveWorker::KeepAliveWorker(const SessionLink& session, bool startPaused, std::chrono::milliseconds interval,
                                 GatewayOptions options)
    : session_(session), interval_(interval), client_(options), paused_(startPaused)
{
    // The flag is handed over before the thread starts, so abort_ reaches the very first request.
    client_.setAbortFlag(&abort_);
    thread_ = std::thread([this] { run(); });
}

KeepAliveWorker::~KeepAliveWorker() { stop(); }

void KeepAliveWorker::pause()
{
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void KeepAliveWorker::resume()
{
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    wake_.notify_all();
}

bool KeepAliveWorker::paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

void KeepAliveWorker::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    abort_ = true;
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void KeepAliveWorker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // A pause set during the interval wait takes effect here, before the next request.
        wake_.wait(lock, [this] { return stopping_ || !paused_; });
        if (stopping_)
            return;
        // The lock is released for the network call, so pause and stop never wait on a request.
        lock.unlock();
        GatewayTarget target = session_.gatewayTarget(); // the session's own lock, released at once
        if (target.online()) {
            ++sent_;
            try {
                client_.keepAlive(target);
            } catch (...) {
                // A failed ping changes nothing: the next request of the user decides.
            }
        }
        lock.lock();
        // Only stop ends this wait early. A notify from resume wakes it, but the predicate is
        // false, so it sleeps out the rest of the interval.
        if (wake_.wait_for(lock, interval_, [this] { return stopping_; }))
            return;
    }
}

} // namespace vanta::server
