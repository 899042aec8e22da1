// vanta-gateway: the reference gateway server.
// FILE is an SQLite file, or postgresql://… names a PostgreSQL database.
//   vanta-gateway init --db FILE [--account-set A01] [--demo] [--scale N] [--force]
//                      [--stores-apart | --stores-together]
//   vanta-gateway serve --db FILE [--bind 127.0.0.1] [--port 8080] [--files DIR]
//                       [--query-seconds 5] [--batch-seconds 5] [--max-rows 1000000] [--max-answer-mb 128]
//                       [--memory-mb 512] [--trusted-proxy ADDRESS[,ADDRESS...]]
//                       [--head-seconds 5] [--connections-per-address 32] [--workers 8] [--quiet]
//                       [--tls-cert CERT.pem --tls-key KEY.pem]
//   vanta-gateway user  --db FILE --login NAME [--disable | --enable] [--password NEW]
// FILE may also be a postgresql:// address.
#include "base/error.h"
#include "base/version.h"
#include "gatewayservice.h"
#include "httpfrontend.h"
#include "storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <malloc.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

using Options = std::map<std::string, std::string>;

// Printed alone on any argument error and together with kHelp for --help; the options listed here
// are the ones parseOptions accepts and that init, serve and user read.
constexpr const char* kUsage =
    "usage:\n"
    "  vanta-gateway init --db FILE [--account-set A01] [--demo] [--scale N] [--force]\n"
    "                     [--stores-apart | --stores-together]\n"
    "  vanta-gateway serve --db FILE [--bind 127.0.0.1] [--port 8080] [--files DIR]\n"
    "                      [--query-seconds 5] [--batch-seconds 5] [--max-rows 1000000] [--max-answer-mb 128]\n"
    "                      [--memory-mb 512] [--trusted-proxy ADDRESS[,ADDRESS...]]\n"
    "                      [--head-seconds 5] [--connections-per-address 32] [--workers 8] [--quiet]\n"
    "                      [--tls-cert CERT.pem --tls-key KEY.pem]\n"
    "  vanta-gateway user  --db FILE --login NAME [--disable | --enable] [--password NEW | -]\n"
    "  vanta-gateway --version | --help\n";

constexpr const char* kHelp =
    "\n"
    "The reference gateway server of the VantaLedo desktop client: answers the client's request forms\n"
    "from a server database (an SQLite file, or PostgreSQL with --db postgresql://...).\n"
    "  init   creates the server database (--demo seeds a demo shop with demo accounts); on PostgreSQL\n"
    "         --stores-apart lets each session write only its own store's rows (the head office every\n"
    "         store's) and only staff granted 职员信息 change rights; on for a PostgreSQL demo shop unless\n"
    "         --stores-together\n"
    "  serve  answers requests on --bind:--port (default 127.0.0.1:8080); --files DIR serves the files\n"
    "         of DIR (the upgrade archive). Each request is logged on standard error with its form,\n"
    "         user, time and outcome; --quiet turns that off. SIGTERM or SIGINT stops it cleanly.\n"
    "  user   disables or enables a staff member or sets a password (\"-\": read from standard input)\n"
    "  --memory-mb: the gateway's memory ceiling (answers in flight wait or are refused past it);\n"
    "  --trusted-proxy: reverse proxies whose X-Forwarded-For names the client for the limits and the log\n";

// Returns 2 so that every caller can print the usage and end the process with one "return
// usage();".
int usage()
{
    std::cerr << kUsage;
    return 2;
}

bool parseOptions(int argc, char** argv, Options& out)
{
    // Starts at argv[2] because argv[1] is the command. Flags in the fixed list are stored as "1".
    // Any other "--name" takes the next argument as its value, so "--port 8080" sets out["--port"]
    // to "8080". A repeated option keeps its last value. A "--name" given as the last argument, or
    // an argument not starting with "--", is rejected. Flags are not checked against the command,
    // so "--quiet" given to init is accepted and ignored.
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--demo" || a == "--force" || a == "--disable" || a == "--enable" || a == "--quiet" || a == "--stores-apart" ||
            a == "--stores-together") {
            out[a] = "1";
        } else if (a.rfind("--", 0) == 0 && i + 1 < argc) {
            out[a] = argv[++i];
        } else {
            std::cerr << "vanta-gateway: unknown argument " << a << "\n";
            return false;
        }
    }
    return true;
}

