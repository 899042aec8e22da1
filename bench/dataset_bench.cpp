// Dataset at list scale: open 300 000 goods rows from a SQLCipher file, filter by a substring of the
// name, sort, and exact lookups by an indexed barcode.
#include "localdb/connection.h"
#include "localdb/dataset.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace vanta::db;

namespace {

// Sets both the number of rows written and the range of the barcodes looked up.
constexpr int kRows = 300000;

const std::string& goodsFile()
{
    // Built once per process; the pid in the name keeps concurrent runs apart, and main removes
    // the file.
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / ("vanta_dataset_bench_" + std::to_string(::getpid()) + ".db")).string();
        std::filesystem::remove(p);
        Connection c = Connection::create(p, "bench-key");
        c.exec("CREATE TABLE 商品信息 (ID INTEGER, 商品分类ID INTEGER, 拼音首码 TEXT, 名称 TEXT, 单位 TEXT, 助记码 TEXT,"
               " 条形码 TEXT, 品牌 TEXT, 型号 TEXT, 产地 TEXT, 零售价 REAL, 序列号管理 BOOLEAN, 分店ID INTEGER);"
               "CREATE INDEX 商品信息_条形码 ON 商品信息 (条形码);");
        const char* words[] = {"苹果", "香蕉", "手机", "耳机", "充电器", "数据线", "保护壳", "键盘", "鼠标", "显示器"};
        // All 300 000 inserts share one transaction, committed at the end.
        Transaction t(c);
        Statement ins(c, "INSERT INTO 商品信息 VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 1; i <= kRows; ++i) {
            // For i=12345 this gives words[5] + "型号621-12345", because 12345 % 977 = 621.
            std::string name = std::string(words[i % 10]) + "型号" + std::to_string(i % 977) + "-" + std::to_string(i);
            char bar[16];
            // "69" followed by i padded to 11 digits, so i=42 gives "6900000000042" (13 characters
            // in a 16-byte buffer).
            std::snprintf(bar, sizeof bar, "69%011d", i);
            ins.bindAll({std::int64_t(i), std::int64_t(i % 50), "PY" + std::to_string(i % 1000), name, std::string("个"),
                std::string("ZJ") + std::to_string(i), std::string(bar), std::string("品牌") + std::to_string(i % 30),
                "X" + std::to_string(i % 500), std::string("深圳"), (i % 1000) / 10.0 + 0.5, std::int64_t(i % 7 == 0), std::int64_t(1)});
            ins.exec();
            ins.reset();
        }
        t.commit();
        return p;
    }();
    return path;
}

Dataset& openedGoods()
{
    // One Dataset shared by every bench that calls this; each bench that filters, sorts or edits
    // undoes it before returning, so later benches see the rows as opened.
    static Dataset ds;
    if (!ds.active()) {
        Connection c(goodsFile(), "bench-key");
        ds.open(c, "SELECT * FROM 商品信息");
        ds.addIndex("条形码");
    }
    return ds;
}

void BM_Open300k(benchmark::State& state)
{
    const std::string& path = goodsFile();
    // Each iteration opens a fresh connection and dataset, so the full load of all rows is timed.
    for (auto _ : state) {
        Connection c(path, "bench-key");
        Dataset ds;
        ds.open(c, "SELECT * FROM 商品信息");
        benchmark::DoNotOptimize(ds.recordCount());
    }
}
BENCHMARK(BM_Open300k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Back to the rows as opened: restores the view and rebuilds the barcode index.
void BM_DiscardAll300k(benchmark::State& state)
{
    Dataset& ds = openedGoods();
    for (auto _ : state)
        ds.discardAll();
}
BENCHMARK(BM_DiscardAll300k)->Unit(benchmark::kMillisecond);

void BM_FilterSubstring300k(benchmark::State& state)
{
    Dataset& ds = openedGoods();
    for (auto _ : state) {
        // Matches rows where i % 10 == 3 and i % 977 == 12, i.e. i = 2943 + 9770m, which is 31
        // rows; this count lands in the rows counter.
        ds.setFilter(ds.containsText("名称", "耳机型号12-"));
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.counters["rows"] = ds.recordCount();
    ds.clearFilter();
}
BENCHMARK(BM_FilterSubstring300k)->Unit(benchmark::kMillisecond);

void BM_SortByName300k(benchmark::State& state)
{
    Dataset& ds = openedGoods();
    bool desc = false;
    for (auto _ : state) {
        // Flipping the direction makes every iteration a real re-sort instead of asking for the
        // order already in place.
        ds.setSort("名称", desc);
        desc = !desc;
    }
    ds.clearSort();
}
BENCHMARK(BM_SortByName300k)->Unit(benchmark::kMillisecond);

void BM_SortByPrice300k(benchmark::State& state)
{
    Dataset& ds = openedGoods();
    bool desc = false;
    for (auto _ : state) {
        ds.setSort("零售价", desc);
        desc = !desc;
    }
    ds.clearSort();
}
BENCHMARK(BM_SortByPrice300k)->Unit(benchmark::kMillisecond);

void BM_LocateIndexedBarcode300k(benchmark::State& state)
{
    Dataset& ds = openedGoods();
    int i = 0;
    char bar[16];
    for (auto _ : state) {
        // The stride of 7919 scatters lookups over ids 1..kRows; i=1 gives id 7920, barcode
        // "6900000007920".
        std::snprintf(bar, sizeof bar, "69%011d", (i++ * 7919) % kRows + 1);
        benchmark::DoNotOptimize(ds.locate({{"条形码", std::string(bar)}}));
    }
}
BENCHMARK(BM_LocateIndexedBarcode300k)->Unit(benchmark::kMicrosecond);

void BM_LocateUnindexed300k(benchmark::State& state)
{
    Dataset& ds = openedGoods();
    for (auto _ : state)
        benchmark::DoNotOptimize(ds.findRow({{"助记码", std::string("ZJ299999")}}));
}
BENCHMARK(BM_LocateUnindexed300k)->Unit(benchmark::kMillisecond);

void BM_EditPostIndexed300k(benchmark::State& state)
{
    Dataset& ds = openedGoods();
    // Row 1000's barcode is the indexed column, so each post must update the index; discardAll
    // afterwards restores the opened rows.
    ds.moveTo(1000);
    int i = 0;
    for (auto _ : state) {
        ds.field("条形码").setString("X" + std::to_string(i++));
        ds.post();
    }
    ds.discardAll();
}
BENCHMARK(BM_EditPostIndexed300k)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Calling goodsFile() here builds the file first if no selected bench used it, and then
    // removes it.
    std::filesystem::remove(goodsFile());
    return 0;
}
