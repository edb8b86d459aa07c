// Pictures that are small files and huge pictures: flat PNGs and TIFFs of 14,000 x 14,000 (196
// megapixels, a few megabytes) through the import's ImportFile, the web server's preview (the
// load-and-fit job for 1024 x 1024 after the profile probe) and the grabber's filing (128 x 128
// at 16 megapixels at most); a folder of four of them and of eight interlaced 49-megapixel PNGs
// read by as many threads at once; a flat 14,000 x 14,000 GIF and interlaced PNG with 50 MB of
// zeros appended, and a 7,936 x 7,936 TIFF of separate planes (alone and eight at once); and a
// person's 24-megapixel PNG, thumbnailed and decoded whole. Each run is a child process, so that its peak resident set (peak_MB, above the child's
// start) is its own; the time is the child's. The files are made at start into
// $TMPDIR/tovix-large-picture-bench/.
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageLoader.h"
#include "imaging/ImageInfo.h"
#include "import/CImportJob.h"
#include "tests/imaging/support/FlatPictures.h"
#include "tests/imaging/support/PeakInChild.h"
#include "ui/CDibBitmap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Path(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tovix-large-picture-bench";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

std::string Png14000() { return dectest::FlatPng(Path("flat-14000.png"), 14000, 14000, 255); }
std::string Tiff14000() { return dectest::FlatTiff(Path("flat-14000.tif"), 14000, 14000, 255); }
std::string Interlaced7000() { return dectest::FlatPng(Path("flat-interlaced-7000.png"), 7000, 7000, 128, true); }
std::string Photo24() { return dectest::FlatPng(Path("photo-24mp.png"), 6000, 4000, 77); }
// 50 MB of zeros after the picture's data, and a TIFF of separate planes (one strip a plane).
std::string PaddedGif14000()
{
    return dectest::PaddedCopy(dectest::FlatGif(Path("flat-14000.gif"), 14000, 14000, 128), Path("flat-14000-padded.gif"),
                               50u << 20);
}
std::string PaddedInterlaced14000()
{
    return dectest::PaddedCopy(dectest::FlatPng(Path("flat-interlaced-14000.png"), 14000, 14000, 128, true),
                               Path("flat-interlaced-14000-padded.png"), 50u << 20);
}
std::string Planes7936() { return dectest::FlatPlanarTiff(Path("flat-planes-7936.tif"), 7936, 7936, {200, 100, 50}); }

bool Import(const std::string& path)
{
    CStringObject version("");
    CFileTypeRegistry registry("", &version, 0);
    CImportJob job(nullptr, &registry, nullptr, nullptr);
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> record(NewImageInfo(), DiscardImageInfo);
    int32_t algo = 0, tw = 0, th = 0, w = 0, h = 0, rotation = 0;
    const bool made = job.ImportFile(new CStringObject(path.c_str()), record.get(), &algo, &tw, &th, &w, &h, &rotation);
    delete[] static_cast<uint8_t*>(record->ThumbnailData);
    record->ThumbnailData = nullptr;
    return made;
}

bool LoadJob(const std::string& path, int32_t box, int64_t pixelLimit, bool probeProfile)
{
    CFileTypeRegistry registry("", nullptr, 0);
    CImageLoadJob job(&registry, box, box, new CStringObject(path.c_str()), 85);
    job.SetDecodePixelLimit(pixelLimit);
    int32_t iccSize = 0;
    if (probeProfile)
        std::unique_ptr<uint8_t[]>(job.GetEmbeddedIccProfile(&iccSize));
    int32_t mode = 0, w = 0, h = 0, size = 0;
    std::unique_ptr<uint8_t[]> data(job.Run(&mode, &w, &h, &size, nullptr, false, nullptr, 0, nullptr));
    return data != nullptr && size > 0;
}

bool WholeDecode(const std::string& path)
{
    CFileTypeRegistry registry("", nullptr, 0);
    CImageLoader loader(&registry);
    int32_t w = 0, h = 0;
    if (!loader.CreateDecoder(registry.TypeForFileName(path.c_str())) || !loader.Open(path.c_str(), &w, &h))
        return false;
    CDibBitmap sink(w, h, false);
    return sink.Create() && loader.Decode(&sink, false, nullptr);
}

// The same work on `threads` threads at once: how many made their picture.
long AtOnce(int threads, const std::function<bool()>& work)
{
    std::atomic<long> made{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] { made += work() ? 1 : 0; });
    for (std::thread& worker : workers)
        worker.join();
    return made.load();
}

void Run(benchmark::State& state, const std::function<long()>& work)
{
    double peakMb = 0;
    long made = 0;
    for (auto _ : state) {
        const dectest::ChildCost cost = dectest::CostInChild(work, 600);
        if (!cost.finished) {
            state.SkipWithError("the child did not finish");
            return;
        }
        state.SetIterationTime(cost.seconds);
        peakMb = std::max(peakMb, double(cost.peakKb) / 1024);
        made = cost.result;
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["made"] = double(made);
}

void Import(benchmark::State& state, std::string (*file)()) { const std::string p = file(); Run(state, [&] { return long(Import(p)); }); }
void WebServer(benchmark::State& state, std::string (*file)()) { const std::string p = file(); Run(state, [&] { return long(LoadJob(p, 1024, 0, true)); }); }
void Grabber(benchmark::State& state, std::string (*file)()) { const std::string p = file(); Run(state, [&] { return long(LoadJob(p, 128, 16'000'000, false)); }); }
void ImportAtOnce(benchmark::State& state, std::string (*file)())
{
    const std::string p = file();
    const int threads = int(state.range(0));
    Run(state, [&] { return AtOnce(threads, [&] { return Import(p); }); });
}
void Whole(benchmark::State& state, std::string (*file)()) { const std::string p = file(); Run(state, [&] { return long(WholeDecode(p)); }); }

} // namespace

BENCHMARK_CAPTURE(Import, png_14000, Png14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Import, tiff_14000, Tiff14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WebServer, png_14000, Png14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WebServer, tiff_14000, Tiff14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Grabber, png_14000, Png14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Grabber, tiff_14000, Tiff14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ImportAtOnce, png_14000, Png14000)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ImportAtOnce, png_interlaced_7000, Interlaced7000)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Import, gif_14000_padded, PaddedGif14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Import, png_interlaced_14000_padded, PaddedInterlaced14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Import, tiff_planes_7936, Planes7936)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WebServer, gif_14000_padded, PaddedGif14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WebServer, png_interlaced_14000_padded, PaddedInterlaced14000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WebServer, tiff_planes_7936, Planes7936)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ImportAtOnce, tiff_planes_7936, Planes7936)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Import, png_24mp, Photo24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Whole, png_24mp, Photo24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
