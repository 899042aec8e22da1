#pragma once
// A loopback listener that accepts every connection, reads the request and never answers: a
// gateway that hangs. Connections stay open until the listener is destroyed.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vanta::test {

class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    // Runs on the listener's thread when a request has arrived (while the client waits for it).
    void onRequest(std::function<void()> callback);
    // Requests received so far.
    int requests() const { return requests_.load(); }
    std::string gatewayUrl() const; // http://127.0.0.1:PORT/webservice/api.aspx?

private:
    void loop();

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::function<void()> callback_;
    std::vector<int> open_;
    std::thread thread_;
};

} // namespace vanta::test
