// Q_KCSP on a large catalogue: 100 000 goods, 3 warehouses in the store, stock rows. Times the
// opening of the picker's list and one filter pass per keystroke of a search text.
#include "documents/goodsstock.h"
#include "localdb/connection.h"
#include "localdb/dataset.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>

using namespace vanta;

namespace {

constexpr int kGoods = 100000;
// KCSP_BENCH_COPY=<file> keeps a copy of the catalogue for looking at query plans.
std::string atexit_copy;

const std::string& benchDb()
{
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("kcsp_bench_" + std::to_string(::getpid()) + ".db");
        if (const char* keep = std::getenv("KCSP_BENCH_COPY"))
            atexit_copy = keep;
        std::filesystem::copy_file(std::filesystem::path(VANTA_BINARY_DIR) / "Ledo.db", file,
                                   std::filesystem::copy_options::overwrite_existing);
        db::Connection conn(file.string(), VANTA_LOCAL_DB_PASSWORD);
        db::Transaction tx(conn);
        conn.exec("Insert Into 仓库 (ID,编号,名称,分店ID) Values (1,'01','主仓',1),(2,'02','二仓',1),"
                  "(3,'03','三仓',1),(4,'04','他店仓',2)");
        db::Statement goods(conn, "Insert Into 商品信息 (ID,商品分类ID,拼音首码,名称,单位,助记码,条形码,零售价,"
                                  "系列,型号,产地,序列号管理,分店ID) Values (?,1,?,?,'个',?,?,?,?,?,?,?,1)");
        db::Statement stock(conn, "Insert Into 商品库存 (ID,商品ID,仓库ID,库存数量,分店ID) Values (?,?,?,?,?)");
        db::Statement store(conn, "Insert Into 综合库存 (ID,分店ID,商品ID,库存数量,最后进价,最后售价) "
                                  "Values (?,1,?,?,?,?)");
        std::int64_t stockId = 0;
        for (int i = 1; i <= kGoods; ++i) {
            const std::string n = std::to_string(i);
            goods.bind(1, std::int64_t(i)).bind(2, "SP" + n).bind(3, "商品" + n + "号").bind(4, "ZJ" + n);
            goods.bind(5, std::string("690") + std::string(10 - n.size(), '0') + n).bind(6, 1.5 + i % 100);
            goods.bind(7, "S" + std::to_string(i % 50)).bind(8, "X" + n).bind(9, i % 2 ? "广东" : "浙江");
            goods.bind(10, std::int64_t(i % 10 == 0));
            goods.exec();
            goods.reset();
            double total = 0;
            for (int w = 1; w <= 4; ++w) {
                if ((i + w) % 3 == 0)
                    continue; // about a third of the pairs have no stock row
                const double qty = (i * w) % 40;
                total += w == 4 ? 0 : qty;
                stock.bind(1, ++stockId).bind(2, std::int64_t(i)).bind(3, std::int64_t(w)).bind(4, qty)
                    .bind(5, std::int64_t(w == 4 ? 2 : 1));
                stock.exec();
                stock.reset();
            }
            store.bind(1, std::int64_t(i)).bind(2, std::int64_t(i)).bind(3, total).bind(4, 1.0 + i % 70)
                .bind(5, 2.0 + i % 90);
            store.exec();
            store.reset();
        }
        tx.commit();
        return file.string();
    }();
    return path;
}

