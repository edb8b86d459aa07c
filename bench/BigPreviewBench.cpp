// The big preview's two interactive paths: switching between two pictures whose 1024-pixel
// previews are stored (read, decode, fit, adjust, compose) and re-applying a slider change to
// the shown picture (adjust and compose), each through the view's own worker.
#include "core/BusCodes.h"
#include "views/browse/preview/SwitchableBigPreviewImageView.h"

#include "platform/KernelSystem.h"
#include "BackgroundImport.h"
#include "BenchApp.h"
#include "catalogue/CMainCatalog.h"
#include "core/CStringObject.h"
#include "core/CWorkerPool.h"
#include "imaging/CImageAdjuster.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "platform/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fixture {
    Fixture() : app(std::make_unique<bench::BenchApp>(bench::ScratchFolder("bigpreview"), true))
    {
        app->viewMode = 4;
        {
            CScopedConnection conn(app->catalogue.get(), true);
            bench::AddMediaFolder(*app->catalogue, conn.get());
            for (int i = 1; i <= 2; ++i) {
                app->catalogue->ExecuteStatement(conn.get(),
                                                 "insert into files (id,medien_id,folder_id,filename) values (?,1,1,?)",
                                                 {int64_t{i}, "/media/f/p" + std::to_string(i) + ".jpg"});
                // A 1024 x 768 stored preview.
                const auto jpeg = bench::GeneratedJpeg(1024, 768, i);
                app->catalogue->StorePreview(i, conn.get(), jpeg.data(), int32_t(jpeg.size()), 1024, 768, 0, 90,
                                             new CStringObject("/media/f/p.jpg", 0));
            }
        }
        view = std::make_unique<SwitchableBigPreviewImageView>(app.get(), app->GetMainWindow(), 30120, 0, 0, 1100, 900,
                                                               0, true);
        view->SetSize(1100, 900);
        Wait();
    }
    void Show(int64_t file)
    {
        auto* record = new CImageRecord();
        record->fileId = file;
        view->HandleMessage(bus::kBigPreviewShow, 0, 0, reinterpret_cast<BusWord>(record));
        Wait();
    }
    // As the user-interface thread waits in its message loop: it runs what the worker sends
    // it, but does not spin beside the worker and its adjustment threads.
    void Wait()
    {
        while (!view->IsIdle()) {
            Sleep(0);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    std::unique_ptr<bench::BenchApp> app;
    std::unique_ptr<SwitchableBigPreviewImageView> view;
};

// Argument 1: while the program imports 1,000 photos on every core (20 passes; the counter
// "median_ms" is their median).
void SwitchStoredPreviews(benchmark::State& state)
{
    Fixture f;
    std::unique_ptr<BackgroundImport> load;
    if (state.range(0) != 0)
        load = std::make_unique<BackgroundImport>();
    PassTimes passes;
    int64_t file = 1;
    for (auto _ : state) {
        file = 3 - file;
        passes.Time([&] { f.Show(file); });
    }
    state.counters["median_ms"] = passes.MedianMs();
}
BENCHMARK(SwitchStoredPreviews)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(SwitchStoredPreviews)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void ApplySliderChange(benchmark::State& state)
{
    Fixture f;
    f.Show(1);
    int32_t w = 0, h = 0;
    f.view->GetDisplaySize(&w, &h);
    if (w != 1024 || h != 768) state.SkipWithError(("no picture shown: " + std::to_string(w) + "x" + std::to_string(h) + " view " + std::to_string(f.view->GetWidth())).c_str());
    int32_t value = 50;
    for (auto _ : state) {
        value = value == 50 ? 80 : 50;
        f.app->adjustments.brightness = value;
        f.view->HandleMessage(bus::kAdjustmentMoved, 0, 0, 0);
        f.Wait();
    }
}
BENCHMARK(ApplySliderChange)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The adjustment alone on a 1024 x 768 picture: on the calling thread (0) or in bands on a
// pool of n threads beside it.
void AdjustPicture(benchmark::State& state)
{
    const int32_t w = 1024, h = 768;
    std::vector<uint8_t> source(size_t(w) * h * 3);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t((i * 7) ^ (i / 3072));
    std::vector<uint32_t> target(size_t(w) * h);
    ImageAdjustments adjustments = ImageAdjustments::Neutral();
    adjustments.brightness = 60;
    std::unique_ptr<CWorkerPool> pool;
    if (state.range(0) > 0) pool = std::make_unique<CWorkerPool>(int32_t(state.range(0)));
    CImageAdjuster adjuster(3);
    for (auto _ : state) {
        adjuster.ApplyAdjustments(source.data(), target.data(), w, h, w, &adjustments, true, pool.get());
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(AdjustPicture)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreen(argc, argv); }
