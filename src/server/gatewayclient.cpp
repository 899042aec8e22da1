/*
 * Turns gateway requests into escaped GET URLs and runs them on one libcurl easy handle per
 * client. prepare resets and sets the options every transfer shares, and get or download then add
 * their own body sink before performing. Session-carrying forms go through sessionGet, which may
 * log in again once through the renewal callback and repeat the request. Replies are checked as
 * GBK before they are converted to UTF-8. Transport, HTTP-status and size failures become
 * GatewayError kinds. The CA file is process-wide state under a mutex.
 */
#include "server/gatewayclient.h"

#include "base/applog.h"
#include "base/gbk.h"
#include "server/gatewayreply.h"
#include "server/urlescape.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <mutex>

namespace vanta::server {
namespace {

// curl_global_init is not thread-safe and clients live on several threads, so the first client to
// be built runs it exactly once.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    // The size is checked before appending, so a body of exactly the limit is accepted. Returning
    // 0 makes libcurl report a write error, which get reports as TooLarge first.
    if (sink->body.size() + n > sink->limit) {
        sink->tooLarge = true;
        return 0; // makes libcurl end the transfer
    }
    sink->body.append(data, n);
    return n;
}

// A non-zero return aborts the transfer. throwOnFailure then reports it as a plain connection
// failure.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* flag = static_cast<const std::atomic<bool>*>(user);
    return flag && flag->load() ? 1 : 0;
}

std::string decode(std::string_view bytes)
{
    // Validation comes first, so invalid bytes are refused and never half-converted.
    if (!gbk::isValid(bytes))
        throw GatewayError(GatewayError::Kind::BadText, "服务器的回复不是有效的 GBK 文字。");
    return gbk::toUtf8(bytes);
}

// The basic-rule text of address + parameters, with the form's own text after it.
std::string fixedPart(const GatewayTarget& target, std::string_view formText)
{
    std::string s = target.address;
    s += target.parameters;
    s += formText;
    return s;
}

std::string noProxyList()
{
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"})
        if (const char* v = std::getenv(name); v && *v)
            return std::string(v) + "," + list;
    return list;
}

// Guards the CA path, which is set at start and read by every prepare on any thread.
std::mutex gCaMutex;
std::string gCaFile;

} // namespace

void setGatewayCaFile(const std::string& path)
{
    std::lock_guard lock(gCaMutex);
    gCaFile = path;
}

std::string gatewayCaFile()
{
    std::lock_guard lock(gCaMutex);
    return gCaFile;
}

GatewayOptions gatewayOptionsFromEnvironment()
{
    GatewayOptions o;
    if (const char* v = std::getenv("VANTA_REQUEST_TIMEOUT_MS"); v && *v) {
        char* end = nullptr;
        const long ms = std::strtol(v, &end, 10);
        // The end check rejects trailing text: "1500" is accepted, while "1500ms", "" and "50"
        // (below 100) leave the default.
        if (end && *end == '\0' && ms >= 100 && ms <= 600000)
            o.requestTimeoutMs = ms;
    }
    return o;
}

GatewayClient::GatewayClient(GatewayOptions options) : options_(options)
{
    globalInit();
    // The handle is reused for every request of this client; prepare resets it each time.
    curl_ = curl_easy_init();
    if (!curl_)
        throw Error("无法创建网络连接。");
}

GatewayClient::~GatewayClient()
{
    if (curl_)
        curl_easy_cleanup(static_cast<CURL*>(curl_));
}

std::string GatewayClient::loginUrl(const std::string& gatewayAddress, const LoginValues& v)
{
    // The values are escaped as parts: a name or password holding "&", "+", "%", "#", a blank or
    // Chinese text would otherwise change the request or lose bytes.
    std::string url;
    appendEscaped(url, gbk::fromUtf8(gatewayAddress));
    url += "ver=1.0&db=";
    // The account set is sent twice, as db and dbName, each converted to GBK before escaping.
    appendEscapedPart(url, gbk::fromUtf8(v.accountSet));
    url += "&dbName=";
    appendEscapedPart(url, gbk::fromUtf8(v.accountSet));
    url += "&uid=";
    appendEscapedPart(url, gbk::fromUtf8(v.loginName));
    url += "&pwd=";
    appendEscapedPart(url, gbk::fromUtf8(v.password));
    return url;
}

std::string GatewayClient::tableQueryUrl(const GatewayTarget& target, const std::string& select)
{
    return escapeUrl(fixedPart(target, "&tablesql="), select);
}

