// The visual sort's hot paths: placing every collected picture on the 32 x 32 map (the map's
// render does this each time it draws while a run streams in), taking the entries of a run
// as the collector appends them, the mean centre colour of one stored thumbnail, and the
// result map's redraw after a pan or a zoom (from the request to the new picture).
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CHsvConverter.h"
#include "platform/Window.h"
#include "search/CVisualSortCollector.h"
#include "search/CVisualSortGrid.h"
#include "search/SwitchableVisualSortErgebnisView.h"
#include "search/VisualSortRun.h"
#include "ui/CDeferredMessage.h"
#include "ui/CFloatRange.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>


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

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A full map (8,000 pictures of 128 x 96 with every cell taken) in a 1,000 x 800 view; each
// iteration asks for another part of the map (pan) or another zoom and waits until the
// worker has drawn it.
void RedrawMap(benchmark::State& state)
{
    const bool zooming = state.range(0) != 0;
    g_controler = new CControler();
    WNDCLASSA wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "VisualSortBenchMain";
    RegisterClassA(&wc);
    HWND main = CreateWindowExA(0, "VisualSortBenchMain", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 800, nullptr,
                                nullptr, nullptr, nullptr);
    {
        CFloatRange zoom(0.5f);
        SwitchableVisualSortErgebnisView view(nullptr, main, SwitchableVisualSortErgebnisView::kViewId, 0, 0, 1000,
                                              800, 0, false, &zoom);
        // The map's worker runs at idle priority, which a busy machine starves; the benchmark
        // measures the drawing, so it runs it at normal priority.
        view.SetWorkerPriority(THREAD_PRIORITY_NORMAL);
        auto* run = new VisualSortRun(0.5f);
        std::mt19937 random(5);
        for (int32_t i = 0; i < 8000; ++i) {
            auto item = std::make_unique<VisualSortItem>();
            item->hue = int32_t(i % 1024 / 32 * 360 / 32 + 1);
            item->brightness = int32_t(i % 32 * 255 / 32 + 1);
            item->width = 128;
            item->height = 96;
            item->pixels = std::make_unique<uint8_t[]>(128 * 96 * 4);
            const uint8_t base = uint8_t(random());
            for (int32_t p = 0; p < 128 * 96 * 3; ++p)
                item->pixels[p] = uint8_t(base + p * 7);
            run->Append(std::move(item));
        }
        view.HandleMessage(bus::kRunAnnounced, 0, 0,
                           reinterpret_cast<BusWord>(new CDeferredMessage(0, 0, 0, run)));
        view.HandleMessage(bus::kRunComplete, 0, 0, 0);
        // The worker's window calls are carried out by this (the GUI) thread's event loop.
        while (view.State() != -1 || view.IsBusy())
            QCoreApplication::processEvents();
        int32_t step = 0;
        for (auto _ : state) {
            ++step;
            if (zooming) {
                zoom.SetValue(step % 2 ? 0.75f : 0.5f);
                view.HandleMessage(bus::kRegrid, 0, 0, 0);
            } else {
                view.HandleMessage(bus::kScrollRequest, BusWord(step % 2 ? 16 : 0),
                                   BusWord((64 << 16) | 64), 0);
            }
            while (view.State() != -1)
                QCoreApplication::processEvents();
        }
        state.counters["placed"] = view.PlacedCount();
    }
    DestroyWindow(main);
    delete g_controler;
    g_controler = nullptr;
}
BENCHMARK(RedrawMap)->Arg(0)->Arg(1)->ArgName("zoom")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
