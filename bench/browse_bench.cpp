// The browse window on 30,000 and 1,000,000 records (offscreen): the first paint (the window made on the table,
// shown, and its grid painted) and Page Down in its grid. The grid reads only the rows it shows, so both stay
// flat in the table's size; the first paint's target is under 150 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/browse_form.h"
#include "app/modules.h"
#include "bench_table.h"
#include "framework/window/forms.h"

using namespace velmora;

namespace {

std::string TableOf(int records) {
    return records == bench::kRecords ? bench::BenchTable::Instance().Path() : bench::PrefixTable(records);
}

// The window made, shown and painted once, timed by hand: the construction is the thing measured.
void BrowseFirstPaint(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    TBrowseSettings settings;
    settings.table = TableOf(records);
    settings.readOnly = true;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto form = std::make_unique<TBrowseForm>(Application, settings);
        bool painted = false;
        form->Grid()->OnPainted = [&painted](TComponent&) { painted = true; };
        form->ShowForm();
        while (!painted) Application->HandleMessage(1);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        form.reset();
    }
    state.counters["records"] = records;
}
BENCHMARK(BrowseFirstPaint)->Arg(30000)->Arg(bench::kRecords)->UseManualTime()->Unit(benchmark::kMillisecond);

void BrowsePageDown(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    TBrowseSettings settings;
    settings.table = TableOf(records);
    settings.readOnly = true;
    TBrowseForm form(Application, settings);
    form.ShowForm();
    Application->ProcessMessages();
    TpkDBGrid& grid = *form.Grid();
    for (auto _ : state) {
        if (form.Table().Eof()) form.Table().First();
        TKey key = VK_NEXT;
        grid.KeyDown(key, {});
        grid.Repaint();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["records"] = records;
}
BENCHMARK(BrowsePageDown)->Arg(30000)->Arg(bench::kRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TModuleScope modules;
    TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
