// Creating the stored 1024-pixel previews of a folder of 12-megapixel JPEGs on every core
// (the batch encoder of the create-previews dialog and the slide show), beside vipsthumbnail
// --size 1024 over the same files with the same number of threads (one single-threaded
// process per thread, as a person would run it with xargs -P). The photos are hard links to
// a few 4000 x 3000 JPEGs made once from the sample photos, so both sides read from the page
// cache.
#include "core/CWorkerPool.h"
#include "export/dialogs/CBatchImageEncoder.h"
#include "imaging/CFileTypeRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kPhotos = 1000;
constexpr int kDistinct = 4;

fs::path Folder() { return fs::temp_directory_path() / "tovix-previews-bench"; }

const std::vector<std::string>& Photos()
{
    static const std::vector<std::string> photos = [] {
        fs::create_directories(Folder() / "photos");
        std::vector<std::string> sources;
        for (const auto& entry : fs::recursive_directory_iterator(TOVIX_TESTDATA_DIR "/photos"))
            if (entry.path().extension() == ".jpg" || entry.path().extension() == ".JPG")
                sources.push_back(entry.path().string());
        std::sort(sources.begin(), sources.end());
        std::vector<std::string> made;
        for (int i = 0; i < kDistinct && !sources.empty(); ++i) {
            const fs::path target = Folder() / ("source-" + std::to_string(i) + ".jpg");
            if (!fs::exists(target))
                std::system(("convert '" + sources[size_t(i) % sources.size()] +
                             "' -resize 4000x3000! -quality 92 '" + target.string() + "'")
                                .c_str());
            made.push_back(target.string());
        }
        std::vector<std::string> links;
        for (int i = 0; i < kPhotos && !made.empty(); ++i) {
            const fs::path link = Folder() / "photos" / ("p" + std::to_string(i) + ".jpg");
            if (!fs::exists(link))
                fs::create_hard_link(made[size_t(i) % made.size()], link);
            links.push_back(link.string());
        }
        return links;
    }();
    return photos;
}

void CreatePreviews(benchmark::State& state)
{
    const auto& photos = Photos();
    const int32_t threads = int32_t(state.range(0));
    CFileTypeRegistry registry((Folder()).c_str(), nullptr, 0);
    CBatchImageEncoder encoder(&registry, 1024, 90, true, threads);
    for (auto _ : state) {
        int64_t bytes = 0;
        encoder.Run(
            int32_t(photos.size()), [&](int32_t i) { return photos[size_t(i)]; },
            [&](int32_t, BatchEncodedImage& image) { bytes += image.size; }, [] { return false; });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(photos.size()));
}

void Vipsthumbnail(benchmark::State& state)
{
    const auto& photos = Photos();
    const int64_t threads = state.range(0);
    const fs::path out = Folder() / "vips";
    fs::create_directories(out);
    {
        std::ofstream list(Folder() / "list.txt");
        for (const auto& p : photos)
            list << p << '\n';
    }
    const std::string command = "VIPS_CONCURRENCY=1 xargs -P " + std::to_string(threads) +
                                " -n 25 vipsthumbnail --size 1024 -o '" + out.string() + "/%s.jpg[Q=90]' < '" +
                                (Folder() / "list.txt").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("vipsthumbnail failed");
    state.SetItemsProcessed(state.iterations() * int64_t(photos.size()));
}
}  // namespace

BENCHMARK(CreatePreviews)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Vipsthumbnail)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
