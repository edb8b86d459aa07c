// The hue search: the colour signature of one stored thumbnail (decoded, then the 3 x 3 grid)
// and the range query over a catalogue of 200,000 pictures with features.
#include "LargeCatalogue.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/HueSortFeatures.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "search/CHueFeatureExtractor.h"
#include "search/CHueSortQuery.h"
#include "search/HueSearchRecord.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <turbojpeg.h>

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

// Times the two halves of the hue search: turning a thumbnail's pixels into features, with and
// without the JPEG decoding before it, and running a query over stored features. The first half
// works in memory on one synthetic picture, which Jpeg encodes for the decoding case. The second
// uses a HueCatalogue, built once and shared by the runs for both tolerances. Fixed random seeds
// give the same data on each run, so that results can be compared.
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    std::mt19937 random(7);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            // The values stay within a byte: red reaches at most 159 + 15 = 174, green 119 * 2 =
            // 238, and blue runs from 255 down to 96, so nothing wraps round and makes a false
            // edge.
            p[0] = uint8_t(x + random() % 16);
            p[1] = uint8_t(y * 2);
            p[2] = uint8_t(255 - x);
        }
    return rgb;
}

std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> out;
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With a null pointer and size 0 the library allocates the output itself, so the bytes are
    // copied out and the buffer goes back through tjFree. A failed compression leaves the result
    // empty.
    if (tjCompress2(encoder, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 85, 0) == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return out;
}

void ComputeGrid(benchmark::State& state)
{
    const auto rgb = Picture();
    CHueFeatureExtractor extractor;
    HueSortFeatures features{};
    for (auto _ : state) {
        extractor.ComputeGrid(rgb.data(), kWidth, kHeight, &features);
        benchmark::DoNotOptimize(features);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ComputeGrid)->Unit(benchmark::kMicrosecond);

// What the feature pass does per picture, without the catalogue read and write.
void DecodeAndComputeGrid(benchmark::State& state)
{
    const auto jpeg = Jpeg(Picture());
    CJpegBlobDecoder decoder;
    CHueFeatureExtractor extractor;
    HueSortFeatures features{};
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        CImageRecord record;
        record.pixels = pixels.data();
        decoder.DecodeBlob(&record, jpeg.data(), int32_t(jpeg.size()), kWidth, kHeight, 0);
        extractor.ComputeGrid(record.pixels, kWidth, kHeight, &features);
        benchmark::DoNotOptimize(features);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeAndComputeGrid)->Unit(benchmark::kMicrosecond);

// 200,000 files, each with features spread over the hue circle and the brightness range.
struct HueCatalogue
{
    HueCatalogue()
    {
        folder = std::filesystem::temp_directory_path() / "tovix-bench-huesearch";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        catalog = std::make_unique<CMainCatalog>(folder.string().c_str(), false);
        const std::string path = (folder / CMainCatalog::kFileName).string();
        FillLargeCatalogue(path.c_str());
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // One transaction holds all the inserts; otherwise SQLite would commit each of the 200,000
        // rows on its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO huesort (fk_files_id,rect_0_hue,rect_1_hue,rect_2_hue,rect_3_hue,"
                               "rect_4_hue,rect_5_hue,rect_6_hue,rect_7_hue,rect_8_hue,rect_0_bright,rect_1_bright,"
                               "rect_2_bright,rect_3_bright,rect_4_bright,rect_5_bright,rect_6_bright,rect_7_bright,"
                               "rect_8_bright) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        std::mt19937 random(3);
        for (int64_t id = 1; id <= 200000; ++id) {
            sqlite3_bind_int64(insert, 1, id);
            const int base = int(random() % 360);
            const int bright = int(random() % 256);
            for (int k = 0; k < 9; ++k) {
                // Parameters count from 1: the id is 1, the hues are 2 to 10 and the brightnesses
                // 11 to 19. Hues wrap at the end of the circle, so base 350 plus 20 becomes 10,
                // while brightness stops at 255.
                sqlite3_bind_int(insert, 2 + k, (base + int(random() % 40)) % 360);
                sqlite3_bind_int(insert, 11 + k, std::min(255, bright + int(random() % 30)));
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~HueCatalogue()
    {
        // The catalogue goes before the folder its file lies in, and the error_code form of
        // remove_all reports a failed deletion without throwing from the destructor.
        catalog.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::unique_ptr<CMainCatalog> catalog;
};

void HueQuery(benchmark::State& state)
{
    static HueCatalogue data;
    CHueSortQuery query(data.catalog.get());
    HueSearchRecord r;
    for (int k = 0; k < 10; ++k) {
        r.features.hue[k] = 100 + 2 * k;
        r.features.brightness[k] = 120;
    }
    r.tolerance = int32_t(state.range(0));
    // Runs after the features and the tolerance are set in the record it works on, and before the
    // loop, so that only the query and the release of its list are timed.
    CHueSortQuery::BuildRanges(&r, nullptr, nullptr);
    int64_t found = 0;
    for (auto _ : state) {
        std::unique_ptr<CPtrList> list(query.RunQuery(&r));
        // A null list is reported as -1, which keeps it apart from a query that found nothing.
        found = list ? list->Count() : -1;
    }
    state.counters["found"] = double(found);
}
BENCHMARK(HueQuery)->Arg(10)->Arg(50)->ArgName("tolerance")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
