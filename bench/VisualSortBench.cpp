// The visual sort's hot paths: placing every collected picture on the 32 x 32 map (the map's
// render does this each time it draws while a run streams in), taking the entries of a run
// as the collector appends them, and the mean centre colour of one stored thumbnail.
#include "core/CHsvConverter.h"
#include "search/CVisualSortCollector.h"
#include "search/CVisualSortGrid.h"
#include "search/VisualSortRun.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<std::unique_ptr<VisualSortItem>> Items(int32_t count)
{
    std::mt19937 random(7);
    std::vector<std::unique_ptr<VisualSortItem>> items;
    for (int32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<VisualSortItem>();
        item->hue = int32_t(random() % 360);
        item->brightness = int32_t(random() % 256);
        item->fileId = i;
        items.push_back(std::move(item));
    }
    return items;
}

void PlaceOnMap(benchmark::State& state)
{
    const auto items = Items(int32_t(state.range(0)));
    CVisualSortGrid grid(32, 32);
    grid.Allocate();
    for (auto _ : state) {
        grid.Clear();
        for (const auto& item : items)
            grid.Place(item.get());
        benchmark::DoNotOptimize(grid.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlaceOnMap)->Arg(8000)->Unit(benchmark::kMicrosecond);

void HandOverAndPlace(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto items = Items(int32_t(state.range(0)));
        VisualSortRun run(0.25f);
        CVisualSortGrid grid(32, 32);
        grid.Allocate();
        grid.Clear();
        std::vector<VisualSortItem*> taken;
        taken.reserve(items.size());
        state.ResumeTiming();
        for (auto& item : items) {
            run.Append(std::move(item));
            run.Take(false, taken);
        }
        run.Take(true, taken);
        for (VisualSortItem* item : taken)
            grid.Place(item);
        benchmark::DoNotOptimize(grid.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(HandOverAndPlace)->Arg(8000)->Unit(benchmark::kMicrosecond);

void MeanCentreColour(benchmark::State& state)
{
    const int32_t w = 128, h = 96;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    std::mt19937 random(3);
    for (auto& b : pixels)
        b = uint8_t(random());
    CHsvConverter converter(0);
    for (auto _ : state) {
        int32_t hue = 0, brightness = 0;
        benchmark::DoNotOptimize(CVisualSortCollector::MeanCentreColour(
            converter, pixels.data(), 3, w, h, &hue, &brightness));
    }
}
BENCHMARK(MeanCentreColour)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
