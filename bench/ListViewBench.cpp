// Cost of the list views on long lists: a drawing pass deep inside 100,000 rows (it should
// not grow with the row count, only the visible rows are drawn) and sorting a keyword list by
// text and by count.
#include "core/CPtrList.h"
#include "platform/Window.h"
#include "ui/CListViewAdapter.h"
#include "ui/UKeywordListView.h"
#include "ui/UListView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

// A seeded adapter hands its generated rows to the list controls, which ask it for cell text, and
// both benchmarks attach their list to one shared window. Lists are built before the timed loops,
// so only drawing or sorting is measured. The program's entry point has to choose the Qt platform
// before the first window appears.
struct BenchRow
{
    int32_t count;
    char keyword[24];
};

class BenchAdapter : public CListViewAdapter
{
public:
    explicit BenchAdapter(int rows)
    {
        for (int i = 0; i < rows; ++i) {
            // 7919 shares no factor with 1000, so every 1,000 consecutive rows hold each count
            // once, in scattered order: rows 1 and 2 get 919 and 838.
            auto* row = new BenchRow{(i * 7919) % 1000, {}};
            std::snprintf(row->keyword, sizeof row->keyword, "%c%c keyword %d", 'A' + (i * 31) % 26,
                          'a' + (i * 17) % 26, i);
            AddRow(row);
        }
    }
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override
    {
        auto* row = static_cast<BenchRow*>(GetRow(rowIndex));
        if (!buffer || !row) return false;
        // The buffer must hold 64 bytes, since longer text is cut to that size.
        if (column == 0) std::snprintf(buffer, 64, "%s", row->keyword);
        else std::snprintf(buffer, 64, "%d", row->count);
        return true;
    }
    int32_t GetColumnCount() override { return 2; }
};

HWND BenchWindow()
{
    // The static initialiser runs once, so the class is registered and the window created a single
    // time for all benchmarks.
    static HWND window = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ListBenchWindow";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "ListBenchWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                               nullptr, nullptr, nullptr);
    }();
    return window;
}

void BM_RenderDeepInTheList(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    UListView list(nullptr, BenchWindow(), 5100, 0, 0, 400, 500, new BenchAdapter(rows), 0);
    list.SetColumnCount(2);
    list.SetColumnWidth(0, 200);
    list.SetColumnWidth(1, 80);
    list.SetFirstVisibleRow(rows / 2);
    for (auto _ : state) benchmark::DoNotOptimize(list.Render());
}
BENCHMARK(BM_RenderDeepInTheList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SortKeywords(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const int column = static_cast<int>(state.range(1));
    UKeywordListView list(nullptr, BenchWindow(), 5200, 0, 0, 400, 500, new BenchAdapter(rows), 0);
    bool reversed = false;
    for (auto _ : state) {
        // Flipping the direction gives each later pass a list to turn round, not one already in
        // the wanted order.
        benchmark::DoNotOptimize(list.SortByColumn(column, reversed));
        reversed = !reversed;
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
// The pairs are row count and column. By count, 10,000 rows hold only 1,000 values, so ten rows
// tie on each.
BENCHMARK(BM_SortKeywords)->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    BenchWindow();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
