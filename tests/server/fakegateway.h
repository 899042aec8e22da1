#pragma once
// A small HTTP server on a free loopback port standing in for the gateway: every request under
// webservice/api.aspx is recorded and answered by the test's handler.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vanta::test {

struct RecordedRequest {
    std::string target;                             // path and query as received
    std::multimap<std::string, std::string> params; // decoded
    std::string accept, userAgent, cookie;
    // Returns the first value for the key in the multimap's order, or an empty string when the key
    // is absent, so a missing key and an empty value read alike; has() tells them apart.
    std::string param(const std::string& key) const
    {
        auto it = params.find(key);
        return it == params.end() ? std::string() : it->second;
    }
    bool has(const std::string& key) const { return params.count(key) > 0; }
};

// The query of a target as the gateway reads it: parts split at "&", key and value at the first
// "=", %XX decoded to bytes and "+" read as a blank.
inline std::multimap<std::string, std::string> parseQuery(const std::string& target)
{
    std::multimap<std::string, std::string> out;
    auto q = target.find('?');
    if (q == std::string::npos)
        return out;
    // %XX needs at least two characters after the '%', which are read as hex; a '%' nearer the end
    // is kept as it stands.
    auto decode = [](std::string_view s) {
        std::string r;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+')
                r += ' ';
            else if (s[i] == '%' && i + 2 < s.size()) {
                r += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                // Skips the two hex digits just used; the loop's ++i then passes the '%' itself.
                i += 2;
            } else
                r += s[i];
        }
        return r;
    };
    std::string_view rest(target);
    rest.remove_prefix(q + 1);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view part = rest.substr(0, amp);
        auto eq = part.find('=');
        // Empty parts, as in "a=1&&b=2" or after a trailing "&", add nothing. A part without "="
        // becomes a key with an empty value, so "isonline" gives {"isonline", ""}.
        if (!part.empty())
            out.emplace(decode(part.substr(0, eq)),
                        eq == std::string_view::npos ? std::string() : decode(part.substr(eq + 1)));
        // amp is npos only for the last part, where substr(0, npos) above already took all of the
        // rest.
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

class FakeGateway {
public:
    using Handler = std::function<void(const RecordedRequest&, httplib::Response&)>;

    explicit FakeGateway(Handler handler = {}) : handler_(std::move(handler))
    {
        // The regex must match the whole path, so both /webservice/api.aspx and
        // /vanta/webservice/api.aspx reach this handler; requests on other paths are not recorded.
        server_.Get(R"(.*webservice/api\.aspx)", [this](const httplib::Request& req, httplib::Response& res) {
            RecordedRequest r;
            r.target = req.target;
            r.params = parseQuery(req.target);
            r.accept = req.get_header_value("Accept");
            r.userAgent = req.get_header_value("User-Agent");
            r.cookie = req.get_header_value("Cookie");
            {
                // The record is stored before the handler runs, so a request whose handler is
                // still sleeping already counts in requests() and count().
                std::lock_guard lock(mutex_);
                requests_.push_back(r);
            }
            // The default answer is a 200 with an empty body; a handler may replace the content,
            // status or headers.
            res.set_content("", "text/plain");
            if (handler_)
                handler_(r, res);
        });
        // Picks a free port on the loopback interface; address() builds its URL from this value.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Polls up to 200 times, 5 ms apart, for listening to start; the constructor returns even
        // if it never does.
        for (int i = 0; i < 200 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FakeGateway()
    {
        // stop() makes listen_after_bind return, which lets the join below finish.
        server_.stop();
        thread_.join();
    }

    // Ends in "?" so callers append parameters directly; the /vanta prefix still matches the
    // route.
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/vanta/webservice/api.aspx?"; }
    std::vector<RecordedRequest> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Counts requests that carry the key at least once, not how often it occurs, over a snapshot
    // copy of the list.
    std::size_t count(const std::string& key) const
    {
        std::size_t n = 0;
        for (const auto& r : requests())
            n += r.has(key) ? 1 : 0;
        return n;
    }
    void setHandler(Handler h) { handler_ = std::move(h); }

private:
    httplib::Server server_;
    Handler handler_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

} // namespace vanta::test
