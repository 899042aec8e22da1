// vanta-gateway figures: seeding the demo shop at scale 100 (100 000 goods, 50 000 customers,
// 300 000 stock rows) and one table query of 1000 goods rows, as the client's batch download asks.
#include "support/gatewayprocess.h"

#include <benchmark/benchmark.h>

#include <memory>

using vanta::test::GatewayProcess;

// Times one construction and init of a GatewayProcess with the same init arguments that the table
// query's setup uses; a single iteration in wall time.
static void BM_SeedScale100(benchmark::State& state)
{
    for (auto _ : state) {
        GatewayProcess gw;
        gw.init(true, 100);
    }
}
BENCHMARK(BM_SeedScale100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_TableQuery1000Goods(benchmark::State& state)
{
    // Static, so the seeded, started gateway is made once and reused each time the framework calls
    // this function; only the login repeats.
    static std::unique_ptr<GatewayProcess> gw;
    if (!gw) {
        gw = std::make_unique<GatewayProcess>();
        gw->init(true, 100);
        gw->start();
    }
    const std::string sid = gw->login("demo", "demo123");
    const std::string url = gw->gatewayUrl() + sid + "&tablesql=" +
                            GatewayProcess::escapeVariable(
                                "Select Top 1000 ID,商品分类ID,拼音首码,名称,单位,助记码,条形码,品牌,配置,零售价,包换期,保修期,"
                                "分店ID,系列,型号,产地,序列号管理,系统编号,价格方案ID From 商品信息 Where ID>50000 Order By ID");
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes += GatewayProcess::httpGet(url).size();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // Each iteration counts as 1000 items, the row count the query's Top 1000 asks for; bytes are
    // summed over all answers.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_TableQuery1000Goods)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
