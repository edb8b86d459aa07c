// Hot blits of the thumbnail grids: a 165 x 223 cell copied between 32-bit bitmaps, and a
// 1024 x 768 picture stretched to 160 x 120 with HALFTONE (area averaging), and an embedded
// 160 x 120 thumbnail to the stored 128 x 96.
#include "platform/Gdi.h"
#include "platform/PixelMemory.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Section {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    Section(int width, int height)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* p = static_cast<uint32_t*>(bits);
        for (int i = 0; i < width * height; ++i) p[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
        previous = SelectObject(dc, bitmap);
    }
    ~Section()
    {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

void BitBltCell(benchmark::State& state)
{
    Section grid(1024, 768);
    Section cell(165, 223);
    for (auto _ : state) {
        BitBlt(grid.dc, 330, 223, 165, 223, cell.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 165 * 223);
}
BENCHMARK(BitBltCell);

// Argument: the stretch mode (HALFTONE area averaging, or COLORONCOLOR nearest pixels).
void StretchThumbnail(benchmark::State& state)
{
    Section picture(1024, 768);
    Section thumbnail(160, 120);
    SetStretchBltMode(thumbnail.dc, int(state.range(0)));
    for (auto _ : state) {
        StretchBlt(thumbnail.dc, 0, 0, 160, 120, picture.dc, 0, 0, 1024, 768, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(StretchThumbnail)->Arg(HALFTONE)->Arg(COLORONCOLOR);

// The import's step from a camera's embedded 160 x 120 thumbnail to the stored 128 x 96 one
// (area averaging; every import of a file with a thumbnail makes one).
void StretchEmbeddedThumbnail(benchmark::State& state)
{
    Section embedded(160, 120);
    Section thumbnail(128, 96);
    SetStretchBltMode(thumbnail.dc, HALFTONE);
    for (auto _ : state) {
        StretchBlt(thumbnail.dc, 0, 0, 128, 96, embedded.dc, 0, 0, 160, 120, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 160 * 120);
}
BENCHMARK(StretchEmbeddedThumbnail);

// The pixel memory of one grid screen's new thumbnails: 40 DIB sections of 160 x 120 made as
// the decoder makes them (rows padded as CDibBitmap asks) and written whole, kept as a grid
// keeps them, so every screen takes fresh pages. Argument 1: the screen's memory faulted in
// ahead (untimed), as the grid's idle worker does after a screen. Counter: page faults a
// screen on the measuring thread.
void ThumbnailScreenPixels(benchmark::State& state)
{
    constexpr int kCells = 40, kWidth = 160, kHeight = 120;
    const bool ahead = state.range(0) != 0;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 32, BI_RGB, (kWidth / 32 + 1) * 32 * kHeight * 4,
                      0, 0, 0, 0};
    std::vector<HBITMAP> kept;
    long faults = 0;
    for (auto _ : state) {
        if (ahead) {
            state.PauseTiming();
            void* bits = nullptr;
            HBITMAP probe = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            const size_t blockBytes = platform::PixelBlockBytes(probe);
            kept.push_back(probe);
            while (platform::FaultInPixelBlocks(blockBytes, kCells)) {
            }
            state.ResumeTiming();
        }
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        for (int i = 0; i < kCells; ++i) {
            void* bits = nullptr;
            kept.push_back(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
            if (bits) std::memset(bits, 0x40 + i, size_t(kWidth) * kHeight * 4);
        }
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        faults += after.ru_minflt - before.ru_minflt;
    }
    for (HBITMAP bitmap : kept) DeleteObject(bitmap);
    state.counters["minflt_per_screen"] = double(faults) / double(state.iterations());
}
// 30 screens each (some 110 MB kept until the end).
BENCHMARK(ThumbnailScreenPixels)->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
