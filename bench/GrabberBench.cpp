// The URL grabber's page work: picture links pulled out of a large page (every extension
// token over every byte) and the URL list loaded from a full urls.db.
#include "core/CMappedTextScanner.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "grabber/CUrlDatabase.h"
#include "catalogue/CScopedConnection.h"
#include "platform/Kernel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Measures two steps of the grabber on data made at start: scanning a page file for link endings
// and reading back a URL table filled to its row limit. Both work below one temporary folder, made
// on the first call and named with the process id, so that runs side by side do not share files.
// Each benchmark writes its data before its loop and times only the reading.
fs::path Folder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("tovix-grabber-bench-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// A page of about 1 MB: text with a picture link every 500 bytes.
std::string Page()
{
    std::string page;
    // The size is tested before each piece is added, so the page ends just past 1,048,576 bytes.
    // Numbers divisible by 3 get .jpeg and the rest .jpg.
    for (int i = 0; page.size() < (1u << 20); ++i) {
        page += "<p>" + std::string(440, 'x') + "</p><a href=\"/p" + std::to_string(i) + ".html\">";
        page += "<img src=\"pics/" + std::to_string(i) + (i % 3 ? ".jpg" : ".jpeg") + "\">";
    }
    return page;
}

void ScanPictureLinks(benchmark::State& state)
{
    const fs::path file = Folder() / "page.html";
    const std::string page = Page();
    // The temporary stream closes at the end of this statement, so the whole page is written
    // before a scanner opens the file.
    std::ofstream(file, std::ios::binary) << page;
    CObjectList tokens;
    for (const char* token : {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".gif", ".bmp"})
        tokens.Add(new CStringObject(token), 0, 0);
    for (auto _ : state) {
        CObjectList links;
        CMappedTextScanner scanner(new CStringObject(file.c_str()), nullptr);
        benchmark::DoNotOptimize(scanner.CollectWholeTokenEndings(&links, &tokens, int32_t(page.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(ScanPictureLinks)->Unit(benchmark::kMillisecond);

void LoadFullUrlList(benchmark::State& state)
{
    const fs::path folder = Folder() / "urls";
    // The framework may call this function several times while it settles the iteration count, so
    // each call starts from an empty folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    CUrlDatabase database(new CStringObject(folder.c_str()));
    {
        CScopedConnection conn(&database, true);
        for (int i = 0; i < CUrlDatabase::kMaxRows; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "https://example.org/page/%06d.html", i);
            database.InsertUrlChecked(conn.get(), name, 0, 0, 0, 0, 0, 1, 1, 2024, 1, i);
        }
        conn.Close();
    }
    for (auto _ : state) {
        CPtrList rows(true);
        int32_t count = 0;
        CScopedConnection conn(&database);
        database.LoadUrls(&count, &rows, conn.get());
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(LoadFullUrlList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
