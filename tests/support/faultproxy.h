#pragma once
// A fault-injecting HTTP proxy in front of a vanta-gateway, on a loopback port. Requests pass
// through unchanged unless a fault is armed for their request form; an armed fault hits the
// next requests of that form, as many as armed. Every request of the forms that reach the
// server (all but Refuse, Stall's early part and ErrorText) is forwarded first, so the gateway
// commits and only the answer is spoiled: the harshest case for a client that must not send
// a document twice.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vanta::test {

enum class RequestForm { Login, TableQuery, Transaction, NewNumber, KeepAlive, Other };

enum class Fault {
    None,
    Refuse,        // the connection is reset before the request is read; nothing forwarded
    ResetMidReply, // forwarded; half of the answer, then a reset
    Stall,         // held past the client's time-out, then forwarded (a late commit), no answer
    Status500,     // forwarded; answered with HTTP 500
    Garbage,       // forwarded; answered 200 with an HTML page
    NotGbk,        // forwarded; answered 200 with bytes that are not GBK
    CommitDrop,    // forwarded; the connection is reset instead of the answer
    ErrorText,     // not forwarded; answered 200 "error:database is locked"
};

const char* faultName(Fault f);
const char* formName(RequestForm f);
// The form of a request target as the client sends it (escaped query string).
RequestForm formOfTarget(const std::string& target);

class FaultProxy {
public:
    // upstreamBase: the gateway's base address, http://127.0.0.1:PORT/. stallMs: how long a
    // stalled request is held before it is forwarded.
    FaultProxy(std::string upstreamBase, int stallMs);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    void arm(RequestForm form, Fault fault, int times = 1);
    void clear();
    // Waits until no request is in progress (a stalled one has been forwarded by then).
    void quiesce();
    // Requests of a form seen so far.
    int seen(RequestForm form);

    std::string baseUrl() const;      // http://127.0.0.1:PORT/
    std::string loginPageUrl() const; // base + Login.aspx?db=A01&lang=cn
    std::string gatewayUrl() const;   // base + webservice/api.aspx?

private:
    void acceptLoop();
    void handle(int fd);
    Fault take(RequestForm form);

    std::string upstream_;
    int stallMs_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable idle_;
    int active_ = 0;
    std::map<RequestForm, std::pair<Fault, int>> armed_;
    std::map<RequestForm, int> seen_;
};

} // namespace vanta::test
