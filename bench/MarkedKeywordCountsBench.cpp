// The keyword counts of "Mark all" over the million-picture catalogue (MillionCatalogueBench's,
// in $TOVIX_MILLION_DIR), opened read-only through plain sqlite3: one statement with every
// marked key written into its "in (...)", as the keyword adapter once asked, against the keys
// bound a few thousand a statement and the counts added up (CMainCatalog::
// CountKeywordsOfImages, as the keyword adapter asks now). Besides the time, what the process holds: before, at its
// highest during the counts (VmHWM, reset before), right after, and after malloc_trim.
#include "catalogue/CMainCatalog.h"
#include "catalogue/IdTextRecord.h"
#include "core/CPtrList.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
std::string CatalogueFile()
{
    const char* given = std::getenv("TOVIX_MILLION_DIR");
    const std::string folder =
        given && *given ? given : (std::filesystem::temp_directory_path() / "tovix-bench-million").string();
    return folder + "/" + CMainCatalog::kFileName;
}

double StatusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string name = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0) return std::atof(line.c_str() + name.size()) / 1024.0;
    return 0;
}

// Lets the highest resident size start again from the present one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Marked
{
    sqlite3* db = nullptr;
    std::vector<int64_t> keys;

    Marked()
    {
        const std::string uri = "file:" + CatalogueFile() + "?mode=ro";
        if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) return;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "select id from files order by id", -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
    }
    ~Marked() { sqlite3_close(db); }

    // Adds each row's count to its keyword.
    void Count(sqlite3_stmt* statement, std::map<std::string, int64_t>& counts)
    {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            counts[text ? text : ""] += sqlite3_column_int64(statement, 0);
        }
    }

    std::map<std::string, int64_t> OneStatement()
    {
        std::string sql = "select count(*),keyword from exifkeywords e, exifkeywords_files f where typeoflist=0 and "
                          "e.id = f.exifkeywords_id and files_id in (";
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i) sql += ',';
            sql += std::to_string(keys[i]);
        }
        sql += ") group by keyword;";
        std::map<std::string, int64_t> counts;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement, nullptr) == SQLITE_OK)
            Count(statement, counts);
        sqlite3_finalize(statement);
        return counts;
    }

    // The catalogue's own operation on this read-only handle (a catalogue of its own in a
    // temporary folder lends the operation; the million's file is never opened for writing).
    std::map<std::string, int64_t> BoundChunks()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tovix-bench-marked-counts";
        std::filesystem::create_directories(folder);
        std::map<std::string, int64_t> counts;
        {
            CMainCatalog lender(folder.string(), false);
            DbConnection conn{};
            CRowCollector collector(&conn);
            conn.collector = &collector;
            conn.handle = db;
            CPtrList rows(true);
            lender.CountKeywordsOfImages(&conn, 0, keys, &rows);
            for (int32_t i = 0; i < rows.Count(); ++i) {
                const auto* row = static_cast<IdTextRecord*>(rows.GetAt(i));
                counts[row->text] = row->id;
            }
            // Its prepared statements go; the handle stays for the next round.
            conn.handle = nullptr;
            lender.CloseConnection(&conn);
        }
        std::filesystem::remove_all(folder);
        return counts;
    }
};

Marked& Catalogue()
{
    static Marked marked;
    return marked;
}

template <typename Counts> void Measure(benchmark::State& state, Counts counts)
{
    Marked& m = Catalogue();
    if (m.keys.size() < 1000000) {
        state.SkipWithError("the million-picture catalogue is missing");
        return;
    }
    double before = 0, peak = 0, after = 0, trimmed = 0;
    int64_t links = 0;
    for (auto _ : state) {
        malloc_trim(0);
        before = StatusMegabytes("VmRSS");
        ResetPeak();
        {
            const std::map<std::string, int64_t> found = counts(m);
            links = 0;
            for (const auto& [keyword, count] : found) links += count;
            peak = StatusMegabytes("VmHWM");
        }
        after = StatusMegabytes("VmRSS");
        malloc_trim(0);
        trimmed = StatusMegabytes("VmRSS");
    }
    state.counters["links"] = double(links);
    state.counters["rss_before_mb"] = before;
    state.counters["rss_peak_mb"] = peak;
    state.counters["rss_after_mb"] = after;
    state.counters["rss_trimmed_mb"] = trimmed;
}

void BM_MarkAllKeywordCountsOneStatement(benchmark::State& state)
{
    Measure(state, [](Marked& m) { return m.OneStatement(); });
}
BENCHMARK(BM_MarkAllKeywordCountsOneStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_MarkAllKeywordCountsBoundChunks(benchmark::State& state)
{
    Measure(state, [](Marked& m) { return m.BoundChunks(); });
}
BENCHMARK(BM_MarkAllKeywordCountsBoundChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