// Arg: 1 = compact storage (as the editors keep Q_KCSP), 0 = a Value per cell.
void BM_OpenKcsp(benchmark::State& state)
{
    const auto& path = benchDb();
    for (auto _ : state) {
        // a fresh connection each time: nothing of the file is decrypted in its page cache yet
        db::Connection conn(path, VANTA_LOCAL_DB_PASSWORD);
        auto ds = std::make_unique<db::Dataset>();
        ds->setCompactStorage(state.range(0) != 0);
        // with the exact-lookup indexes the editors keep (barcode scans, goods ids)
        ds->addIndex("条形码");
        ds->addIndex("ID");
        lists::openGoodsStock(*ds, conn, 1);
        benchmark::DoNotOptimize(ds->recordCount());
        state.counters["rows"] = ds->recordCount();
        state.counters["cells_MB"] = double(ds->cellBytes()) / (1 << 20);
        state.PauseTiming(); // freeing the list is not part of opening it
        ds.reset();
        state.ResumeTiming();
    }
}
// CPU time is that of every thread: the list is read in parts at once.
BENCHMARK(BM_OpenKcsp)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// The statement alone, every value read, no dataset: what the database part of the opening costs.
void BM_KcspStatementOnly(benchmark::State& state)
{
    db::Connection conn(benchDb(), VANTA_LOCAL_DB_PASSWORD);
    for (auto _ : state) {
        db::Statement st(conn, lists::goodsStockStatement());
        // one part: every goods row, on this thread
        st.bindAll({std::int64_t(1), std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()});
        std::int64_t rows = 0;
        while (st.step()) {
            for (int c = 0; c < st.columnCount(); ++c)
                benchmark::DoNotOptimize(st.value(c));
            ++rows;
        }
        state.counters["rows"] = double(rows);
    }
}
BENCHMARK(BM_KcspStatementOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Args: search field (1 名称, 2 条形码), compact storage (1) or not (0).
void BM_FilterKeystroke(benchmark::State& state)
{
    const auto& path = benchDb();
    db::Connection conn(path, VANTA_LOCAL_DB_PASSWORD);
    db::Dataset ds;
    ds.setCompactStorage(state.range(1) != 0);
    lists::openGoodsStock(ds, conn, 1);
    // Typing "商品123" into the name search, stock condition on, every warehouse.
    const std::string keys[] = {"商", "商品", "商品1", "商品12", "商品123", "商品12", "商品1"};
    lists::GoodsFilter filter;
    filter.searchField = static_cast<int>(state.range(0));
    std::size_t k = 0;
    for (auto _ : state) {
        filter.searchText = filter.searchField == 1 ? keys[k % 7] : std::string("69000001").substr(0, 3 + k % 6);
        lists::applyGoodsFilter(ds, filter);
        benchmark::DoNotOptimize(ds.recordCount());
        ++k;
    }
    state.counters["rows"] = ds.recordCount();
}
BENCHMARK(BM_FilterKeystroke)
    ->Args({1, 1})->Args({2, 1})->Args({1, 0})->Args({2, 0})
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A scan's lookup: the first row of a barcode through the index (Arg: compact storage or not).
void BM_BarcodeLookup(benchmark::State& state)
{
    db::Connection conn(benchDb(), VANTA_LOCAL_DB_PASSWORD);
    db::Dataset ds;
    ds.setCompactStorage(state.range(0) != 0);
    ds.addIndex("条形码");
    lists::openGoodsStock(ds, conn, 1);
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::string n = std::to_string(1 + (i++ * 7919) % kGoods);
        const std::string code = std::string("690") + std::string(10 - n.size(), '0') + n;
        benchmark::DoNotOptimize(ds.findRow({{"条形码", db::Value(code)}}));
    }
}
BENCHMARK(BM_BarcodeLookup)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_WarehouseAndStockFilter(benchmark::State& state)
{
    const auto& path = benchDb();
    db::Connection conn(path, VANTA_LOCAL_DB_PASSWORD);
    db::Dataset ds;
    ds.setCompactStorage(true);
    lists::openGoodsStock(ds, conn, 1);
    lists::GoodsFilter filter;
    std::int64_t w = 0;
    for (auto _ : state) {
        filter.warehouseId = w++ % 4;
        lists::applyGoodsFilter(ds, filter);
        benchmark::DoNotOptimize(ds.recordCount());
    }
}
BENCHMARK(BM_WarehouseAndStockFilter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!atexit_copy.empty())
        std::filesystem::copy_file(benchDb(), atexit_copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(benchDb());
    return 0;
}