std::string GatewayClient::transactionUrl(const GatewayTarget& target, const std::string& statements)
{
    // The whole batch text is the part's variable text: "&" or "+" in a summary must arrive as such.
    return escapeUrl(fixedPart(target, "&singlesql="),
                     "Begin Tran" + statements + " Commit Tran IsError:If @@TranCount>0 Rollback Tran");
}

std::string GatewayClient::newNumberUrl(const GatewayTarget& target, const std::string& kindCode)
{
    std::string url;
    // With kind code "SO" the URL ends in "&GetSOCode=1".
    appendEscaped(url, gbk::fromUtf8(fixedPart(target, "&Get")));
    appendEscapedPart(url, gbk::fromUtf8(kindCode));
    url += "Code=1";
    return url;
}

std::string GatewayClient::keepAliveUrl(const GatewayTarget& target)
{
    return escapeUrl(fixedPart(target, "&isonline=1"));
}

std::string GatewayClient::login(const std::string& gatewayAddress, const LoginValues& values)
{
    // Login carries no session, so it bypasses sessionGet and is never renewed.
    return decode(get(loginUrl(gatewayAddress, values), options_.requestTimeoutMs));
}

std::string GatewayClient::sessionGet(const GatewayTarget& target,
                                      std::string (*url)(const GatewayTarget&, const std::string&),
                                      const std::string& part, long timeoutMs)
{
    std::string body = get(url(target, part), timeoutMs);
    // Error answers are short; a long body is data, whatever it starts with.
    if (!renewal_ || body.size() > 4096 || !reply::isErrorText(body) || !gbk::isValid(body) ||
        !reply::isSessionExpired(gbk::toUtf8(body)))
        return body;
    applog::write("gateway: the session is unknown to the gateway, logging in again");
    const Renewal renewed = renewal_(target);
    if (renewed.target)
        return get(url(*renewed.target, part), timeoutMs);
    if (!renewed.refusal.empty())
        return gbk::fromUtf8(renewed.refusal);
    return body;
}

std::string GatewayClient::tableQueryBytes(const GatewayTarget& target, const std::string& select)
{
    // Uses the long download time-out, since a table query may return a big batch.
    return sessionGet(target, &GatewayClient::tableQueryUrl, select, options_.downloadTimeoutMs);
}

std::string GatewayClient::tableQuery(const GatewayTarget& target, const std::string& select)
{
    return decode(tableQueryBytes(target, select));
}

std::string GatewayClient::lookup(const GatewayTarget& target, const std::string& select)
{
    return decode(sessionGet(target, &GatewayClient::tableQueryUrl, select, options_.requestTimeoutMs));
}

std::string GatewayClient::transaction(const GatewayTarget& target, const std::string& statements)
{
    return decode(sessionGet(target, &GatewayClient::transactionUrl, statements, options_.requestTimeoutMs));
}

std::string GatewayClient::newNumber(const GatewayTarget& target, const std::string& kindCode)
{
    return decode(sessionGet(target, &GatewayClient::newNumberUrl, kindCode, options_.requestTimeoutMs));
}

void GatewayClient::keepAlive(const GatewayTarget& target)
{
    get(keepAliveUrl(target), options_.requestTimeoutMs);
}

void GatewayClient::prepare(const std::string& url, long connectTimeoutMs, long timeoutMs, const std::string& noProxy,
                            char* errbuf)
{
    auto* c = static_cast<CURL*>(curl_);
    // The reset clears the previous transfer's write function, headers and progress callback, so
    // callers set theirs after prepare.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Signal-based time-outs are unusable with several threads; NOSIGNAL keeps time-outs working
    // without them.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed: a 3xx reply returns its own body and, being below 400, no error.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    // https: the server's certificate and name are always checked.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caFile = gatewayCaFile();
    if (!caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    if (options_.useSystemProxy)
        curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
    else
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    if (abort_) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, abort_);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
}