int init(const Options& o)
{
    const std::string target = o.at("--db");
    const std::string accountSet = o.count("--account-set") ? o.at("--account-set") : "A01";
    // std::stoi throws on text that is not a number; main catches that and reports it with exit
    // status 1.
    int scale = o.count("--scale") ? std::stoi(o.at("--scale")) : 1;
    if (o.count("--stores-apart") && o.count("--stores-together"))
        return usage();
    // Stores apart where asked, and in a demo shop on PostgreSQL unless asked otherwise.
    const bool storesApart = o.count("--stores-apart") ||
                             (o.count("--demo") && vanta::gateway::Storage::isPostgres(target) && !o.count("--stores-together"));
    vanta::gateway::Storage::initialize(target, accountSet, o.count("--force") > 0, o.count("--demo") > 0, scale, storesApart);
    if (o.count("--demo"))
        std::cout << "Demo accounts (login / password): boss / boss123 (总店, every permission), "
                     "demo / demo123 (城东分店, every permission), clerk / clerk123 (城东分店, 销售单 but not 进货单), "
                     "gone / gone123 (disabled)\n";
    return 0;
}

// Disables or enables a staff member or sets a new password; a running server ends the
// member's open sessions at their next request.
int user(const Options& o)
{
    if (!o.count("--login") || (o.count("--disable") && o.count("--enable")))
        return usage();
    // The member is looked up by login name. If no row matches, the command exits with status 1
    // before changing anything.
    auto storage = vanta::gateway::Storage::open(o.at("--db"));
    auto db = storage->connect(vanta::gateway::Access::Admin);
    auto find = db->prepare("SELECT ID FROM 职员信息 WHERE 登陆名=?1");
    find->bind(1, o.at("--login"));
    if (!find->step()) {
        std::cerr << "vanta-gateway: no staff member with login " << o.at("--login") << "\n";
        return 1;
    }
    const long long id = find->integer(0);
    // Enabling or disabling and setting a password can be combined in one call. Each is a separate
    // UPDATE on the same connection, and the flag is written first.
    if (o.count("--disable") || o.count("--enable"))
        db->prepare("UPDATE 职员信息 SET 停用=?1 WHERE ID=?2")
            ->bind(1, o.count("--disable") ? 1LL : 0LL)
            .bind(2, id)
            .run();
    if (o.count("--password")) {
        // "-" reads the password from standard input, out of sight of the process list.
        std::string password = o.at("--password");
        // std::getline takes one line without its newline. If the input has ended, nothing is read
        // and the command fails with the usage.
        if (password == "-" && !std::getline(std::cin, password))
            return usage();
        db->prepare("UPDATE 职员信息 SET 密码=?1 WHERE ID=?2")
            ->bind(1, vanta::gateway::hashPassword(password))
            .bind(2, id)
            .run();
    }
    std::cout << "Staff member " << o.at("--login") << " updated\n";
    return 0;
}

