// The lists on large data. The stock query over the demo shop at scale 100 (100 000 goods,
// 300 000 stock rows, copied from a vanta-gateway server database into a Ledo.db): opening,
// and one filter pass per keystroke of a goods name. The local documents list over 20 000 drafts
// with 100 000 draft lines: the query with the month's dates, and with a goods condition.
#include "lists/documentlist.h"
#include "grid/gridops.h"
#include "lists/stockquery.h"
#include "localdb/connection.h"
#include "localdb/dataset.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vanta;

namespace {

// Puts the file in the system temp folder with this process's id in its name, so two bench
// processes running at once get separate files: the name lists_bench_stock with pid 4242 gives
// lists_bench_stock_4242.db.
std::filesystem::path tempFile(const std::string& name)
{
    return std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".db");
}

std::filesystem::path blankLedo(const std::string& name)
{
    // Any file already there under that name is overwritten by the copy below.
    const auto file = tempFile(name);
    // The copies go when the program ends.
    static std::vector<std::filesystem::path> made;
    // The exit handler is registered only with the first copy; later copies just join the list.
    // The list is a function-local static built before the handler is registered, so it still
    // exists when the handler runs.
    if (made.empty())
        std::atexit([] {
            for (const auto& f : made)
                std::filesystem::remove(f);
        });
    made.push_back(file);
    std::filesystem::copy_file(std::filesystem::path(VANTA_BINARY_DIR) / "Ledo.db", file,
                               std::filesystem::copy_options::overwrite_existing);
    return file;
}

// The demo shop at scale 100 in a Ledo.db: goods, stock, locks, categories, warehouses, stores.
const std::string& stockDb()
{
    // The lambda runs once per process: every later call returns the same seeded file without
    // building it again.
    static const std::string path = [] {
        const auto server = tempFile("lists_bench_server");
        // A leftover server file from an earlier run is removed, so init starts with no database.
        std::filesystem::remove(server);
        const std::string init = std::string(VANTA_GATEWAY_EXE) + " init --db " + server.string() +
                                 " --demo --scale 100 >/dev/null";
        // Without the demo data there is nothing to measure, so the run stops here.
        if (std::system(init.c_str()) != 0)
            std::abort();
        const auto file = blankLedo("lists_bench_stock");
        db::Connection conn(file.string(), VANTA_LOCAL_DB_PASSWORD);
        conn.exec("ATTACH DATABASE '" + server.string() + "' AS s KEY ''");
        db::Transaction tx(conn);
        // Each table is filled through the local table's column names, so server-only columns are
        // dropped, and the server table must have every local column or the Insert fails. The
        // Delete first clears whatever rows the blank Ledo.db already holds in that table.
        for (const char* table : {"商品信息", "商品库存", "库存锁定", "商品分类", "仓库", "门店信息"}) {
            const auto local = conn.columnNames(table);
            std::string columns;
            for (const auto& c : local)
                columns += (columns.empty() ? "" : ",") + c;
            conn.exec(std::string("Delete From main.") + table + "; Insert Into main." + table + " (" + columns +
                      ") Select " + columns + " From s." + table);
        }
        tx.commit();
        // The attachment is dropped after the commit, so the copied rows are in the local file
        // before the server file is deleted.
        conn.exec("DETACH DATABASE s");
        std::filesystem::remove(server);
        return file.string();
    }();
    return path;
}

