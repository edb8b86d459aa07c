// The side panel's preview of one image, as a double click asks for it: the first view of a
// 12-megapixel JPEG (decoded at most 1024 pixels with its ICC profile converted to sRGB,
// stored as the preview) and a later view (the stored preview read and decoded), each
// measured from the selection message to the picture handed to the small preview. Argument 1
// runs the same while the program imports 1,000 photos on every core (BackgroundImport.h),
// 20 passes, their median the counter "median_ms".
#include "BackgroundImport.h"
#include "BenchApp.h"
#include "core/BusCodes.h"
#include "platform/KernelSystem.h"

#include "views/browse/sidepanel/USidePanelView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageRecord.h"
#include "ui/CApplicationBase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class BenchApp : public CApplicationBase, public CImportHost
{
public:
    BenchApp(const std::string& folder) : CApplicationBase(nullptr)
    {
        catalogue = std::make_unique<CMainCatalog>(folder.c_str(), false);
        registry = std::make_unique<CFileTypeRegistry>(folder.c_str(), nullptr, 0);
    }
    CMainCatalog* GetCatalogue() override { return catalogue.get(); }
    CFileTypeRegistry* GetFileTypeRegistry() override { return registry.get(); }
    std::unique_ptr<CMainCatalog> catalogue;
    std::unique_ptr<CFileTypeRegistry> registry;
};

struct Fixture {
    fs::path folder;
    std::unique_ptr<BenchApp> app;
    std::unique_ptr<USidePanelView> panel;
    int64_t file = 0;
    std::string path;

    Fixture()
    {
        folder = fs::temp_directory_path() / ("tovix_bench_preview_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        path = (folder / "twelve.jpg").string();
        // 4000 x 3000 with an embedded profile (ImageMagick's sRGB), as a camera writes it.
        const std::string make = "convert -seed 7 -size 4000x3000 plasma:fractal -quality 92 '" + path +
                                 "' && exiftool -q -overwrite_original -TagsFromFile '" TOVIX_TESTDATA_DIR
                                 "/photos/xmp/BlueSquare.jpg' -ICC_Profile '" + path + "' >/dev/null 2>&1";
        const int status = std::system(make.c_str());
        if (status != 0) std::fprintf(stderr, "ImageMagick and exiftool are needed (%d): %s\n", status, make.c_str());
        app = std::make_unique<BenchApp>(folder.string());
        CMainCatalog* c = app->catalogue.get();
        {
            CScopedConnection conn(c, true);
            const int64_t medium = c->AddMedium(new CStringObject(folder.c_str()), conn.get());
            const int64_t dir = c->AddFolder(medium, 1, new CStringObject(folder.c_str()), conn.get());
            WIN32_FIND_DATAA data{};
            bool changed = false, existed = false;
            file = c->AddFile(medium, dir, new CStringObject(path.c_str()), 2, &data, conn.get(), &changed, &existed);
        }
        panel = std::make_unique<USidePanelView>(app.get(), 30190, 0, 0, 400, 900);
        panel->SetSize(400, 900);
    }
    ~Fixture()
    {
        panel.reset();
        app.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void Show()
    {
        auto* record = new CImageRecord();
        record->fileId = file;
        std::snprintf(record->filename, sizeof record->filename, "%s", path.c_str());
        panel->HandleMessage(bus::kCurrentImage, 0, 0, reinterpret_cast<BusWord>(record));
        // As the user-interface thread waits in its message loop: it runs what the worker
        // sends it, but does not spin beside the worker (which runs at idle priority).
        while (panel->IsLoading()) {
            Sleep(0);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        while (g_controler && g_controler->HasPending()) g_controler->DispatchOne();
    }
    void ForgetPreview()
    {
        CScopedConnection conn(app->catalogue.get(), true);
        app->catalogue->DeletePreview(file, conn.get());
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_FirstPreviewOf12MegapixelJpeg(benchmark::State& state)
{
    Fixture& f = Shared();
    std::unique_ptr<BackgroundImport> load;
    if (state.range(0) != 0)
        load = std::make_unique<BackgroundImport>();
    PassTimes passes;
    for (auto _ : state) {
        state.PauseTiming();
        f.ForgetPreview();
        state.ResumeTiming();
        passes.Time([&] { f.Show(); });
    }
    state.counters["median_ms"] = passes.MedianMs();
}
BENCHMARK(BM_FirstPreviewOf12MegapixelJpeg)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstPreviewOf12MegapixelJpeg)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoredPreview(benchmark::State& state)
{
    Fixture& f = Shared();
    f.Show();   // the preview is stored now
    const int32_t decodes = f.panel->GetDecodeCount();
    std::unique_ptr<BackgroundImport> load;
    if (state.range(0) != 0)
        load = std::make_unique<BackgroundImport>();
    PassTimes passes;
    for (auto _ : state)
        passes.Time([&] { f.Show(); });
    if (f.panel->GetDecodeCount() != decodes) state.SkipWithError("the stored preview was not used");
    state.counters["median_ms"] = passes.MedianMs();
}
BENCHMARK(BM_StoredPreview)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoredPreview)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunOffscreen(argc, argv);
}
