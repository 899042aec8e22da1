/*
 * Drives a vanta-gateway executable through its init and serve commands as child processes, inside
 * a temporary folder made by the constructor. init must run before start, which serves the
 * database that init created. start reads the server's printed address from its log into base_,
 * and the URL helpers build on that. stop and the destructor end the server; the destructor also
 * drops a PostgreSQL database and removes the folder. httpGet and escapeVariable are static and
 * are used by tests and by the fault proxy alike.
 */
#include "gatewayprocess.h"

#include "base/gbk.h"
#include "support/childprocess.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vanta::test {
namespace {

// Returning every byte tells libcurl the chunk was consumed; any smaller number would abort the
// transfer.
size_t collect(char* data, size_t size, size_t n, void* user)
{
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// A file that cannot be opened yields an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

GatewayProcess::GatewayProcess()
{
    // mkdtemp replaces the XXXXXX in place. dbPath later reuses that suffix to name the PostgreSQL
    // database.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vanta-gw-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create a temporary folder");
    dir_ = tmpl;
}

GatewayProcess::~GatewayProcess()
{
    stop();
    // The database is dropped only if init ran, judged by its log, since otherwise none was
    // created.
    if (onPostgres() && std::filesystem::exists(dir_ + "/init.log")) {
        const std::string server = std::getenv("VANTA_TEST_POSTGRES");
        std::string name = dbPath().substr(dbPath().rfind('/') + 1);
        runProgram({"/usr/bin/dropdb", "--if-exists", "--force", "--maintenance-db=" + server, name}, dir_ + "/drop.log");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void GatewayProcess::init(bool demo, int scale, const std::string& accountSet)
{
    accountSet_ = accountSet;
    // --force lets init overwrite a database already at dbPath.
    std::vector<std::string> args = {VANTA_GATEWAY_EXE, "init", "--db", dbPath(), "--account-set", accountSet, "--force"};
    if (demo) {
        args.push_back("--demo");
        args.push_back("--scale");
        args.push_back(std::to_string(scale));
        // The demo shop keeps its stores apart on PostgreSQL; the tests write across stores as
        // any session may on SQLite (tests/gateway/gateway_stores_e2e_test.cpp makes its own).
        args.push_back("--stores-together");
    }
    if (runProgram(args, dir_ + "/init.log") != 0)
        throw std::runtime_error("vanta-gateway init failed: " + readFile(dir_ + "/init.log"));
}

void GatewayProcess::start(const std::string& filesDir, const std::vector<std::string>& extraArgs)
{
    // Stopping first makes start usable as a restart.
    stop();
    const std::string log = dir_ + "/serve.log";
    // The log is removed first so the address search cannot read a previous run's output.
    std::filesystem::remove(log);
    std::vector<std::string> args = {VANTA_GATEWAY_EXE, "serve", "--db", dbPath(), "--port", "0"};
    if (!filesDir.empty()) {
        args.push_back("--files");
        args.push_back(filesDir);
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = startProgram(args, log, true);
    // The log is polled every 10 ms for up to 20 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = readFile(log);
        std::size_t at = text.find("https://");
        if (at == std::string::npos)
            at = text.find("http://");
        if (at != std::string::npos) {
            // The address is taken only once a space or line end follows it, so a line still being
            // written is not cut short.
            std::size_t end = text.find_first_of(" \r\n", at);
            if (end != std::string::npos) {
                base_ = text.substr(at, end - at);
                return;
            }
        }
        int status = 0;
        // WNOHANG notices a server that exited early without blocking the loop.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("vanta-gateway serve ended: " + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    throw std::runtime_error("vanta-gateway serve printed no address");
}

// SIGTERM gets up to 500 polls of 10 ms, about 5 s, before SIGKILL ends the server.
int GatewayProcess::stop()
{
    if (pid_ <= 0)
        return 0;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

long GatewayProcess::residentKb(bool peak) const
{
    // A line reads like "VmRSS:     12345 kB". stol skips the blanks and stops at the space,
    // giving 12345. With no running pid the file does not open, and the result is 0.
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    const std::string key = peak ? "VmHWM:" : "VmRSS:";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

bool GatewayProcess::onPostgres()
{
    const char* server = std::getenv("VANTA_TEST_POSTGRES");
    return server && *server;
}

std::string GatewayProcess::dbPath() const
{
    if (!onPostgres())
        return dir_ + "/server.db";
    // The server's address with this fixture's own database: vanta_gw_ and the folder's suffix.
    std::string server = std::getenv("VANTA_TEST_POSTGRES");
    std::size_t hostStart = server.find("://");
    std::size_t path = server.find('/', hostStart == std::string::npos ? 0 : hostStart + 3);
    std::string name = "vanta_gw_" + dir_.substr(dir_.rfind('-') + 1);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Parameters after the database name (e.g. ?passfile=…) stay.
    const std::size_t query = server.find('?', hostStart == std::string::npos ? 0 : hostStart + 3);
    return server.substr(0, std::min(path, query)) + "/" + name + (query == std::string::npos ? "" : server.substr(query));
}

std::string GatewayProcess::baseUrl() const
{
    return base_;
}

std::string GatewayProcess::loginPageUrl() const
{
    return base_ + "Login.aspx?db=" + accountSet_ + "&lang=cn";
}

std::string GatewayProcess::gatewayUrl() const
{
    return base_ + "webservice/api.aspx?";
}

std::string GatewayProcess::login(const std::string& user, const std::string& password) const
{
    // The ver=1.0& prefix is what marks this as the login form; FaultProxy's formOfTarget relies
    // on the same marker.
    return httpGet(gatewayUrl() + "ver=1.0&db=" + accountSet_ + "&dbName=" + accountSet_ + "&uid=" + user + "&pwd=" + password);
}

std::string GatewayProcess::httpGet(const std::string& url, long* status)
{
    // A function-local static runs curl_global_init once, even when several proxy threads call
    // this at once.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // NOSIGNAL keeps libcurl's timeouts from using signals, which matters because the proxy calls
    // this from many threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // PATH_AS_IS sends the path without collapsing dot segments, so forwarded targets reach the
    // gateway exactly as the client wrote them.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    // Only transport failures throw; an HTTP error status returns normally with its body.
    if (rc != CURLE_OK)
        throw std::runtime_error(std::string("GET failed: ") + curl_easy_strerror(rc));
    if (status)
        *status = code;
    return body;
}

std::string GatewayProcess::escapeVariable(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The text is converted to GBK first, so each Chinese character becomes two bytes of at least
    // 0x80, and both are escaped. For example, "a b&+" becomes "a%20b%26%2B".
    for (unsigned char c : gbk::fromUtf8(text)) {
        if (c >= 0x80 || c == ' ' || c == '*' || c == '#' || c == '%' || c == '<' || c == '>' || c == '&' || c == '+') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace vanta::test
