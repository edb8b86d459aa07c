// The image export's hot path: 100 JPEGs of 12 megapixels into a 1024-pixel box as JPEG
// (quality 75, sRGB, no metadata, no band) through UDialogImageExport::ExportAll, beside
// vipsthumbnail doing the same with the same number of threads (that many processes side by
// side, each with one libvips thread). The pictures are made at start in the temporary
// folder: one photo-like 4000 x 3000 JPEG (quality 90, 4:2:0) and 99 copies of it.
#include "ui/host/CImportHost.h"
#include "core/CPtrList.h"
#include "export/UDialogImageExport.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageRecord.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Times a batch export of the same pictures by this program and by an outside tool, with 1, 4 and
// 8 threads. MakeFiles puts the sources into an input folder that stays in place for later runs,
// while FreshOutput empties an output folder for each iteration. Both preparations are kept out of
// the measured time, and both benchmarks report pictures per second.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kFiles = 100;

std::filesystem::path Folder() { return std::filesystem::temp_directory_path() / "tovix-export-bench"; }
std::string Source(int i) { return (Folder() / "in" / ("photo" + std::to_string(i) + ".jpg")).string(); }

// Smooth shapes, edges and fine noise, so that the entropy decoder has a photo's work to do.
void MakeFiles()
{
    // The copies are made in rising order, so the last file stands for the whole set, and later
    // calls and runs skip the slow encoding. A change to the picture made below shows only once
    // the input folder has been deleted.
    if (std::filesystem::exists(Source(kFiles - 1)))
        return;
    std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double u = x / 400.0, v = y / 300.0;
            // Red stays within 38 to 218 and green within 48 to 208, so noise of up to 12 does not
            // reach the clamp's limits. Blue is a chequerboard of 250-pixel squares: x 300, y 0
            // gives the sum 1 and so 200, x 300, y 300 gives 2 and so 60.
            const int base[3] = {int(128 + 90 * std::sin(u) * std::cos(v * 0.7)),
                                 int(128 + 80 * std::sin(u * 0.5 + v)), int(((x / 250 + y / 250) % 2) ? 200 : 60)};
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * kWidth + x) * 3 + c] = (unsigned char)std::clamp(base[c] + noise(random), 0, 255);
        }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0) != 0)
        throw std::runtime_error("compression failed");
    std::filesystem::create_directories(Folder() / "in");
    std::ofstream(Source(0), std::ios::binary).write(reinterpret_cast<const char*>(out), std::streamsize(size));
    tjFree(out);
    tjDestroy(tj);
    // Replaces what an interrupted run left behind; without overwrite_existing, copy_file fails on
    // a name that already exists.
    for (int i = 1; i < kFiles; ++i)
        std::filesystem::copy_file(Source(0), Source(i), std::filesystem::copy_options::overwrite_existing);
}

// Runs the export without a catalogue. The registry is a member, so the pointer handed out is good
// only as long as the host lives, and the host must outlast the dialog.
class Host : public CImportHost
{
public:
    Host() : registry(std::filesystem::temp_directory_path().c_str(), nullptr, 0) {}
    CMainCatalog* GetCatalogue() override { return nullptr; }
    CFileTypeRegistry* GetFileTypeRegistry() override { return &registry; }
    CFileTypeRegistry registry;
};

std::string FreshOutput(const char* name)
{
    const std::filesystem::path out = Folder() / name;
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    return out.string();
}

void BM_ExportAll(benchmark::State& state)
{
    MakeFiles();
    Host host;
    UDialogImageExport dialog(&host, nullptr, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        ImageExportSettings settings;
        settings.folder = FreshOutput("tovix");
        settings.boxWidth = settings.boxHeight = 1024;
        settings.quality = 75;
        settings.threads = int32_t(state.range(0));
        CPtrList list(true, new CImageRecordDeleter());
        for (int i = 0; i < kFiles; ++i) {
            auto* record = new CImageRecord();
            std::snprintf(record->filename, sizeof record->filename, "%s", Source(i).c_str());
            list.Add(record);
        }
        state.ResumeTiming();
        const ImageExportResult result = dialog.ExportAll(settings, &list, nullptr, nullptr);
        if (result.written != kFiles)
            state.SkipWithError("not every picture was written");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_Vipsthumbnail(benchmark::State& state)
{
    MakeFiles();
    if (std::system("command -v vipsthumbnail > /dev/null") != 0) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
        return;
    }
    const int threads = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string out = FreshOutput("vips");
        // Each process gets the file count divided by the threads, rounded up: 8 threads give (100
        // + 7) / 8 = 13, so seven processes take 13 files and the eighth takes 9. Starting the
        // shell and the processes is part of the measured time.
        const std::string command = "ls " + (Folder() / "in").string() + "/*.jpg | VIPS_CONCURRENCY=1 xargs -P " +
                                    std::to_string(threads) + " -n " + std::to_string((kFiles + threads - 1) / threads) +
                                    " vipsthumbnail --size 1024 -o '" + out + "/%s.jpg[Q=75]'";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("vipsthumbnail failed");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
}  // namespace

// Wall time is used because the main thread's CPU time would miss the work done in worker threads
// or child processes.
BENCHMARK(BM_ExportAll)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Vipsthumbnail)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