void BM_OpenStockQuery(benchmark::State& state)
{
    // Seeds the data before the loop, so its cost falls outside every timed iteration.
    stockDb();
    for (auto _ : state) {
        db::Connection conn(stockDb(), VANTA_LOCAL_DB_PASSWORD);
        auto ds = std::make_unique<db::Dataset>();
        // Timed as the picker's opening: the query, an empty filter, then the totals line over
        // every row.
        lists::openStockQuery(*ds, conn);
        lists::applyStockFilter(*ds, {});
        benchmark::DoNotOptimize(lists::SumText(*ds, "库存数量", "库存金额"));
        state.counters["rows"] = ds->recordCount();
        // Freeing the dataset is not part of opening it.
        state.PauseTiming();
        ds.reset();
        state.ResumeTiming();
    }
}
// Process CPU time counts every thread, while real time is the wall clock the user waits.
BENCHMARK(BM_OpenStockQuery)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// The same on one connection and thread: what the parallel parts save.
void BM_OpenStockQuerySerial(benchmark::State& state)
{
    stockDb();
    for (auto _ : state) {
        db::Connection conn(stockDb(), VANTA_LOCAL_DB_PASSWORD);
        auto ds = std::make_unique<db::Dataset>();
        // The two bounds span the whole 64-bit range, so one statement on this thread reads every
        // row.
        ds->open(conn, lists::stockQueryStatement(),
                 {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()});
        state.counters["rows"] = ds->recordCount();
        state.PauseTiming();
        ds.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenStockQuerySerial)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// One keystroke: the filter with the text typed so far, then the totals line over what it lets through.
void BM_StockKeystroke(benchmark::State& state)
{
    db::Connection conn(stockDb(), VANTA_LOCAL_DB_PASSWORD);
    db::Dataset ds;
    lists::openStockQuery(ds, conn);
    // The keystrokes repeat in a cycle of six, including the state right after a space.
    const std::string keys[] = {"手", "手机", "手机 ", "手机 款", "手机 款2", "手机 款25"};
    lists::StockFilter f;
    std::size_t k = 0;
    for (auto _ : state) {
        f.goods = keys[k++ % 6];
        lists::applyStockFilter(ds, f);
        benchmark::DoNotOptimize(lists::SumText(ds, "库存数量", "库存金额"));
    }
    // The count is that of the last keystroke's filter only.
    state.counters["rows"] = ds.recordCount();
}
BENCHMARK(BM_StockKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

constexpr int kDrafts = 20000;

// 20 000 drafts of this month with 5 lines each (and 2 000 money drafts), plus serial rows.
const std::string& draftsDb()
{
    static const std::string path = [] {
        const auto file = blankLedo("lists_bench_drafts");
        db::Connection conn(file.string(), VANTA_LOCAL_DB_PASSWORD);
        db::Transaction tx(conn);
        db::Statement head(conn, "Insert Into 进销草稿 (单据编号,单据日期,单据类型,摘要,业务员姓名,客户名称,合计数量,合计金额,"
                                 "制单人姓名,现金银行名称,服务器) Values (?,?,?,?,'王经理',?,5,?,'王经理','现金',?)");
        db::Statement line(conn, "Insert Into 进销草稿明细 (单据编号,仓库名称,商品名称,数量,单价,应收金额) Values (?,?,?,1,?,?)");
        db::Statement money(conn, "Insert Into 收付草稿 (单据编号,单据日期,单据类型,摘要,收款人姓名,客户名称,收款金额) "
                                  "Values (?,?,'收款单','收款','李库管',?,?)");
        db::Statement moneyLine(conn, "Insert Into 收付草稿明细 (单据编号,现金银行名称,金额) Values (?,'现金',?)");
        // For i = 7: number SO-20261201-本地-7 (odd i is a sale), date 2026-12-08 10:17:00. A zero
        // is prefixed only for days 1 to 9. Minutes run from 10 to 59, so they always have two
        // digits.
        for (int i = 0; i < kDrafts; ++i) {
            const std::string n = std::to_string(i);
            const std::string number = (i % 2 ? "SO-20261201-本地-" : "IO-20261201-本地-") + n;
            const std::string date = "2026-12-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28) +
                                     " 10:" + std::to_string(10 + i % 50) + ":00";
            // The header's quantity of 5 matches its five lines. 服务器 is 0 when i is divisible by 3
            // and NULL otherwise.
            head.bindAll({number, date, std::string(i % 2 ? "销售单" : "进货单"), "摘要" + n, "客户" + std::to_string(i % 500),
                          double(100 + i % 900), i % 3 ? db::Value() : db::Value(std::int64_t(0))});
            head.exec();
            head.reset();
            for (int l = 0; l < 5; ++l) {
                // Lines alternate between 二仓 and 主仓 and cycle through 商品0 to 商品2999; the price and
                // the amount are both 20 + l for a quantity of 1.
                line.bindAll({number, std::string(l % 2 ? "主仓" : "二仓"), "商品" + std::to_string((i * 5 + l) % 3000),
                              double(20 + l), double(20 + l)});
                line.exec();
                line.reset();
            }
            // Every tenth draft also gets a receipt draft with one line, which makes 2 000 of
            // them.
            if (i % 10 == 0) {
                money.bindAll({"SK-20261201-本地-" + n, date, "客户" + std::to_string(i % 500), 50.0});
                money.exec();
                money.reset();
                moneyLine.bindAll({"SK-20261201-本地-" + n, 50.0});
                moneyLine.exec();
                moneyLine.reset();
            }
        }
        tx.commit();
        return file.string();
    }();
    return path;
}

void BM_LocalDocuments(benchmark::State& state)
{
    lists::DocumentFilter f;
    f.dateFrom = "2026-12-01";
    f.dateTo = "2026-12-31";
    // Arg 0 is the dates alone, 1 adds a goods condition and 2 a customer condition.
    if (state.range(0) == 1)
        f.goods = "商品12";
    if (state.range(0) == 2)
        f.customer = "客户1";
    // The query is built once, outside the timed loop.
    const lists::BoundQuery q = lists::localDocumentsQuery(f);
    draftsDb();
    for (auto _ : state) {
        // A fresh connection in each iteration, so opening the file is part of what is timed.
        db::Connection conn(draftsDb(), VANTA_LOCAL_DB_PASSWORD);
        db::Dataset ds;
        lists::OpenDetached(ds, conn, q.sql, q.params);
        benchmark::DoNotOptimize(lists::SumText(ds, "合计数量", "合计金额"));
        state.counters["rows"] = ds.recordCount();
    }
}
BENCHMARK(BM_LocalDocuments)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
