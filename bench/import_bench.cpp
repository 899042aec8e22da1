// Import throughput of downloaded table text: one 1000-row pass and 100 000 rows of 商品信息
// (19 columns), next to the sqlcipher shell's .import of the same rows into an equivalent keyed
// table with the same indexes.
#include "base/gbk.h"
#include "localdb/connection.h"
#include "sync/tableimport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vanta;

namespace {

// Both the import's column argument and the header line of the text it parses.
const char* const kGoodsColumns = "ID,商品分类ID,拼音首码,名称,单位,助记码,条形码,品牌,配置,零售价,包换期,保修期,分店ID,系列,型号,"
                                  "产地,序列号管理,系统编号,价格方案ID";
// The table has three columns beyond the 19 imported (生产日期, 保质期, 成本价), which is why shell rows end
// in three empty fields.
const char* const kGoodsTable =
    "CREATE TABLE 商品信息 (ID INTEGER, 商品分类ID INTEGER, 拼音首码 TEXT, 名称 TEXT, 单位 TEXT, 助记码 TEXT, "
    "条形码 TEXT, 品牌 TEXT, 配置 TEXT, 零售价 REAL, 包换期 TEXT, 保修期 TEXT, 分店ID INTEGER, 系列 TEXT, 型号 TEXT, "
    "产地 TEXT, 序列号管理 BOOLEAN, 系统编号 TEXT, 价格方案ID INTEGER, 生产日期 DATETIME, 保质期 TEXT, 成本价 REAL);"
    "CREATE INDEX 商品信息_ID ON 商品信息 (ID); CREATE INDEX 商品信息_条形码 ON 商品信息 (条形码);";
const char* const kKey = "qelmbod";

// One goods row as the gateway writes it (UTF-8 here); shell rows add the three local columns empty.
std::string goodsRow(int id, bool forShell)
{
    char buf[512];
    // For id 7: price 1999+7 gives "2006.50", 分店ID 7%5+1 = 3, the flag is True because 7%7 is 0,
    // "SP00000007", and the last field is 7%3 = 1.
    std::snprintf(buf, sizeof buf,
                  "%d,%d,\"SJ%d\",\"华为手机 Mate %d 全网通\",\"台\",\"M%d\",\"69%011d\",\"华为\",\"8G+256G\",%d.50,"
                  "\"7天\",\"一年\",%d,\"Mate\",\"M-%d\",\"中国深圳\",%s,\"SP%08d\",%d%s\r\n",
                  id, id % 50, id, id, id, id, 1999 + id % 3000, id % 5 + 1, id, id % 7 ? "False" : "True", id, id % 3,
                  forShell ? ",,," : "");
    return buf;
}

std::string goodsText(int rows, bool forShell)
{
    // Only our import gets a header line; the shell file has none, since .import into an existing
    // table reads every line as data.
    std::string s = forShell ? "" : std::string(kGoodsColumns) + "\r\n";
    // Reserves about 160 bytes per row, so appending 100 000 rows does not keep reallocating.
    s.reserve(static_cast<std::size_t>(rows) * 160);
    for (int i = 1; i <= rows; ++i)
        s += goodsRow(i, forShell);
    return s;
}

// A per-pid scratch folder, emptied on construction; as a function-local static it is removed at
// process exit.
struct Scratch {
    fs::path dir;
    Scratch()
    {
        dir = fs::temp_directory_path() / ("vanta_import_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

// Each call starts from a new keyed file holding the empty goods table and both indexes.
db::Connection freshDatabase(const std::string& name)
{
    std::string path = (scratch().dir / name).string();
    fs::remove(path);
    db::Connection c = db::Connection::create(path, kKey);
    c.exec(kGoodsTable);
    return c;
}

// Filled by each bench's last iteration and compared in main once all benches have run.
double g_ourRowsPerSecond = 0;
double g_shellRowsPerSecond = 0;

void BM_ImportPass1000(benchmark::State& state)
{
    // The text is converted to GBK once, outside the timed loop.
    std::string body = gbk::fromUtf8(goodsText(1000, false));
    db::Connection c = freshDatabase("pass.db");
    for (auto _ : state) {
        state.PauseTiming();
        // Emptying the table is paused, so only the import is timed; the rate counter is 1000 ×
        // iterations over that time.
        c.exec("DELETE FROM 商品信息");
        state.ResumeTiming();
        benchmark::DoNotOptimize(server::importTableText(c, "商品信息", kGoodsColumns, body));
    }
    state.counters["rows/s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Import100k(benchmark::State& state)
{
    std::string body = gbk::fromUtf8(goodsText(100000, false));
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh database per iteration, created while timing is paused, so every pass imports
        // into empty indexes.
        db::Connection c = freshDatabase("big.db");
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(server::importTableText(c, "商品信息", kGoodsColumns, body));
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Measured separately for main's summary: 0.5 s gives 200 000 rows/s.
        g_ourRowsPerSecond = 100000 / s;
    }
    state.counters["rows/s"] = benchmark::Counter(100000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs the shell on a script; returns the seconds it took.
double runShell(const std::string& db, const std::string& script)
{
    std::string scriptPath = (scratch().dir / "script.sql").string();
    std::ofstream(scriptPath) << script;
    fs::remove(db);
    // Runs through std::system so the shell can redirect the script in and the output away; the
    // paths are single-quoted.
    std::string cmd = "/usr/bin/sqlcipher '" + db + "' < '" + scriptPath + "' > /dev/null";
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A failing run is reported, but its time is still returned.
    if (rc != 0)
        std::cerr << "sqlcipher shell failed: " << rc << "\n";
    return s;
}

void BM_ShellImport100k(benchmark::State& state)
{
    std::string csv = (scratch().dir / "goods.csv").string();
    std::ofstream(csv, std::ios::binary) << goodsText(100000, true);
    std::string db = (scratch().dir / "shell.db").string();
    std::string setup = "PRAGMA key='" + std::string(kKey) + "';\n" + kGoodsTable + "\n";
    for (auto _ : state) {
        // The shell's start, key and table creation are timed alone and taken off.
        double base = runShell(db, setup);
        double full = runShell(db, setup + ".mode csv\n.import '" + csv + "' 商品信息\n");
        // Clamped above zero, so a full run no slower than setup cannot give a zero or negative
        // time; base 0.05 s and full 0.45 s give 0.40 s, 250 000 rows/s.
        double s = std::max(full - base, 1e-6);
        // UseManualTime makes the framework report this time instead of the loop's wall time.
        state.SetIterationTime(s);
        g_shellRowsPerSecond = 100000 / s;
    }
    state.counters["rows/s"] = benchmark::Counter(100000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ImportPass1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ShellImport100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed only when both 100 000-row benches ran; shell rate over our rate is our time over
    // the shell's, so 200 000 against 400 000 rows/s prints 2.00.
    if (g_ourRowsPerSecond > 0 && g_shellRowsPerSecond > 0) {
        std::printf("100 000 goods rows: our import %.0f rows/s, sqlcipher shell .import %.0f rows/s, "
                    "cost ratio (ours/shell) %.2f\n",
                    g_ourRowsPerSecond, g_shellRowsPerSecond, g_shellRowsPerSecond / g_ourRowsPerSecond);
    }
    return 0;
}