int serve(const Options& o)
{
    const std::string target = o.at("--db");
    const std::string bind = o.count("--bind") ? o.at("--bind") : "127.0.0.1";
    const int port = o.count("--port") ? std::stoi(o.at("--port")) : 8080;
    std::optional<std::filesystem::path> files;
    if (o.count("--files"))
        files = o.at("--files");
    auto storage = vanta::gateway::Storage::open(target);

    // SIGINT and SIGTERM are taken by one waiting thread that stops the server cleanly.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    vanta::gateway::StatementLimits limits;
    // Turns seconds into milliseconds, so "2.5" gives 2500 ms. Zero, a negative number and NaN all
    // fail !(v > 0) and throw. Text that is not a number makes std::stod throw. Either way main
    // reports the error.
    auto millis = [](const std::string& seconds) {
        double v = std::stod(seconds);
        if (!(v > 0))
            throw std::invalid_argument("a time limit must be positive");
        return std::chrono::milliseconds(static_cast<long long>(v * 1000));
    };
    if (o.count("--query-seconds"))
        limits.query = millis(o.at("--query-seconds"));
    if (o.count("--batch-seconds"))
        limits.batch = millis(o.at("--batch-seconds"));
    if (o.count("--max-rows"))
        limits.maxRows = std::stoll(o.at("--max-rows"));
    if (o.count("--max-answer-mb"))
        limits.maxAnswerBytes = static_cast<std::size_t>(std::stoll(o.at("--max-answer-mb"))) * 1024 * 1024;
    // The ceiling of the whole process: 3/8 of it for the answers in flight, 3/8 for what SQLite
    // holds (rows being read, caches), the rest for everything else.
    std::size_t ceiling = 512u * 1024 * 1024;
    if (o.count("--memory-mb"))
        ceiling = static_cast<std::size_t>(std::max(16LL, std::stoll(o.at("--memory-mb")))) * 1024 * 1024;
    // Dividing before multiplying keeps the product in range. With 512 MB this gives 536870912 / 8
    // * 3 = 201326592 bytes, which is 192 MB, for answers.
    limits.answerMemory = ceiling / 8 * 3;
    // Large blocks (answers) go back to the system when freed, rather than staying with the
    // allocator's arenas as resident memory.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // The heap limit is set only for SQLite, with the same 3/8 share. A PostgreSQL server's memory
    // is outside this process.
    if (!vanta::gateway::Storage::isPostgres(target))
        sqlite3_hard_heap_limit64(static_cast<sqlite3_int64>(ceiling / 8 * 3));
    vanta::gateway::GatewayService service(*storage, limits);
    // The service may cap answers below the requested size. The warning appears only when
    // --max-answer-mb was given explicitly, so the default cap is lowered silently.
    if (service.maxAnswerBytes() < limits.maxAnswerBytes && o.count("--max-answer-mb"))
        std::cerr << "vanta-gateway: answers are capped at " << service.maxAnswerBytes() / (1024 * 1024)
                  << " MB: an answer and its GBK copy must fit 3/8 of --memory-mb together" << std::endl;
    std::string accountSet = storage->accountSet();
    service.setRequestLog(!o.count("--quiet"));
    vanta::gateway::ConnectionLimits connections;
    if (o.count("--head-seconds"))
        connections.headDeadline = millis(o.at("--head-seconds"));
    if (o.count("--connections-per-address"))
        connections.perAddress = std::max(1, std::stoi(o.at("--connections-per-address")));
    if (o.count("--workers"))
        connections.workers = std::max(1, std::stoi(o.at("--workers")));
    if (o.count("--trusted-proxy")) {
        std::string list = o.at("--trusted-proxy");
        // Splits at commas and skips empty pieces. For "a,b": start 0 gives end 1 and "a", then
        // start 2 gives end 3 and "b", then start 4 ends the loop. Using <= lets the last piece
        // after a comma be read. For "a," the final piece is empty and is skipped.
        for (std::size_t start = 0; start <= list.size();) {
            std::size_t end = std::min(list.find(',', start), list.size());
            if (end > start)
                connections.trustedProxies.insert(list.substr(start, end - start));
            start = end + 1;
        }
    }
    vanta::gateway::HttpFrontend server(service, accountSet, files, connections);
    // The certificate and key must be given together. A mismatch exits with status 2, as an
    // argument error does.
    if (o.count("--tls-cert") != o.count("--tls-key")) {
        std::cerr << "vanta-gateway: --tls-cert and --tls-key go together\n";
        return 2;
    }
    if (o.count("--tls-cert"))
        server.useTls(o.at("--tls-cert"), o.at("--tls-key"));
    const std::string scheme = server.tls() ? "https" : "http";
    // Port 0 asks for any free port, and bound becomes whatever port bind_to_any_port reports.
    // Otherwise bound is the requested port, or -1 on failure. Any value of zero or less means
    // nothing is listening.
    int bound = port == 0 ? server.bind_to_any_port(bind) : (server.bind_to_port(bind, port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "vanta-gateway: cannot listen on " << bind << ":" << port << "\n";
        return 1;
    }
    server.widenBacklog();
    std::cerr << "vanta-gateway " << vanta::version() << " serving account set " << accountSet << std::endl;
    std::cout << "vanta-gateway listening on " << scheme << "://" << bind << ":" << bound << "/ (account set " << accountSet
              << "; login page " << scheme << "://" << bind << ":" << bound << "/Login.aspx?db=" << accountSet
              << "&lang=cn, gateway " << scheme << "://" << bind << ":" << bound << "/webservice/api.aspx?)" << std::endl;

    // Waits for SIGINT or SIGTERM. Running statements are stopped before the server so that
    // workers blocked on the database return and listen_after_bind can end.
    std::thread signals([&] {
        int sig = 0;
        sigwait(&set, &sig);
        // Interrupt running statements first, so every worker is free again at once.
        vanta::gateway::Storage::stopAll();
        server.stop();
    });
    // Blocks until server.stop() is called.
    server.listen_after_bind();
    server.shutdownConnections();
    // The server may also stop for another reason: release the signal thread then.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    // Storage statistics are printed only when the storage reports some.
    if (std::string stats = storage->statistics(); !stats.empty())
        std::cout << "vanta-gateway: " << stats << std::endl;
    std::cout << "vanta-gateway stopped" << std::endl;
    return 0;
}

} // namespace

// Runs init, serve or user from the first argument. Exceptions from any of them become one error
// line and exit status 1.
int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string command = argv[1];
    // --version and --help are handled before option parsing, so they need no --db.
    if (command == "--version") {
        std::cout << "vanta-gateway " << vanta::version() << "\n";
        return 0;
    }
    if (command == "--help" || command == "-h") {
        std::cout << kUsage << kHelp;
        return 0;
    }
    Options o;
    // Every command needs --db, so a missing --db fails here for all three.
    if (!parseOptions(argc, argv, o) || !o.count("--db"))
        return usage();
    try {
        if (command == "init")
            return init(o);
        if (command == "serve")
            return serve(o);
        if (command == "user")
            return user(o);
    } catch (const std::exception& e) {
        std::cerr << "vanta-gateway: " << e.what() << "\n";
        return 1;
    }
    // Reached for an unknown command, even when its options were valid.
    return usage();
}
