// The date list of a large catalogue: 200,000 pictures spread over 15 years (5,475 days).
// Opening the list reads the days with their cached counts; the rebuild counts every day.
#include "LargeCatalogue.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/DateSortDay.h"
#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Times two uses of the day cache on one catalogue that both benchmarks share, built on first use
// in a temporary folder. Both fetch it before the timed loop and go through Rebuild, one as the
// measured work, the other as preparation for reading the days back. kDays ties the parts
// together: it sets the spread of dates, the expected row count and the number of items reported.
constexpr int kDays = 15 * 365;

std::unique_ptr<CMainCatalog> catalogue;

CMainCatalog& DatedCatalogue()
{
    if (!catalogue) {
        auto path = std::filesystem::temp_directory_path() / "tovix-bench-dates";
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        catalogue = std::make_unique<CMainCatalog>(path.string().c_str(), false);
        FillLargeCatalogue(catalogue->CatalogPath());
        sqlite3* db = nullptr;
        sqlite3_open(catalogue->CatalogPath(), &db);
        // The remainder of the id is the day offset, 0 to 5474: id 5475 gives 2010:01:01 and id
        // 5474 gives 2024:12:27. An unbroken run of at least kDays ids leaves no day empty, which
        // the count check in BM_OpenDateListWithCache relies on.
        const std::string spread = "UPDATE exifiptc SET datum=strftime('%Y:%m:%d 10:00:00','2010-01-01','+'||(files_id % " +
                                   std::to_string(kDays) + ")||' days')";
        sqlite3_exec(db, spread.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    return *catalogue;
}

int Rebuild(CMainCatalog& catalog, bool keepCached)
{
    CScopedConnection conn(&catalog, true);
    CBoundedCounter progress(0), cancel(0);
    DateSortDay current{};
    return catalog.RebuildDateSortCache(conn.get(), &progress, &cancel, &current, keepCached);
}

void BM_RebuildDayCounts(benchmark::State& state)
{
    CMainCatalog& catalog = DatedCatalogue();
    for (auto _ : state) Rebuild(catalog, false);
    state.SetItemsProcessed(state.iterations() * kDays);
}
BENCHMARK(BM_RebuildDayCounts)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OpenDateListWithCache(benchmark::State& state)
{
    CMainCatalog& catalog = DatedCatalogue();
    // Fills the cache before the clock starts, so that the loop measures opening a connection and
    // reading the days, not counting them.
    Rebuild(catalog, false);
    for (auto _ : state) {
        CScopedConnection conn(&catalog);
        CPtrList days(true);
        int32_t count = 0;
        catalog.ListDateSortDays(&count, &days, conn.get());
        if (count != kDays) state.SkipWithError("wrong number of days");
    }
    state.SetItemsProcessed(state.iterations() * kDays);
}
BENCHMARK(BM_OpenDateListWithCache)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
