#pragma once
// The demo shop the whole-program benches run against: a vanta-gateway demo shop at scale 100
// (100 000 goods, 300 000 stock rows) and a program folder after `ledo init` (the first download),
// both kept in BUILD/bench-data/startup-<scale>/ between runs (VANTA_BENCH_SCALE picks another
// scale, VANTA_BENCH_DATA another folder). The gateway is started for the run on a loopback port.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vanta::bench {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t);
std::string readFile(const std::filesystem::path& path);
// A memory figure of this process from /proc/self/status, in MB: VmHWM (peak resident) or VmRSS.
double statusMb(const char* key = "VmHWM:");
inline double peakRssMb() { return statusMb("VmHWM:"); }
// Runs a program to its end with stdout and stderr into log; its exit status.
int run(const std::vector<std::string>& args, const std::filesystem::path& log);
// Ends the run with a message (a start's child ends alone: the bench's gateway is not its to stop).
[[noreturn]] void fail(const std::string& what);
// Sets one key of a program folder's Set.ini.
void setIni(const std::string& folder, const std::string& key, const std::string& value);
// Runs SQL with the sqlcipher shell on a Ledo.db (this process opens none itself, so the starts it
// forks begin as cold as the program does); its output.
std::string shellQuery(const std::filesystem::path& ledoDb, const std::string& sql, const std::filesystem::path& out);

// The demo shop's gateway, serving for the whole run; stopped at exit.
struct Gateway {
    pid_t pid = -1;
    std::string loginPage;
    ~Gateway();
    void start(const std::filesystem::path& serverDb, const std::filesystem::path& log);
};

struct Shop {
    std::filesystem::path dir;
    std::filesystem::path program;
    std::string barcodes[2];  // goods with stock in the demo user's store
    std::int64_t storeId = 0; // the demo user's branch store
    std::string staffId;      // the demo user's staff id
    std::string customerId;   // a customer of the shop
    double seedServerS = 0;   // vanta-gateway init --demo, when this run made it
    double ledoInitS = 0;     // ledo init (the first download), when this run made it
    Gateway gateway;
};

// The shop, made on the first call of a run when it is not there yet.
Shop& shop();

} // namespace vanta::bench
