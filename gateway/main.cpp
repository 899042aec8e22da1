// vanta-gateway: the reference gateway server.
//   vanta-gateway init --db FILE [--account-set A01] [--demo] [--scale N] [--force]
//   vanta-gateway serve --db FILE [--bind 127.0.0.1] [--port 8080] [--files DIR]
//                       [--query-seconds 5] [--batch-seconds 5] [--max-rows 1000000] [--max-answer-mb 128]
//                       [--head-seconds 5] [--connections-per-address 32] [--workers 8] [--quiet]
//   vanta-gateway user  --db FILE --login NAME [--disable | --enable] [--password NEW]
#include "base/error.h"
#include "base/version.h"
#include "demoshop.h"
#include "gatewayservice.h"
#include "httpfrontend.h"
#include "schema.h"
#include "serverdb.h"

#include <algorithm>
#include <csignal>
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

constexpr const char* kUsage =
    "usage:\n"
    "  vanta-gateway init --db FILE [--account-set A01] [--demo] [--scale N] [--force]\n"
    "  vanta-gateway serve --db FILE [--bind 127.0.0.1] [--port 8080] [--files DIR]\n"
    "                      [--query-seconds 5] [--batch-seconds 5] [--max-rows 1000000] [--max-answer-mb 128]\n"
    "                      [--head-seconds 5] [--connections-per-address 32] [--workers 8] [--quiet]\n"
    "  vanta-gateway user  --db FILE --login NAME [--disable | --enable] [--password NEW | -]\n"
    "  vanta-gateway --version | --help\n";

constexpr const char* kHelp =
    "\n"
    "The reference gateway server of the VantaLedo desktop client: answers the client's request forms\n"
    "from a server database (one SQLite file).\n"
    "  init   creates the server database (--demo seeds a demo shop with demo accounts)\n"
    "  serve  answers requests on --bind:--port (default 127.0.0.1:8080); --files DIR serves the files\n"
    "         of DIR (the upgrade archive). Each request is logged on standard error with its form,\n"
    "         user, time and outcome; --quiet turns that off. SIGTERM or SIGINT stops it cleanly.\n"
    "  user   disables or enables a staff member or sets a password (\"-\": read from standard input)\n";

int usage()
{
    std::cerr << kUsage;
    return 2;
}

