// The browsing hot paths: one screen of the thumbnail grid (40 visible cells of a 10,000-image
// list: stored thumbnails read, decoded and drawn with their marks into the off-screen
// picture) through the grid's own layout pass, and the library filter's value lists with
// counts over a day scope of all 200,000 images of the large catalogue.
#include "views/browse/grid/CPictureList.h"
#include "views/browse/grid/FolderContentView.h"

#include "platform/KernelSystem.h"
#include "BackgroundImport.h"
#include "BenchApp.h"
#include "LargeCatalogue.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/FilterValueRow.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The application as far as the grid asks it: the catalogue and the main window.



void GridScreen(benchmark::State& state)
{
    bench::BenchApp app(bench::ScratchFolder("grid"));
    constexpr int kImages = 10000;
    {
        CScopedConnection conn(app.catalogue.get(), true);
        bench::AddMediaFolder(*app.catalogue, conn.get());
        // 160 x 120 thumbnails as the import stores them.
        std::vector<std::vector<uint8_t>> thumbnails;
        for (int i = 0; i < 8; ++i) thumbnails.push_back(bench::GeneratedJpeg(160, 120, i));
        for (int i = 1; i <= kImages; ++i) {
            const std::string path = "/media/f/img_" + std::to_string(i) + ".jpg";
            app.catalogue->ExecuteStatement(conn.get(),
                                            "insert into files (id,medien_id,folder_id,filename) values (?,1,1,?)",
                                            {int64_t{i}, path});
            app.catalogue->ExecuteStatement(
                conn.get(), "insert into exifiptc (files_id,rating,farblabel,keywords) values (?,3,1,'a')", {int64_t{i}});
            const auto& t = thumbnails[i % thumbnails.size()];
            app.catalogue->StoreThumbnail(i, conn.get(), t.data(), int32_t(t.size()), 160, 120, 0, 90);
        }
    }

    // 8 columns x 5 rows of 165 x 223 cells: 40 on screen.
    FolderContentView grid(&app, FolderContentView::kViewId, 0, 0, 8 * 165 + 7, 5 * 223 + 10, 0, true);
    grid.SetSize(8 * 165 + 7, 5 * 223 + 10);
    auto* list = new CPtrList(true, new CImageRecordDeleter());
    for (int i = 1; i <= kImages; ++i) {
        auto* record = new CImageRecord();
        record->fileId = i;
        std::snprintf(record->filename, sizeof record->filename, "/media/f/img_%d.jpg", i);
        record->keywordsLength = -1;
        list->Add(record);
    }
    grid.HandleMessage(135, 0, 0, reinterpret_cast<BusWord>(new CPictureList(*list)));
    delete list;
    while (grid.GetImageCount() != kImages || !grid.IsIdle()) Sleep(5);

    const bool drawOnly = state.range(0) == 1;
    std::unique_ptr<BackgroundImport> load;
    if (state.range(1) != 0)
        load = std::make_unique<BackgroundImport>();
    PassTimes passes;
    int32_t row = 0;
    for (auto _ : state) {
        if (drawOnly) {
            // The same screen again: its thumbnails are decoded, only the drawing is left.
            passes.Time([&] { grid.WithList([&](CPictureList*) { grid.Render(); }); });
            continue;
        }
        // Every pass a screen the grid has not decoded yet, as a person scrolls to it: from the
        // scroll bar's message to the picture of the new screen, which the grid's worker reads,
        // decodes and draws on its own thread. The worker's pass after one that decoded (it
        // draws the same screen once more) and its idle work for the next screen end before the
        // next pass starts, untimed, as a person looks at a screen before scrolling on.
        state.PauseTiming();
        while (!grid.IsIdle() || !grid.NextScreenReady())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        row = (row + 5) % (kImages / 8 - 5);
        const uint64_t drawn = grid.PicturesDrawn();
        state.ResumeTiming();
        passes.Time([&] {
            grid.HandleMessage(16, 0, row, 0);
            // Blocked until the worker has drawn, not polling: a poll takes a processor from
            // the worker on a busy machine.
            grid.WaitForPictureAfter(drawn);
        });
    }
    state.SetItemsProcessed(state.iterations() * 40);
    state.counters["median_ms"] = passes.MedianMs();
}
// Argument 0: a new screen every pass (decode and draw); 1: drawing a decoded screen only.
// Argument 1: 1 while the program imports 1,000 photos on every core (20 passes; the counter
// "median_ms" is their median).
BENCHMARK(GridScreen)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(GridScreen)->Args({0, 1})->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// scope 0: one folder of 10,000 images; 2: the one day that all 200,000 images share.
void FilterCounts(benchmark::State& state, const char* field, int32_t scope)
{
    static std::string folder;
    static std::unique_ptr<CMainCatalog> catalogue;
    if (!catalogue) {
        folder = bench::ScratchFolder("filter");
        catalogue = std::make_unique<CMainCatalog>(folder.c_str(), false);
        FillLargeCatalogue((folder + "/tovixmaincatalog.db").c_str());
    }
    for (auto _ : state) {
        CScopedConnection conn(catalogue.get());
        CPtrList values(true);
        const int64_t folderId = scope == 0 ? 3 : 0;
        // As a filter column refreshes: the values come with their counts; keywords are
        // counted by their links.
        catalogue->ListDistinctFieldValues(conn.get(), folderId, scope, field, &values, 5, 3, 2013);
        if (values.Count() > 0 && std::string(field) == "keywords")
            catalogue->CountFieldValue(conn.get(), folderId, scope, field, &values, 5, 3, 2013);
        benchmark::DoNotOptimize(values.Count());
    }
}
BENCHMARK_CAPTURE(FilterCounts, folder_cameramake, "cameramake", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterCounts, folder_caption, "caption_abstract", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterCounts, day_cameramake, "cameramake", 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterCounts, day_caption, "caption_abstract", 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilterCounts, day_rating, "rating", 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreen(argc, argv); }
