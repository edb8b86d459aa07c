// Cost of the message paths that views and workers use all the time: a procedure call through
// SendMessageA on the GUI thread, a posted message taken by the program's loop, a worker's
// SendMessageA that waits for the GUI thread, and an invalidation turned into WM_PAINT.
#include "platform/Window.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>

namespace {

std::atomic<long> g_handled{0};

LRESULT BenchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        ++g_handled;
        return LRESULT(wParam + 1);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND benchWindow() {
    static HWND w = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = BenchProc;
        wc.lpszClassName = "BenchWindow";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "BenchWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                               nullptr);
    }();
    return w;
}

void BM_SendOnGuiThread(benchmark::State& state) {
    HWND w = benchWindow();
    for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(w, WM_USER, 1, 0));
}
BENCHMARK(BM_SendOnGuiThread);

void BM_PostAndDispatch(benchmark::State& state) {
    HWND w = benchWindow();
    MSG m;
    for (auto _ : state) {
        PostMessageA(w, WM_USER, 1, 0);
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
}
BENCHMARK(BM_PostAndDispatch);

// A worker sends; the GUI thread runs the loop until the worker is done.
void BM_SendFromWorker(benchmark::State& state) {
    HWND w = benchWindow();
    const long count = 2000;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (long i = 0; i < count; ++i) SendMessageA(w, WM_USER, WPARAM(i), 0);
            done = true;
        });
        MSG m;
        while (!done) {
            platform::PumpSentMessages();
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        }
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SendFromWorker)->Unit(benchmark::kMillisecond);

void BM_InvalidateAndPaint(benchmark::State& state) {
    HWND w = benchWindow();
    for (auto _ : state) {
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
    }
}
BENCHMARK(BM_InvalidateAndPaint);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    benchWindow();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