bool parseOptions(int argc, char** argv, Options& out)
{
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--demo" || a == "--force" || a == "--disable" || a == "--enable" || a == "--quiet") {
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
    namespace fs = std::filesystem;
    const std::string path = o.at("--db");
    const std::string accountSet = o.count("--account-set") ? o.at("--account-set") : "A01";
    int scale = o.count("--scale") ? std::stoi(o.at("--scale")) : 1;
    if (fs::exists(path)) {
        if (!o.count("--force")) {
            std::cerr << "vanta-gateway: " << path << " already exists (use --force to replace it)\n";
            return 1;
        }
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(path + suffix);
    }
    auto start = std::chrono::steady_clock::now();
    vanta::gateway::ServerDb db(path, vanta::gateway::Access::Admin, true);
    // A fresh file: seed without a journal or syncs, then switch to WAL for serving.
    db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;");
    vanta::gateway::createSchema(db, accountSet);
    if (o.count("--demo")) {
        auto c = vanta::gateway::seedDemoShop(db, scale);
        std::cout << "Demo shop seeded: " << c.goods << " goods, " << c.customers << " customers, " << c.stockRows
                  << " stock rows, " << c.documents << " documents\n";
    }
    vanta::gateway::createTriggers(db);
    db.exec("PRAGMA optimize; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "Server database " << path << " created for account set " << accountSet << " in " << secs << " s\n";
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
    vanta::gateway::ServerDb db(o.at("--db"), vanta::gateway::Access::Admin);
    vanta::gateway::Stmt find(db.handle(), "SELECT ID FROM 职员信息 WHERE 登陆名=?1");
    find.bind(1, o.at("--login"));
    if (!find.step()) {
        std::cerr << "vanta-gateway: no staff member with login " << o.at("--login") << "\n";
        return 1;
    }
    const long long id = sqlite3_column_int64(find.get(), 0);
    if (o.count("--disable") || o.count("--enable"))
        vanta::gateway::Stmt(db.handle(), "UPDATE 职员信息 SET 停用=?1 WHERE ID=?2")
            .bind(1, o.count("--disable") ? 1LL : 0LL)
            .bind(2, id)
            .run();
    if (o.count("--password")) {
        // "-" reads the password from standard input, out of sight of the process list.
        std::string password = o.at("--password");
        if (password == "-" && !std::getline(std::cin, password))
            return usage();
        vanta::gateway::Stmt(db.handle(), "UPDATE 职员信息 SET 密码=?1 WHERE ID=?2")
            .bind(1, vanta::gateway::hashPassword(password))
            .bind(2, id)
            .run();
    }
    std::cout << "Staff member " << o.at("--login") << " updated\n";
    return 0;
}

int serve(const Options& o)
{
    const std::string path = o.at("--db");
    const std::string bind = o.count("--bind") ? o.at("--bind") : "127.0.0.1";
    const int port = o.count("--port") ? std::stoi(o.at("--port")) : 8080;
    std::optional<std::filesystem::path> files;
    if (o.count("--files"))
        files = o.at("--files");
    if (!std::filesystem::exists(path)) {
        std::cerr << "vanta-gateway: " << path << " does not exist (run init first)\n";
        return 1;
    }

    // SIGINT and SIGTERM are taken by one waiting thread that stops the server cleanly.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    vanta::gateway::StatementLimits limits;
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
    vanta::gateway::GatewayService service(path, limits);
    service.setRequestLog(!o.count("--quiet"));
    vanta::gateway::ServerDb meta(path, vanta::gateway::Access::Admin);
    std::string accountSet = meta.scalar(std::string("SELECT 值 FROM ") + vanta::gateway::kMetaTable + " WHERE 名称='帐套'");
    vanta::gateway::ConnectionLimits connections;
    if (o.count("--head-seconds"))
        connections.headDeadline = millis(o.at("--head-seconds"));
    if (o.count("--connections-per-address"))
        connections.perAddress = std::max(1, std::stoi(o.at("--connections-per-address")));
    if (o.count("--workers"))
        connections.workers = std::max(1, std::stoi(o.at("--workers")));
    vanta::gateway::HttpFrontend server(service, accountSet, files, connections);
    int bound = port == 0 ? server.bind_to_any_port(bind) : (server.bind_to_port(bind, port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "vanta-gateway: cannot listen on " << bind << ":" << port << "\n";
        return 1;
    }
    std::cerr << "vanta-gateway " << vanta::version() << " serving " << path << std::endl;
    std::cout << "vanta-gateway listening on http://" << bind << ":" << bound << "/ (account set " << accountSet
              << "; login page http://" << bind << ":" << bound << "/Login.aspx?db=" << accountSet
              << "&lang=cn, gateway http://" << bind << ":" << bound << "/webservice/api.aspx?)" << std::endl;

    std::thread signals([&] {
        int sig = 0;
        sigwait(&set, &sig);
        // Interrupt running statements first, so every worker is free again at once.
        vanta::gateway::ServerDb::stopAll();
        server.stop();
    });
    server.listen_after_bind();
    server.shutdownConnections();
    // The server may also stop for another reason: release the signal thread then.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    std::cout << "vanta-gateway stopped" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string command = argv[1];
    if (command == "--version") {
        std::cout << "vanta-gateway " << vanta::version() << "\n";
        return 0;
    }
    if (command == "--help" || command == "-h") {
        std::cout << kUsage << kHelp;
        return 0;
    }
    Options o;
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
    return usage();
}
