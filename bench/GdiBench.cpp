// Hot blits of the thumbnail grids: a 165 x 223 cell copied between 32-bit bitmaps, and a
// 1024 x 768 picture stretched to 160 x 120 with HALFTONE (area averaging), and an embedded
// 160 x 120 thumbnail to the stored 128 x 96.
#include "platform/Gdi.h"

#include <benchmark/benchmark.h>

#include <cstdint>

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

}  // namespace

BENCHMARK_MAIN();
