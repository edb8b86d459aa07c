// A click in a folder of a million pictures: the grid's list of keys with its marks, a click, a
// Ctrl-click, a Shift-click, "mark all" and the marked keys handed on, as the grid does them.
// Beside it the same gestures over a mark kept per cell (the small grids' way, and the folder
// grid's before its marks became ranges).
#include "ui/CGridSelection.h"
#include "ui/CMarkRanges.h"
#include "views/browse/grid/CPictureList.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace
{
constexpr int32_t kPictures = 1'000'000;

std::vector<int64_t> Keys()
{
    std::vector<int64_t> keys(kPictures);
    std::iota(keys.begin(), keys.end(), 1);
    return keys;
}

// The gestures of one round on a list whose earlier round left its marks.
void Gestures(CGridSelection& selection, int32_t round)
{
    selection.Click(kPictures / 2 + round, false);
    selection.Click(10 + round, true);
    selection.ExtendTo(kPictures - 1, CGridSelection::Anchor::kFirst, false);
    selection.Click(round, false);
}

void BM_ClickInAMillion_Ranges(benchmark::State& state)
{
    CPictureList list(0, Keys());
    CGridSelection selection([&] { return list.Count(); }, [&] { return list.Marks(); });
    int32_t round = 0;
    for (auto _ : state) {
        Gestures(selection, round++ % 100);
        benchmark::DoNotOptimize(list.Marked());
    }
}
BENCHMARK(BM_ClickInAMillion_Ranges)->Unit(benchmark::kMicrosecond);

void BM_ClickInAMillion_MarkPerCell(benchmark::State& state)
{
    CPictureList list(0, Keys());
    std::vector<int32_t> marks;   // made at the first mark asked for, one per picture
    CGridSelection selection([&] { return list.Count(); }, [&](int32_t index) {
        if (marks.empty()) marks.resize(size_t(list.Count()), 0);
        return &marks[size_t(index)];
    });
    int32_t round = 0;
    for (auto _ : state) {
        Gestures(selection, round++ % 100);
        std::vector<int64_t> keys;
        for (int32_t i = 0; i < kPictures; ++i)
            if (marks[size_t(i)]) keys.push_back(list.KeyAt(i));
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(BM_ClickInAMillion_MarkPerCell)->Unit(benchmark::kMicrosecond);

// "Mark all" over the million, then one click.
void BM_MarkAllThenClick_Ranges(benchmark::State& state)
{
    CPictureList list(0, Keys());
    CGridSelection selection([&] { return list.Count(); }, [&] { return list.Marks(); });
    for (auto _ : state) {
        selection.MarkAll(true);
        selection.Click(5, false);
        benchmark::DoNotOptimize(list.CountMarked());
    }
}
BENCHMARK(BM_MarkAllThenClick_Ranges)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
