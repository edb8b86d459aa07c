// Metadata of the sample photos per second: the JPEG metadata reader on each file, beside
// reading the same header bytes (everything up to the scan data) with plain file reads in
// the same run, and the reader alone over headers already in memory.
#include "imaging/CJpegMetadataReader.h"
#include "imaging/ImageInfo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One sample photo: its path for the benchmarks that open the file, and its header bytes for the
// in-memory run. The plain-read run uses only the length of the header, so that it reads as much
// as the metadata has to cover.
struct Photo
{
    std::string path;
    std::vector<uint8_t> header;   // SOI up to the end of the scan header
};

// The bytes a metadata reader has to look at: the marker segments before the scan data.
std::vector<uint8_t> HeaderBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    // Reads at most the first 1 MiB, so whatever is returned is never longer than that.
    // BM_ReadHeaderBytesFromFiles relies on this when it sizes its buffer.
    std::vector<uint8_t> all(1 << 20);
    all.resize(std::fread(all.data(), 1, all.size(), f));
    std::fclose(f);
    // Starts behind the two SOI bytes. The loop needs four bytes for a marker and its length, and
    // stops at the first position that holds no 0xFF.
    size_t p = 2;
    while (p + 4 <= all.size() && all[p] == 0xFF) {
        const size_t length = (size_t(all[p + 2]) << 8) | all[p + 3];
        const bool scan = all[p + 1] == 0xDA;
        // The big-endian length counts its own two bytes but not the marker's: a segment at 2 with
        // length 16 puts the next marker at 2 + 2 + 16 = 20.
        p += 2 + length;
        if (scan)
            break;
    }
    // A segment's length can point past the bytes read, so the end is clamped; an empty file gives
    // an empty header.
    bytes.assign(all.begin(), all.begin() + long(std::min(p, all.size())));
    return bytes;
}

const std::vector<Photo>& Photos()
{
    // Built on the first call and kept, so the directory walk and header reads happen before a
    // benchmark's timed loop.
    static const std::vector<Photo> photos = [] {
        std::vector<Photo> list;
        const std::filesystem::path root = std::filesystem::path(TOVIX_TESTDATA_DIR) / "photos";
        if (std::filesystem::is_directory(root))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                if (entry.is_regular_file() && entry.path().extension() == ".jpg")
                    list.push_back({entry.path().string(), HeaderBytes(entry.path().string())});
        // Directory iteration has no specified order; sorting by path gives every run the same
        // sequence.
        std::sort(list.begin(), list.end(), [](const Photo& a, const Photo& b) { return a.path < b.path; });
        return list;
    }();
    return photos;
}

void BM_ReadMetadataFromFiles(benchmark::State& state)
{
    const auto& photos = Photos();
    if (photos.empty()) {
        state.SkipWithError("sample photos not found");
        return;
    }
    ImageInfo* info = NewImageInfo();
    for (auto _ : state) {
        for (const Photo& photo : photos) {
            std::FILE* f = std::fopen(photo.path.c_str(), "rb");
            if (f == nullptr)
                continue;
            CJpegMetadataReader reader(info, 0, nullptr);
            benchmark::DoNotOptimize(reader.ReadFile(f));
            std::fclose(f);
            // The one ImageInfo serves every photo, so its blocks are released before the next
            // reader fills it. The thumbnail pointer is cleared first, so the release finds it
            // null.
            info->ThumbnailData = nullptr;
            ReleaseImageInfoBlocks(info);
        }
    }
    DiscardImageInfo(info);
    // Counts photos, not passes, while the reported time is that of a pass over all photos.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(photos.size()));
}
BENCHMARK(BM_ReadMetadataFromFiles)->Unit(benchmark::kMicrosecond);

void BM_ReadHeaderBytesFromFiles(benchmark::State& state)
{
    const auto& photos = Photos();
    if (photos.empty()) {
        state.SkipWithError("sample photos not found");
        return;
    }
    std::vector<uint8_t> buffer(1 << 20);
    for (auto _ : state) {
        for (const Photo& photo : photos) {
            std::FILE* f = std::fopen(photo.path.c_str(), "rb");
            if (f == nullptr)
                continue;
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, photo.header.size(), f));
            std::fclose(f);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(photos.size()));
}
BENCHMARK(BM_ReadHeaderBytesFromFiles)->Unit(benchmark::kMicrosecond);

void BM_ParseMetadataInMemory(benchmark::State& state)
{
    const auto& photos = Photos();
    if (photos.empty()) {
        state.SkipWithError("sample photos not found");
        return;
    }
    ImageInfo* info = NewImageInfo();
    for (auto _ : state) {
        for (const Photo& photo : photos) {
            CJpegMetadataReader reader(info, 0, nullptr);
            // Parses the bytes held by the static list, so no file access falls inside the timed
            // loop.
            benchmark::DoNotOptimize(reader.ReadMemory(photo.header.data(), photo.header.size()));
            info->ThumbnailData = nullptr;
            ReleaseImageInfoBlocks(info);
        }
    }
    DiscardImageInfo(info);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(photos.size()));
}
BENCHMARK(BM_ParseMetadataInMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