void GatewayClient::throwOnFailure(int curlCode, long status, const char* errbuf)
{
    const auto rc = static_cast<CURLcode>(curlCode);
    if (rc != CURLE_OK) {
        // Staff read the Chinese message; the library's own text goes to the log.
        applog::write(std::string("gateway request failed: ") + (errbuf[0] ? errbuf : curl_easy_strerror(rc)));
        // Checked in order: time-out, failed verification, unreadable CA file; every other
        // transport code is a generic connection failure, aborts by the flag included.
        if (rc == CURLE_OPERATION_TIMEDOUT)
            throw GatewayError(GatewayError::Kind::Connection, "连接服务器超时。");
        if (rc == CURLE_PEER_FAILED_VERIFICATION)
            throw GatewayError(GatewayError::Kind::Certificate,
                               "服务器的安全证书未通过验证，已拒绝连接。请核对服务器地址；服务器使用自己的证书颁发机构时，"
                               "请在 Set.ini 的“网关证书”中填写该机构的证书文件。");
        if (rc == CURLE_SSL_CACERT_BADFILE)
            throw GatewayError(GatewayError::Kind::Certificate, "无法读取 Set.ini 中“网关证书”指定的证书文件：" + gatewayCaFile());
        throw GatewayError(GatewayError::Kind::Connection, "连接服务器失败。");
    }
    // The HTTP status is looked at only after a transfer with no transport error.
    if (status >= 400)
        throw GatewayError(GatewayError::Kind::HttpStatus, "服务器返回错误：HTTP " + std::to_string(status) + "。", status);
}

std::string GatewayClient::get(const std::string& url, long timeoutMs)
{
    auto* c = static_cast<CURL*>(curl_);
    Sink sink;
    sink.limit = options_.maxBodyBytes;
    char errbuf[CURL_ERROR_SIZE] = {};
    const std::string noProxy = noProxyList();
    long connectMs = options_.connectTimeoutMs;
    // The wait limit lowers both limits, never raises them: 300000 and 5000 under a limit of 8000
    // become 8000 and 5000.
    if (waitLimitMs_ > 0) {
        timeoutMs = std::min(timeoutMs, waitLimitMs_);
        connectMs = std::min(connectMs, waitLimitMs_);
    }
    prepare(url, connectMs, timeoutMs, noProxy, errbuf);

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: text/html, */*");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The list is detached from the handle before it is freed, so the handle holds no dangling
    // pointer.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    // Checked before throwOnFailure because the cut-off also shows up as a libcurl write error.
    if (sink.tooLarge)
        throw GatewayError(GatewayError::Kind::TooLarge, "服务器的回复过大，已停止接收。");
    throwOnFailure(rc, status, errbuf);
    return std::move(sink.body);
}

namespace {

struct FileSink {
    int fd = -1;
    std::uint64_t written = 0;
    std::uint64_t limit = 0;
    bool tooLarge = false;
    int writeError = 0;
};

size_t writeFile(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    const size_t n = size * count;
    // Checked before any byte is written, so the file never holds more than the limit.
    if (sink->written + n > sink->limit) {
        sink->tooLarge = true;
        return 0;
    }
    size_t done = 0;
    // Loops over short writes and retries on EINTR; a write of 0 bytes is recorded as ENOSPC so
    // the loop cannot spin.
    while (done < n) {
        const ssize_t w = ::write(sink->fd, data + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            sink->writeError = w < 0 ? errno : ENOSPC;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    sink->written += n;
    return n;
}

} // namespace

std::uint64_t GatewayClient::download(const std::string& url, int fd, long timeoutMs, std::uint64_t maxBytes)
{
    auto* c = static_cast<CURL*>(curl_);
    FileSink sink;
    sink.fd = fd;
    sink.limit = maxBytes;
    char errbuf[CURL_ERROR_SIZE] = {};
    const std::string noProxy = noProxyList();
    prepare(url, options_.connectTimeoutMs, timeoutMs, noProxy, errbuf);
    // Files come only over HTTP: no file://, ftp:// or other schemes from a setting.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A transfer that stalls (under one byte a second for a minute) ends before the total time-out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

    // Sink failures come before the libcurl code, since either one also appears as a write error
    // from libcurl.
    if (sink.tooLarge)
        throw GatewayError(GatewayError::Kind::TooLarge, "下载的文件过大，已停止接收。");
    if (sink.writeError)
        throw Error(std::string("无法写入下载的文件（") + std::strerror(sink.writeError) + "）。");
    // A scheme outside http and https gets its own message before the general mapping.
    if (rc == CURLE_UNSUPPORTED_PROTOCOL)
        throw GatewayError(GatewayError::Kind::Connection, "只能从 http 或 https 地址下载。");
    throwOnFailure(rc, status, errbuf);
    // The count of bytes written; the descriptor stays open at its current offset.
    return sink.written;
}

} // namespace vanta::server
