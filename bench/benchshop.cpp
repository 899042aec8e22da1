/*
 * Builds the demo shop that the whole-program benches run against, once per process. shop() seeds
 * a server database with the gateway's init when none exists, then starts the gateway and learns
 * its login page from the serve log. It then builds and initializes a program folder when Ledo.db
 * is missing, points Set.ini at the gateway, and reads two barcodes and the demo user's ids out of
 * Ledo.db through the sqlcipher shell. Every child program goes through run() with its output in a
 * log, which fail() quotes or names. fail() tells the bench from its forked children by comparing
 * getpid() with the pid saved at static initialization.
 */
#include "benchshop.h"

#include "support/childprocess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vanta::bench {

// Elapsed steady-clock time as fractional milliseconds, so sub-millisecond steps are not rounded
// away.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened yields an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double statusMb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    // A key absent from the file reads as 0 MB.
    return 0;
}

int run(const std::vector<std::string>& args, const fs::path& log) { return vanta::test::runProgram(args, log.string()); }

namespace {

// Captured during static initialization in the bench process itself, before any fork, so a forked
// child sees a different getpid().
const pid_t benchPid = ::getpid();

// The last line of a shell's output (its answer; anything the shell said first stands above it).
std::string lastLine(const std::string& text)
{
    std::istringstream in(text);
    std::string last;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            last = line;
    return last;
}

} // namespace

void fail(const std::string& what)
{
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    // A forked child leaves with _exit, which skips static destructors, so the child never runs
    // the Shop's ~Gateway; the bench itself uses std::exit, whose static destructors stop the
    // gateway.
    if (::getpid() != benchPid)
        ::_exit(1);
    std::exit(1);
}

void setIni(const std::string& folder, const std::string& key, const std::string& value)
{
    const fs::path tool = fs::path(VANTA_BINARY_DIR) / "src" / "ledo-setini";
    // The tool's output goes to /dev/null, so a failure is reported without details.
    if (run({tool.string(), folder + "/Set.ini", key, value}, "/dev/null") != 0)
        fail("ledo-setini failed");
}

std::string shellQuery(const fs::path& ledoDb, const std::string& sql, const fs::path& out)
{
    // The old output file is removed first, so output left from an earlier run cannot pass for
    // this query's.
    fs::remove(out);
    if (run({"/usr/bin/sqlcipher", ledoDb.string(), "PRAGMA key='" VANTA_LOCAL_DB_PASSWORD "'; " + sql}, out) != 0)
        fail("sqlcipher failed: " + readFile(out));
    return readFile(out);
}

