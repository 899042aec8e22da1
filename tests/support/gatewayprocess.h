#pragma once
// A real vanta-gateway for tests: a fresh server database in its own temporary folder, the
// server started on a free loopback port, stopped (SIGTERM) and cleaned up at the end. When
// VANTA_TEST_POSTGRES names a PostgreSQL server (postgresql://user@host:port/db), the server
// database is a fresh database there instead, dropped at the end.
#include <string>
#include <sys/types.h>
#include <vector>

namespace vanta::test {

class GatewayProcess {
public:
    GatewayProcess();
    ~GatewayProcess();
    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    // Creates the server database (demo shop when demo is set; scale multiplies it).
    void init(bool demo = true, int scale = 1, const std::string& accountSet = "A01");
    // Starts serving on a free port and waits until the address is printed. filesDir: --files;
    // extraArgs: further serve options (limits), passed as they stand.
    void start(const std::string& filesDir = {}, const std::vector<std::string>& extraArgs = {});
    // Stops the server (SIGTERM) and waits for it; returns its exit status.
    int stop();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The server's resident memory now and at its peak (kB, from /proc), 0 when unknown.
    long residentKb(bool peak = false) const;

    std::string baseUrl() const;      // http://127.0.0.1:PORT/ (https:// when serving TLS)
    std::string loginPageUrl() const; // base + Login.aspx?db=A01&lang=cn
    std::string gatewayUrl() const;   // base + webservice/api.aspx?
    // The --db argument: the SQLite file, or the PostgreSQL database's address.
    std::string dbPath() const;
    // Whether this run's server database is PostgreSQL (VANTA_TEST_POSTGRES is set).
    static bool onPostgres();
    const std::string& dir() const { return dir_; }
    const std::string& accountSet() const { return accountSet_; }

    // Logs in with the login form; returns the body (session parameters or "error...").
    std::string login(const std::string& user, const std::string& password) const;

    // One GET of a complete URL with libcurl; the body as received. Throws std::runtime_error
    // when the server cannot be reached. status receives the HTTP status when given.
    static std::string httpGet(const std::string& url, long* status = nullptr);
    // The client's escaping of a request part's variable text: GBK bytes, blanks and * # % < >
    // as %XX, and "&" and "+" as %26 and %2B. text is UTF-8.
    static std::string escapeVariable(const std::string& text);

private:
    std::string dir_;
    std::string accountSet_ = "A01";
    std::string base_;
    pid_t pid_ = -1;
};

} // namespace vanta::test
