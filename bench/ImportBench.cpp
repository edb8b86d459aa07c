// The import's headline number: a folder of 1,000 camera-sized JPEGs (4000 x 3000, every one
// with full Exif metadata) imported into a fresh catalogue, in files per second, once for a
// set whose files carry an embedded Exif thumbnail and once for a set without; beside it, on
// the same files, vipsthumbnail --size 128 on one thread and exiftool -fast reading the
// metadata.
//
// The sets are made once (from the sample photos, enlarged with ImageMagick; exiftool strips
// the thumbnails of the second set) into build/bench-data/import/. Each set holds 25
// distinct photos, each under 40 names (hard links), so that the 1,000 files take 130 MB.
// Run a Release build: build/<dir>/bench/bench_Import.
#include "catalogue/CMainCatalog.h"
#include "catalogue/import/CImportJob.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kDistinct = 25;
constexpr int kNames = 40;
constexpr int kFiles = kDistinct * kNames;

fs::path DataFolder()
{
    return fs::path(TOVIX_SOURCE_DIR) / "build" / "bench-data" / "import";
}

fs::path SetFolder(bool withThumbnails)
{
    return DataFolder() / (withThumbnails ? "with-thumbnails" : "without-thumbnails");
}

void Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// Makes both sets unless they are there already.
void MakeSets()
{
    const fs::path done = DataFolder() / "complete";
    if (fs::exists(done))
        return;
    std::vector<fs::path> samples;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TOVIX_TESTDATA_DIR) / "photos"))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg")
            samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        throw std::runtime_error("no sample photos");
    fs::remove_all(DataFolder());
    fs::create_directories(SetFolder(true));
    fs::create_directories(SetFolder(false));
    const fs::path distinct = DataFolder() / "distinct";
    fs::create_directories(distinct);
    for (int i = 0; i < kDistinct; ++i) {
        const std::string with = (distinct / ("photo" + std::to_string(i) + "-thumb.jpg")).string();
        const std::string without = (distinct / ("photo" + std::to_string(i) + ".jpg")).string();
        // 12 megapixels at quality 90 with a little noise (the detail of a real photo), the
        // sample's Exif kept; then, as a camera writes it, a 160 x 120 thumbnail of the picture
        // itself in place of the sample's own, and the picture upright.
        const std::string thumb = (distinct / ("thumb" + std::to_string(i) + ".jpg")).string();
        Run("/usr/bin/convert '" + samples[size_t(i) % samples.size()].string() +
            "' -auto-orient -resize '4000x3000!' -attenuate 0.3 +noise Gaussian -quality 90 -sampling-factor 2x2 '" +
            with + "'");
        Run("/usr/bin/convert '" + with + "' -thumbnail '160x120!' -strip -quality 80 '" + thumb + "'");
        Run("exiftool -q -q -overwrite_original -Orientation#=1 '-ThumbnailImage<=" + thumb +
            "' -DateTimeOriginal='2021:06:" + std::to_string(10 + i % 18) + " 12:00:00' -Make=BenchCam -Model='Model " +
            std::to_string(i) + "' -ExposureTime=0.004 -FNumber=5.6 -ISO=200 -FocalLength=35 '" + with + "'");
        Run("exiftool -q -q -ThumbnailImage= -o '" + without + "' '" + with + "'");
        for (int n = 0; n < kNames; ++n) {
            const std::string name = "img" + std::to_string(i * kNames + n) + ".jpg";
            fs::create_hard_link(with, SetFolder(true) / name);
            fs::create_hard_link(without, SetFolder(false) / name);
        }
    }
    std::FILE* mark = std::fopen(done.c_str(), "w");
    if (mark)
        std::fclose(mark);
}

void ReportRate(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
    state.counters["files_per_second"] =
        benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Import(benchmark::State& state)
{
    const bool withThumbnails = state.range(0) != 0;
    MakeSets();
    const fs::path work = fs::temp_directory_path() / "tovix-import-bench";
    CFileTypeRegistry registry(work.c_str(), nullptr, 0);
    for (auto _ : state) {
        fs::remove_all(work);
        fs::create_directories(work);
        CMainCatalog catalog(new CStringObject(work.c_str()), false);
        CImportJob job(&catalog, &registry, nullptr, nullptr);
        CBoundedCounter progress(0);
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = job.Run(new CStringObject(SetFolder(withThumbnails).c_str()), &progress);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != 0)
            state.SkipWithError("the import failed");
    }
    fs::remove_all(work);
    ReportRate(state);
}

void BM_Vipsthumbnail(benchmark::State& state)
{
    const bool withThumbnails = state.range(0) != 0;
    MakeSets();
    const fs::path out = fs::temp_directory_path() / "tovix-import-bench-vips";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string command = "VIPS_CONCURRENCY=1 vipsthumbnail --size 128 -o '" + out.string() +
                                    "/%s.jpg' '" + SetFolder(withThumbnails).string() + "'/*.jpg";
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (rc != 0)
            state.SkipWithError("vipsthumbnail failed (libvips-tools installed?)");
    }
    fs::remove_all(out);
    ReportRate(state);
}

void BM_ExiftoolFast(benchmark::State& state)
{
    const bool withThumbnails = state.range(0) != 0;
    MakeSets();
    for (auto _ : state) {
        const std::string command = "exiftool -fast -q -q -j '" + SetFolder(withThumbnails).string() + "' > /dev/null";
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (rc != 0)
            state.SkipWithError("exiftool failed");
    }
    ReportRate(state);
}
}

// Argument 1: the set with embedded thumbnails; 0: the set without.
BENCHMARK(BM_Import)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Vipsthumbnail)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ExiftoolFast)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