Gateway::~Gateway()
{
    // pid stays -1 until start() forks, and a failed fork also leaves it negative; waitpid reaps
    // the stopped gateway so it does not linger as a zombie.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

void Gateway::start(const fs::path& serverDb, const fs::path& log)
{
    fs::remove(log);
    pid = ::fork();
    if (pid == 0) {
        // In the child, stdout and stderr both go to the truncated log that the parent polls; 127
        // marks a failed exec.
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        const std::string db = serverDb.string();
        ::execl(VANTA_GATEWAY_EXE, VANTA_GATEWAY_EXE, "serve", "--db", db.c_str(), "--port", "0", nullptr);
        ::_exit(127);
    }
    // Polls up to 2000 times at 10 ms, about 20 s.
    for (int i = 0; i < 2000; ++i) {
        const std::string text = readFile(log);
        const auto at = text.find("http://");
        // The URL runs to the next space, CR or LF; with no terminator yet the line may be half
        // written, so end stays npos and the poll retries.
        const auto end = at == std::string::npos ? at : text.find_first_of(" \r\n", at);
        if (end != std::string::npos) {
            loginPage = text.substr(at, end - at) + "Login.aspx?db=A01&lang=cn";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fail("vanta-gateway did not start: " + readFile(log));
}

Shop& shop()
{
    // Destroyed at the bench's exit, which stops the gateway (the starts' children end with _exit).
    static std::unique_ptr<Shop> s = [] {
        auto shop = std::make_unique<Shop>();
        const char* scaleText = std::getenv("VANTA_BENCH_SCALE");
        const std::string scale = scaleText ? scaleText : "100";
        const char* dataDir = std::getenv("VANTA_BENCH_DATA");
        shop->dir = dataDir ? fs::path(dataDir) : fs::path(VANTA_BINARY_DIR) / "bench-data" / ("startup-" + scale);
        shop->program = shop->dir / "program";
        fs::create_directories(shop->dir);
        const fs::path serverDb = shop->dir / "server.db";
        const fs::path log = shop->dir / "seed.log";
        // A new server database makes the old program folder stale, so it is removed to force a
        // rebuild below.
        if (!fs::exists(serverDb)) {
            const auto t = Clock::now();
            if (run({VANTA_GATEWAY_EXE, "init", "--db", serverDb.string(), "--demo", "--scale", scale, "--force"}, log) != 0)
                fail("vanta-gateway init failed, see " + log.string());
            // Stored in seconds; it stays 0 when the database was reused.
            shop->seedServerS = msSince(t) / 1000;
            fs::remove_all(shop->program);
        }
        // The gateway must be serving before the folder script and ledo init, which both need its
        // login page.
        shop->gateway.start(serverDb, shop->dir / "serve.log");
        if (!fs::exists(shop->program / "Ledo.db")) {
            const std::string make = std::string(VANTA_SOURCE_DIR) + "/scripts/make-program-folder.sh";
            if (run({"/bin/bash", make, VANTA_BINARY_DIR, shop->program.string(), shop->gateway.loginPage}, log) != 0)
                fail("make-program-folder.sh failed, see " + log.string());
            std::ofstream(shop->dir / "password") << "demo123\n";
            const fs::path ledo = fs::path(VANTA_BINARY_DIR) / "src" / "ledo";
            const auto t = Clock::now();
            if (run({ledo.string(), "--dir", shop->program.string(), "--user", "demo", "--password-file",
                     (shop->dir / "password").string(), "init"},
                    log) != 0)
                fail("ledo init failed, see " + log.string());
            shop->ledoInitS = msSince(t) / 1000;
        }
        // Set on every run, because the gateway's port can differ from one run to the next.
        setIni(shop->program.string(), "Vanta登陆页面地址", shop->gateway.loginPage);
        // Two goods with stock in the demo user's store, far apart in the list.
        const fs::path ledoDb = shop->program / "Ledo.db";
        const std::string codesText = shellQuery(
            ledoDb,
            "Select A.条形码 From 商品信息 A Join 商品库存 C On C.商品ID=A.ID Join 职员信息 Z On Z.分店ID=C.分店ID "
            "Where Z.登陆名='demo' And C.库存数量>0 And ifnull(A.条形码,'')<>'' And A.序列号管理=0 Order By A.ID;",
            shop->dir / "barcodes.txt");
        std::vector<std::string> codes;
        std::istringstream lines(codesText);
        // Only lines of 8 or more digits count as barcodes, which drops any other text the shell
        // prints.
        for (std::string line; std::getline(lines, line);)
            if (line.size() >= 8 && line.find_first_not_of("0123456789") == std::string::npos)
                codes.push_back(line);
        if (codes.size() < 2)
            fail("no goods with stock for the demo user");
        // Picks entries at 3/4 and 1/3 of the list, which are always distinct for two or more
        // codes: 1000 codes give indexes 750 and 333, and 2 codes give 1 and 0.
        shop->barcodes[0] = codes[codes.size() * 3 / 4];
        shop->barcodes[1] = codes[codes.size() / 3];
        // atoll of a non-numeric answer gives 0.
        shop->storeId = std::atoll(lastLine(
            shellQuery(ledoDb, "Select 分店ID From 职员信息 Where 登陆名='demo';", shop->dir / "store.txt")).c_str());
        shop->staffId = lastLine(shellQuery(ledoDb, "Select ID From 职员信息 Where 登陆名='demo';", shop->dir / "staff.txt"));
        shop->customerId = lastLine(shellQuery(ledoDb, "Select ID From 客户信息 Order By rowid Limit 1;", shop->dir / "customer.txt"));
        return shop;
    }();
    return *s;
}

} // namespace vanta::bench
