// The picture-record list with 100,000 file records in 1,000 folders: building it from
// records with a small picture each (what a scan of a large drive appends), walking it, a
// name lookup that misses (the whole chain), a replay of the folder tree, and freeing it.
#include "catalogue/CPictureRecordList.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kPixelBytes = 48 * 36 * 3;

// Records as the scanner appends them (find data only), or each with a small picture.
std::unique_ptr<CPictureRecordList> BuildList(bool withPixels = false)
{
    auto list = std::make_unique<CPictureRecordList>(0, 0);
    std::vector<uint8_t> pixels(kPixelBytes, 0x7F);
    CPictureRecord record;
    record.pixels = withPixels ? pixels.data() : nullptr;
    record.pixelBytes = withPixels ? kPixelBytes : 0;
    char folder[64];
    for (int f = 0; f < kFolders; ++f) {
        std::snprintf(folder, sizeof folder, "/media/photos/%04d/", f);
        list->AddFolderStart(folder, f + 1);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            std::snprintf(record.findData.cFileName, MAX_PATH, "IMG_%06d.JPG", f * kFilesPerFolder + i);
            record.folderNumber = f + 1;
            record.fileNumber = f * kFilesPerFolder + i + 1;
            list->AddCopy(&record, folder);
        }
        list->AddFolderEnd();
    }
    record.pixels = nullptr;
    return list;
}

void BM_Build(benchmark::State& state)
{
    for (auto _ : state) {
        auto list = BuildList(state.range(0) != 0);
        benchmark::DoNotOptimize(list.get());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Build)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Walk(benchmark::State& state)
{
    auto list = BuildList();
    for (auto _ : state) {
        int64_t files = 0;
        for (CPictureRecord* r = list->NextRecord(true); r; r = list->NextRecord(false))
            files += r->kind == CPictureRecord::kFile;
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);

void BM_FindByNameMiss(benchmark::State& state)
{
    auto list = BuildList();
    for (auto _ : state)
        benchmark::DoNotOptimize(list->FindByName("nothing.jpg"));
}
BENCHMARK(BM_FindByNameMiss)->Unit(benchmark::kMillisecond);

struct Visitor : CPictureTreeVisitor
{
    int64_t calls = 0;
    void OnFolderStart(const char*, const char*, int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void OnFolderEnd() override { ++calls; }
};

void BM_Replay(benchmark::State& state)
{
    auto list = BuildList();
    Visitor visitor;
    int32_t count = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(list->Replay(&visitor, &count));
}
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond);

void BM_Clear(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto list = BuildList();
        state.ResumeTiming();
        list->Clear();
    }
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
