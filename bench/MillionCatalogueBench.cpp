// A catalogue of 1,000,000 pictures (bench/LargeCatalogue.h, MillionPictureShape: 1,000
// folders of 1,000, a 5.5 KB thumbnail in every row, dates over 15 years, ratings, 2,000
// keywords with one link per picture). Each catalogue question the program asks of the whole
// catalogue runs through the catalogue's own operation and, beside it, as the same answer from
// plain sqlite3 with the best index it can use (prepare, bind, step, read every column).
//
// The catalogue is made once (several minutes, about 8 GB) in $TOVIX_MILLION_DIR or the temp
// folder and kept for the next run; the program can be walked on it with that folder as its
// data folder.
#include "LargeCatalogue.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CPreviewSource.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/DateSortDay.h"
#include "catalogue/FilterValueRow.h"
#include "catalogue/IdTextRecord.h"
#include "catalogue/MarkedKeywordCounts.h"
#include "catalogue/ImageSearchCriteria.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CGrowingBatches.h"
#include "core/CMarkedKeys.h"
#include "views/browse/grid/CPictureList.h"
#include "core/FreedMemory.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "search/CCriteriaSearch.h"
#include "views/organise/keywords/CKeyWordsStructureTree.h"
#include "views/organise/library/CLibraryDataAdapter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int kFolder = 500;
constexpr const char* kDay = "2016:05:17";       // about 180 pictures
constexpr const char* kDayAfter = "2016:05:18";

std::string CatalogueFolder()
{
    const char* given = std::getenv("TOVIX_MILLION_DIR");
    return given && *given ? given : (std::filesystem::temp_directory_path() / "tovix-bench-million").string();
}

struct Million
{
    std::unique_ptr<CMainCatalog> catalog;
    std::optional<CScopedConnection<CMainCatalog>> connection;
    sqlite3* raw = nullptr;

    DbConnection* Conn() { return connection->get(); }

    Million()
    {
        const std::string folder = CatalogueFolder();
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/" + CMainCatalog::kFileName;
        const bool made = std::filesystem::exists(file);
        catalog = std::make_unique<CMainCatalog>(folder.c_str(), false);
        if (!made) {
            std::fprintf(stderr, "making the million-picture catalogue in %s\n", folder.c_str());
            FillLargeCatalogue(file.c_str(), MillionPictureShape());
        }
        sqlite3_open(file.c_str(), &raw);
        connection.emplace(catalog.get());
    }
    ~Million()
    {
        connection.reset();
        sqlite3_close(raw);
    }

    // The statement through plain sqlite3: every column of every row read; the row count.
    int64_t Raw(const char* sql, const std::vector<std::string>& texts = {})
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr) != SQLITE_OK)
            return -1;
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(statement, int(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
        int64_t rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
            ++rows;
        }
        sqlite3_finalize(statement);
        return rows;
    }
};

Million& Catalogue()
{
    static Million million;
    return million;
}

// The peer of a figure: the same answer through plain sqlite3.
void Sqlite3(benchmark::State& state, const char* sql, std::vector<std::string> texts = {})
{
    Million& m = Catalogue();
    for (auto _ : state)
        m.Raw(sql, texts);
}

// --- start: the folder tree's title ---

void BM_TitleCount(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state)
        if (m.catalog->SumFolderImageCounts(m.Conn()) != 1000000)
            state.SkipWithError("wrong count");
}
BENCHMARK(BM_TitleCount)->Unit(benchmark::kMillisecond);

// The same as the tree's title asks it: on a connection of its own.
void BM_TitleCountOwnConnection(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        CScopedConnection connection(m.catalog.get());
        if (m.catalog->SumFolderImageCounts(connection.get()) != 1000000)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_TitleCountOwnConnection)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Sqlite3, TitleCount_CountFiles,
                  "select count(*) from files")
    ->Unit(benchmark::kMillisecond);

// --- start: the keyword structure the side panel's worker loads ---

void BM_KeywordStructure(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        CKeyWordsStructureTree tree(m.catalog.get());
        tree.Build(0);
    }
}
BENCHMARK(BM_KeywordStructure)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_CAPTURE(Sqlite3, KeywordStructure_Links,
                  "select exifkeywords_id,files_id,keyword from exifkeywords e,exifkeywords_files ef "
                  "where e.id = ef.exifkeywords_id and e.typeoflist=0 order by ef.exifkeywords_id")
    ->Unit(benchmark::kMillisecond)->Iterations(2);

// --- a folder click ---

void BM_FolderImages(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        CPtrList images(true, new CImageRecordDeleter);
        m.catalog->ListFolderImages(kFolder, m.Conn(), &images, nullptr);
        if (images.Count() != 1000)
            state.SkipWithError("wrong number of images");
    }
}
BENCHMARK(BM_FolderImages)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Sqlite3, FolderImages,
                  "SELECT id,medien_id,filename,rotation,effectsAvailable,orig_breite,orig_hoehe from files where "
                  "folder_id=500 order by lower(filename)")
    ->Unit(benchmark::kMillisecond);

// --- the date list, a day, every day's count ---

void BM_DateList(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        CPtrList days(true);
        int32_t count = 0;
        m.catalog->ListDateSortDays(&count, &days, m.Conn());
        if (count != 15 * 365)
            state.SkipWithError("wrong number of days");
    }
}
BENCHMARK(BM_DateList)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Sqlite3, DateList_View,
                  "SELECT exifdatum FROM datumsort_view order by exifdatum")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Sqlite3, DateList_KeptCounts,
                  "select datum,numimages,comment,id from datumsort_numimages order by datum")
    ->Unit(benchmark::kMillisecond);

void BM_DayCount(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        state.PauseTiming();
        m.catalog->Query("update datumsort_numimages set numimages=-1 where datum=?", {kDay}, m.Conn());
        state.ResumeTiming();
        int64_t row = 0;
        if (m.catalog->CountImagesOfDay(2016, 5, 17, m.Conn(), &row) <= 0)
            state.SkipWithError("no pictures counted");
    }
}
BENCHMARK(BM_DayCount)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Sqlite3, DayCount,
                  "select count(*) from exifiptc where datum>=? and datum<?", {kDay, kDayAfter})
    ->Unit(benchmark::kMillisecond);

void BM_DayImages(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        CPtrList images(true, new CImageRecordDeleter);
        if (!m.catalog->ListImagesOfDay(2016, 5, 17, m.Conn(), &images))
            state.SkipWithError("no pictures");
    }
}
BENCHMARK(BM_DayImages)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Sqlite3, DayImages,
                  "select b.id, b.medien_id, b.filename, b.rotation, b.effectsAvailable, b.folder_id, b.orig_breite,"
                  "b.orig_hoehe from exifiptc a, files b where a.datum>=? and a.datum<? and a.files_id = b.id "
                  "order by lower (b.filename)", {kDay, kDayAfter})
    ->Unit(benchmark::kMillisecond);

void BM_AllDayCounts(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        CBoundedCounter progress(0), cancel(0);
        DateSortDay current{};
        m.catalog->BeginTransaction(m.Conn());
        m.catalog->RebuildDateSortCache(m.Conn(), &progress, &cancel, &current, false);
        m.catalog->CommitTransaction(m.Conn());
    }
    if (m.catalog->QueryInt64("select sum(numimages) from datumsort_numimages", {}, m.Conn()) != 1000000)
        state.SkipWithError("wrong counts stored");
}
BENCHMARK(BM_AllDayCounts)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same question: a metadata row counts only where its file exists.
BENCHMARK_CAPTURE(Sqlite3, AllDayCounts,
                  "select substr (a.datum,1,10), count(b.id) from exifiptc a, files b where a.files_id = b.id "
                  "group by 1")
    ->Unit(benchmark::kMillisecond)->Iterations(2);

// The grouped count over the date index alone, without asking for the files.
BENCHMARK_CAPTURE(Sqlite3, AllDayCounts_WithoutFiles,
                  "select substr(datum,1,10),count(*) from exifiptc indexed by idx_exifiptc_datum_filesid group by 1")
    ->Unit(benchmark::kMillisecond)->Iterations(2);

// --- searches: a rating, a date range of a week ---

int64_t Search(Million& m, int32_t rating, const char* from, const char* to)
{
    CPtrList hits(true, new CImageRecordDeleter);
    ImageSearchMarks marks{rating, 0, 0, 0};
    m.catalog->SearchImages(new CObjectList(), new CObjectList(), &hits, nullptr, m.Conn(), from, to, false,
                            from ? 2 : 0, to ? 1 : 0, nullptr, false, &marks);
    return hits.Count();
}

void BM_SearchRatingInWeek(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state)
        if (Search(m, 5, "2016:05:10", "2016:05:16") <= 0)
            state.SkipWithError("no hits");
}
BENCHMARK(BM_SearchRatingInWeek)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Sqlite3, SearchRatingInWeek,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc e, files f where f.id=e.files_id "
                  "and e.datum>=? and e.datum<? and +e.rating=5", {"2016:05:10", "2016:05:16~"})
    ->Unit(benchmark::kMillisecond);

// The same with each hit's file columns read from the index that holds just them, as the
// catalogue's statement does.
BENCHMARK_CAPTURE(Sqlite3, SearchRating_HitIndex,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc e CROSS JOIN files f INDEXED BY "
                  "idx_files_searchhit where f.id=e.files_id and e.rating=5")
    ->Unit(benchmark::kMillisecond)->Iterations(2);

// Every picture of the rating: 166,667 hits, each record built from its files row.
void BM_SearchRating(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state)
        if (Search(m, 5, nullptr, nullptr) != 166666)
            state.SkipWithError("wrong number of hits");
}
BENCHMARK(BM_SearchRating)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_CAPTURE(Sqlite3, SearchRating,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc e, files f where f.id=e.files_id "
                  "and e.rating=5")
    ->Unit(benchmark::kMillisecond)->Iterations(2);

// The same search as the image search view runs it: the hits handed to the result view a
// batch at a time (the first screen as soon as it is read) and the strip's list of keys after them,
// both kept by the receiver as the two views keep them. The time is the whole search; the
// counters say when the first screen arrived and what the process holds with the lists kept.
class SearchViews : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
    {
        auto* list = reinterpret_cast<CPictureList*>(object);
        if (code == bus::kSearchResults) {
            firstScreen = std::chrono::steady_clock::now();
            shown.reset(list);
        } else if (code == bus::kMoreSearchResults) {
            shown->TakeAllFrom(*list);
            delete list;
        } else if (code == bus::kStripResults) {
            strip.reset(list);
        } else {
            return false;
        }
        return true;
    }
    std::chrono::steady_clock::time_point firstScreen;
    std::unique_ptr<CPictureList> shown;
    std::unique_ptr<CPictureList> strip;
};

// The processor time of the whole process (every thread), in seconds.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double ResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// A search of the form as the view runs it; the time is the whole search, the counters when
// the first screen arrived and what the process holds with the lists kept.
void SearchFirstScreen(benchmark::State& state, const ImageSearchForm& form, int64_t expectedHits)
{
    Million& m = Catalogue();
    CControler bus;
    g_controler = &bus;
    double firstMs = 0, residentMb = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        SearchViews views;
        bus.AddListener(&views);
        const auto start = std::chrono::steady_clock::now();
        CCriteriaSearch::Run(m.catalog.get(), form);
        firstMs += std::chrono::duration<double, std::milli>(views.firstScreen - start).count();
        residentMb = std::max(residentMb, ResidentMegabytes());
        hits = views.shown ? views.shown->Count() : 0;
        bus.RemoveListener(&views);
    }
    g_controler = nullptr;
    if (hits != expectedHits)
        state.SkipWithError("wrong number of hits");
    state.counters["first_screen_ms"] = firstMs / double(state.iterations());
    state.counters["rss_mb_kept"] = residentMb;
}

void BM_SearchRatingFirstScreen(benchmark::State& state)
{
    ImageSearchForm form;
    form.ratingRelation = 2;   // exactly
    form.pressedStar = 5;
    SearchFirstScreen(state, form, 166666);
}
BENCHMARK(BM_SearchRatingFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_CAPTURE(Sqlite3, SearchRatingFirstScreen,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc e, files f where f.id=e.files_id "
                  "and e.rating=5 limit 256")
    ->Unit(benchmark::kMillisecond);

// --- a keyword's pictures (a click in the keyword list) and a keyword text search ---

constexpr const char* kKeywordIds =
    "select files_id from exifkeywords e, exifkeywords_files ef where e.id=ef.exifkeywords_id and typeoflist=? and "
    "keyword=?";

void BM_KeywordPictures(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        CPtrList images(true, new CImageRecordDeleter);
        m.catalog->ListImagesForIdQuery(m.Conn(), kKeywordIds, &images, {0, std::string("Keyword77")});
        if (images.Count() < 400)
            state.SkipWithError("too few pictures");
    }
}
BENCHMARK(BM_KeywordPictures)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Sqlite3, KeywordPictures,
                  "select f.id,f.medien_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "e.rating,"
                  "e.farblabel from files f, exifiptc e where f.id=e.files_id and f.id in (select ef.files_id from "
                  "exifkeywords_files ef where ef.exifkeywords_id=77)")
    ->Unit(benchmark::kMillisecond);

// The search view's keyword field finds the text anywhere in the keyword text (LIKE '%...%'):
// Keyword77 is also part of Keyword770 to Keyword779 and Keyword1770 to Keyword1779: 5,500 hits.
// The candidates come from the trigram table of the keyword texts; LIKE decides.
void BM_SearchKeywordText(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        CPtrList hits(true, new CImageRecordDeleter);
        auto* values = new CObjectList();
        values->Add(new CStringObject("Keyword77"), 0, 0);
        auto* names = new CObjectList();
        names->Add(new CStringObject("e.keywords"), 0, 0);
        m.catalog->SearchImages(values, names, &hits, nullptr, m.Conn(), nullptr, nullptr, false, 0, 0, nullptr, false,
                                nullptr);
        if (hits.Count() != 5500)
            state.SkipWithError("wrong number of hits");
    }
}
BENCHMARK(BM_SearchKeywordText)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same text typed into the search view's keyword field: the first screen and the whole.
void BM_SearchKeywordTextFirstScreen(benchmark::State& state)
{
    ImageSearchForm form;
    form.textRows.emplace_back("e.keywords", "Keyword77");
    SearchFirstScreen(state, form, 5500);
}
BENCHMARK(BM_SearchKeywordTextFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two keyword texts, either of them (11,000 hits), as the view runs the search: every hit
// handed out, the first screen's time as a counter. Beside it the statement's rows from
// sqlite3, each hit's file read from its row or from the index of the hit's file columns.
void BM_SearchElevenThousandFirstScreen(benchmark::State& state)
{
    ImageSearchForm form;
    form.textRows.emplace_back("e.keywords", "Keyword199 Keyword198");
    SearchFirstScreen(state, form, 11000);
}
BENCHMARK(BM_SearchElevenThousandFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_CAPTURE(Sqlite3, SearchElevenThousand_FilesRows,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc_keywordtext k CROSS JOIN "
                  "exifiptc e CROSS JOIN files f where k.keywords MATCH '\"Keyword199\" OR \"Keyword198\"' and "
                  "e.id=k.rowid and f.id=e.files_id and f.medien_id in (select id from medien where aktiviert=1) and "
                  "(e.keywords LIKE '%Keyword199%' ESCAPE '\\' or e.keywords LIKE '%Keyword198%' ESCAPE '\\')")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// What the search runs now: the hits' keys and media only (the grid reads the records of the
// cells it shows by key).
BENCHMARK_CAPTURE(Sqlite3, SearchElevenThousand_Keys,
                  "SELECT e.files_id,f.medien_id FROM exifiptc_keywordtext k CROSS JOIN "
                  "exifiptc e CROSS JOIN files f INDEXED BY idx_files_searchhit where k.keywords MATCH "
                  "'\"Keyword199\" OR \"Keyword198\"' and e.id=k.rowid and f.id=e.files_id and f.medien_id in "
                  "(select id from medien where aktiviert=1) and (e.keywords LIKE '%Keyword199%' ESCAPE '\\' or "
                  "e.keywords LIKE '%Keyword198%' ESCAPE '\\')")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_CAPTURE(Sqlite3, SearchElevenThousand_HitIndex,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc_keywordtext k CROSS JOIN "
                  "exifiptc e CROSS JOIN files f INDEXED BY idx_files_searchhit where k.keywords MATCH "
                  "'\"Keyword199\" OR \"Keyword198\"' and e.id=k.rowid and f.id=e.files_id and f.medien_id in "
                  "(select id from medien where aktiviert=1) and (e.keywords LIKE '%Keyword199%' ESCAPE '\\' or "
                  "e.keywords LIKE '%Keyword198%' ESCAPE '\\')")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// Every 5-star picture of 2016 to late November (10,065 hits), as the view runs it: the date
// index finds the year's rows, the rating is asked of each. The time is the last hit handed
// out, the CPU column the search's own thread. Beside it the statement from sqlite3.
void BM_SearchTenThousandRatingFirstScreen(benchmark::State& state)
{
    ImageSearchForm form;
    form.ratingRelation = 2;   // exactly
    form.pressedStar = 5;
    form.startDateMode = 2;   // on or after
    form.startYear = 2016, form.startMonth = 1, form.startDay = 1;
    form.endDateMode = 1;     // on or before
    form.endYear = 2016, form.endMonth = 11, form.endDay = 24;
    SearchFirstScreen(state, form, 10065);
}
BENCHMARK(BM_SearchTenThousandRatingFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_CAPTURE(Sqlite3, SearchTenThousandRating_HitIndex,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc e CROSS JOIN files f INDEXED BY "
                  "idx_files_searchhit where f.id=e.files_id and f.medien_id in (select id from medien where "
                  "aktiviert=1) and e.datum>=? and e.datum<? and +e.rating=5",
                  {"2016:01:01", "2016:11:24~"})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// Every metadata row read, as the search did before the trigram table.
BENCHMARK_CAPTURE(Sqlite3, SearchKeywordText_EveryRow,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc e CROSS JOIN files f where "
                  "f.id=e.files_id and f.medien_id in (select id from medien where aktiviert=1) and "
                  "e.keywords LIKE '%Keyword77%' ESCAPE '\\'")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// The statement the search runs now.
BENCHMARK_CAPTURE(Sqlite3, SearchKeywordText_Trigram,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc_keywordtext k CROSS JOIN "
                  "exifiptc e CROSS JOIN files f where k.keywords MATCH '\"Keyword77\"' and e.id=k.rowid and "
                  "f.id=e.files_id and f.medien_id in (select id from medien where aktiviert=1) and "
                  "e.keywords LIKE '%Keyword77%' ESCAPE '\\'")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// Its first screen's rows.
BENCHMARK_CAPTURE(Sqlite3, SearchKeywordTextFirstScreen_Trigram,
                  "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                  "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM exifiptc_keywordtext k CROSS JOIN "
                  "exifiptc e CROSS JOIN files f where k.keywords MATCH '\"Keyword77\"' and e.id=k.rowid and "
                  "f.id=e.files_id and f.medien_id in (select id from medien where aktiviert=1) and "
                  "e.keywords LIKE '%Keyword77%' ESCAPE '\\' limit 256")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// A file of the format before the trigram table opened: the table is made and filled once.
void BM_OpenFileWithoutKeywordText(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* drop : {"drop trigger exifiptc_keywordtext_insert", "drop trigger exifiptc_keywordtext_delete",
                                 "drop trigger exifiptc_keywordtext_update", "drop table exifiptc_keywordtext"})
            sqlite3_exec(m.raw, drop, nullptr, nullptr, nullptr);
        state.ResumeTiming();
        CMainCatalog opened(new CStringObject(CatalogueFolder().c_str()), false);
    }
    if (m.Raw("select rowid from exifiptc_keywordtext where keywords match '\"Keyword1999\"'") != 500)
        state.SkipWithError("the table was not made");
}
BENCHMARK(BM_OpenFileWithoutKeywordText)->Unit(benchmark::kMillisecond)->Iterations(1);

// A file of today's format opened (nothing to make).
void BM_OpenFile(benchmark::State& state)
{
    Catalogue();
    for (auto _ : state)
        CMainCatalog opened(new CStringObject(CatalogueFolder().c_str()), false);
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- the keyword list with counts ---

void BM_KeywordList(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        CObjectList keywords;
        m.catalog->ListKeywordsWithCounts(m.Conn(), 0, &keywords);
        if (keywords.Count() != 2000)
            state.SkipWithError("wrong number of keywords");
    }
}
BENCHMARK(BM_KeywordList)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Sqlite3, KeywordList_GroupBy,
                  "select e.keyword,count(ef.id) from exifkeywords e left join exifkeywords_files ef on "
                  "e.id=ef.exifkeywords_id where typeoflist=0 group by e.id order by e.keyword")
    ->Unit(benchmark::kMillisecond);

// --- what a rescan reads first, and the folder counts after it ---

void BM_RescanStartRead(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        int64_t rows = 0;
        m.catalog->ForEachRow("SELECT id,folder_id,hash,creationtime,lastaccesstime,lastwritetime,"
                              "marked_for_deletion FROM files WHERE medien_id=?",
                              {int64_t(1)}, m.Conn(), [&](const SqlRowView& row) {
                                  benchmark::DoNotOptimize(row.Text(2));
                                  ++rows;
                              });
        if (rows != 1000000)
            state.SkipWithError("wrong number of rows");
    }
}
BENCHMARK(BM_RescanStartRead)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same read from the rows themselves, as before the covering index.
BENCHMARK_CAPTURE(Sqlite3, RescanStartRead_FromRows,
                  "SELECT id,folder_id,hash,creationtime,lastaccesstime,lastwritetime,marked_for_deletion FROM files "
                  "indexed by idx_files_medien_id WHERE medien_id=1")
    ->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FolderCounts(benchmark::State& state)
{
    Million& m = Catalogue();
    for (auto _ : state) {
        m.catalog->BeginTransaction(m.Conn());
        m.catalog->UpdateFolderImageCounts(1, m.Conn());
        m.catalog->CommitTransaction(m.Conn());
    }
}
BENCHMARK(BM_FolderCounts)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_CAPTURE(Sqlite3, FolderCounts_GroupBy,
                  "select folder_id,count(*) from files where medien_id=1 group by folder_id")
    ->Unit(benchmark::kMillisecond)->Iterations(2);

// --- the library filter's counts: a folder, and a scope of the whole catalogue ---

// The filter's scope is a folder, a day or a virtual folder; a virtual folder is the one that
// can hold the whole catalogue (a search's hits copied into one). The bench makes two once
// beside the pictures, as copying to a virtual folder writes them (a row per picture in
// vfolderdata and vfolderexifiptc, keyword links of their own): one of every picture and one
// of a folder's 1,000, whose questions must not read the million rows of the other.
constexpr const char* kWholeFolderName = "Every picture of the catalogue";
constexpr const char* kSmallFolderName = "One folder of pictures";
// Four columns, as many as the filter shows, of the fields whose counts cost the most: a
// text, the day (cut from the date), the file type (a function of the name) and the keywords
// (through their links).
constexpr const char* kFilterFields[] = {"cameramake", "datum", "dateityp", "keywords"};

int64_t VirtualFolderId(const char* name)
{
    Million& m = Catalogue();
    int64_t id = 0;
    m.catalog->ForEachRow("select id from vfolder where foldername=?", {std::string(name)}, m.Conn(),
                          [&](const SqlRowView& row) { id = row.Int64(0); });
    return id;
}

// The virtual folder of that name holding the files the condition on "f" (files) selects.
int64_t VirtualFolder(const char* name, const std::string& condition)
{
    if (const int64_t id = VirtualFolderId(name))
        return id;
    std::fprintf(stderr, "making the virtual folder \"%s\"\n", name);
    Million& m = Catalogue();
    const std::string folder = "(select id from vfolder where foldername='" + std::string(name) + "')";
    const std::string make[] = {
        "begin",
        "insert into vfolder (foldername) values ('" + std::string(name) + "')",
        "create temp table copied (vid integer primary key, fid integer)",
        "insert into vfolderdata (vfolder_id,filename,hash,orig_breite,orig_hoehe,imagedata) select " + folder +
            ",f.filename,f.hash,f.orig_breite,f.orig_hoehe,zeroblob(16) from files f where " + condition +
            " order by f.id",
        "insert into copied select d.id,f.id from vfolderdata d, files f where d.vfolder_id=" + folder +
            " and f.filename=d.filename",
        "insert into vfolderexifiptc (vfolderdata_id,datum,cameramake,keywords,rating,farblabel,caption_abstract) "
        "select c.vid,e.datum,e.cameramake,e.keywords,e.rating,e.farblabel,e.caption_abstract from copied c, "
        "exifiptc e where e.files_id=c.fid",
        "insert into exifkeywords (typeoflist,keyword) select 1,keyword from exifkeywords k where typeoflist=0 and "
        "not exists (select 1 from exifkeywords v where v.typeoflist=1 and v.keyword=k.keyword)",
        "insert into exifkeywords_files (exifkeywords_id,files_id) select v.id,c.vid from copied c, "
        "exifkeywords_files ef, exifkeywords k, exifkeywords v where ef.files_id=c.fid and k.id=ef.exifkeywords_id "
        "and v.typeoflist=1 and v.keyword=k.keyword",
        "drop table copied",
        "commit"};
    for (const std::string& sql : make)
        if (sqlite3_exec(m.raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(m.raw));
            sqlite3_exec(m.raw, "rollback", nullptr, nullptr, nullptr);
            return 0;
        }
    return VirtualFolderId(name);
}

int64_t WholeCatalogueFolder() { return VirtualFolder(kWholeFolderName, "1"); }
int64_t SmallVirtualFolder()
{
    WholeCatalogueFolder();   // the million rows its questions must not read
    return VirtualFolder(kSmallFolderName, "f.folder_id=" + std::to_string(kFolder));
}

// What the filter does when its scope is set: the scope's id list, then each column's values
// with their counts (the keywords counted through their links). Every value's count adds up
// to the scope's size for each column but the keywords.
void FilterCounts(benchmark::State& state, int32_t mode, int64_t scopeId, int64_t pictures, bool kept = false)
{
    Million& m = Catalogue();
    // The counts a scope read whole leaves kept: dropped before each round that counts them, made
    // once before the rounds that read them.
    auto dropKept = [&] {
        m.catalog->Query("delete from filtercount_field where mode=? and scope=?", {mode == 0 ? 0 : 1, scopeId},
                         m.Conn());
    };
    if (kept) {
        CPtrList values(true);
        m.catalog->ListScopeValues(m.Conn(), scopeId, mode, {std::begin(kFilterFields), std::end(kFilterFields)},
                                   {&values, &values, &values, &values}, 0, 0, 0);
    }
    for (auto _ : state) {
        if (!kept) {
            state.PauseTiming();
            dropKept();
            state.ResumeTiming();
        }
        CStringObject ids("");
        m.catalog->BuildImageIdList(m.Conn(), &ids, scopeId, mode, 0, 0, 0);
        benchmark::DoNotOptimize(ids.CStr());
        // The four shown columns listed together with the scope's id list, as the filter does
        // when its scope is set.
        std::vector<std::string> fields(std::begin(kFilterFields), std::end(kFilterFields));
        std::vector<std::unique_ptr<CPtrList>> lists;
        std::vector<CPtrList*> targets;
        for (size_t k = 0; k < fields.size(); ++k)
            targets.push_back(lists.emplace_back(std::make_unique<CPtrList>(true)).get());
        const std::string idList = ids.CStr();
        if (m.catalog->ListScopeValues(m.Conn(), scopeId, mode, fields, targets, 0, 0, 0, &idList) != SQLITE_OK)
            state.SkipWithError("the values could not be listed");
        for (size_t k = 0; k < fields.size(); ++k) {
            int64_t total = 0;
            for (int32_t i = 0; i < targets[k]->Count(); ++i)
                total += static_cast<FilterValueRow*>(targets[k]->GetAt(i))->count;
            if (total != pictures && fields[k] != "keywords")
                state.SkipWithError("the counts do not add up to the scope");
        }
    }
}

void BM_FilterCounts_Folder(benchmark::State& state)
{
    FilterCounts(state, 0, kFolder, 1000);
}
BENCHMARK(BM_FilterCounts_Folder)->Unit(benchmark::kMillisecond);

// The counts over a virtual folder that the bench made (0: it could not be made).
void FilterCountsOfVirtualFolder(benchmark::State& state, int64_t scope, int64_t pictures)
{
    if (!scope) {
        state.SkipWithError("the virtual folder could not be made");
        return;
    }
    FilterCounts(state, 1, scope, pictures);
}

void BM_FilterCounts_WholeCatalogue(benchmark::State& state)
{
    FilterCountsOfVirtualFolder(state, WholeCatalogueFolder(), 1000000);
}
BENCHMARK(BM_FilterCounts_WholeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same once the catalogue keeps the counts of the whole catalogue.
void BM_FilterCounts_WholeCatalogueKept(benchmark::State& state)
{
    const int64_t scope = WholeCatalogueFolder();
    if (!scope) {
        state.SkipWithError("the virtual folder could not be made");
        return;
    }
    FilterCounts(state, 1, scope, 1000000, true);
}
BENCHMARK(BM_FilterCounts_WholeCatalogueKept)->Unit(benchmark::kMillisecond);

// What the filter now does first when its scope is set: the shown columns from the kept counts
// alone, without the scope's id list (built afterwards, when the columns show).
void BM_FilterCounts_WholeCatalogueFromKeptCounts(benchmark::State& state)
{
    Million& m = Catalogue();
    const int64_t scope = WholeCatalogueFolder();
    if (!scope) {
        state.SkipWithError("the virtual folder could not be made");
        return;
    }
    std::vector<std::string> fields(std::begin(kFilterFields), std::end(kFilterFields));
    {
        std::vector<std::unique_ptr<CPtrList>> lists;
        std::vector<CPtrList*> targets;
        for (size_t k = 0; k < fields.size(); ++k)
            targets.push_back(lists.emplace_back(std::make_unique<CPtrList>(true)).get());
        m.catalog->ListScopeValues(m.Conn(), scope, 1, fields, targets, 0, 0, 0);   // counted and kept
    }
    for (auto _ : state) {
        std::vector<std::unique_ptr<CPtrList>> lists;
        std::vector<CPtrList*> targets;
        for (size_t k = 0; k < fields.size(); ++k)
            targets.push_back(lists.emplace_back(std::make_unique<CPtrList>(true)).get());
        if (m.catalog->ListKeptScopeValues(m.Conn(), scope, 1, fields, targets) != SQLITE_OK)
            state.SkipWithError("the counts are not kept");
        for (size_t k = 0; k < fields.size(); ++k) {
            int64_t total = 0;
            for (int32_t i = 0; i < targets[k]->Count(); ++i)
                total += static_cast<FilterValueRow*>(targets[k]->GetAt(i))->count;
            if (total != 1000000 && fields[k] != "keywords")
                state.SkipWithError("the counts do not add up to the scope");
        }
    }
}
BENCHMARK(BM_FilterCounts_WholeCatalogueFromKeptCounts)->Unit(benchmark::kMillisecond);

// The counts made ahead, as the program makes them once its window has settled: every scope
// large enough to be read whole (here the virtual folder of every picture) counted and kept,
// its kept counts dropped before each round.
void BM_FilterCounts_MadeAhead(benchmark::State& state)
{
    Million& m = Catalogue();
    const int64_t scope = WholeCatalogueFolder();
    if (!scope) {
        state.SkipWithError("the virtual folder could not be made");
        return;
    }
    const std::vector<std::string> fields(std::begin(kFilterFields), std::end(kFilterFields));
    for (auto _ : state) {
        state.PauseTiming();
        m.catalog->Query("delete from filtercount_field where mode=1 and scope=?", {scope}, m.Conn());
        state.ResumeTiming();
        if (m.catalog->KeepScopeCounts(m.Conn(), fields, [] { return false; }) != SQLITE_OK)
            state.SkipWithError("the counts were not kept");
    }
    std::vector<std::unique_ptr<CPtrList>> lists;
    std::vector<CPtrList*> targets;
    for (size_t k = 0; k < fields.size(); ++k)
        targets.push_back(lists.emplace_back(std::make_unique<CPtrList>(true)).get());
    if (m.catalog->ListKeptScopeValues(m.Conn(), scope, 1, fields, targets) != SQLITE_OK)
        state.SkipWithError("the whole catalogue's counts are not kept");
}
BENCHMARK(BM_FilterCounts_MadeAhead)->Unit(benchmark::kMillisecond)->Iterations(3);

// The value lists the filter fills, one a field, and their targets as ListScopeValues takes them.
struct FilterLists
{
    std::vector<std::unique_ptr<CPtrList>> lists;
    std::vector<CPtrList*> targets;

    explicit FilterLists(size_t fields)
    {
        for (size_t k = 0; k < fields; ++k)
            targets.push_back(lists.emplace_back(std::make_unique<CPtrList>(true)).get());
    }
};

// The filter over the whole catalogue right after it changed: a picture added and moved out and
// back, another renamed (arg 1: the added picture has keywords, so the keywords are counted
// again; arg 0: it has none, and every column comes from the kept counts).
// The added picture is removed again between the rounds, untimed; the counts were kept before.
void BM_FilterCounts_WholeCatalogueAfterChange(benchmark::State& state)
{
    Million& m = Catalogue();
    const int64_t scope = WholeCatalogueFolder();
    if (!scope) {
        state.SkipWithError("the virtual folder could not be made");
        return;
    }
    const bool withKeywords = state.range(0) != 0;
    const std::vector<std::string> fields(std::begin(kFilterFields), std::end(kFilterFields));
    auto list = [&](int64_t pictures) {
        FilterLists filterLists(fields.size());
        const std::vector<CPtrList*>& targets = filterLists.targets;
        // As the filter asks: the kept counts alone when every column's are kept, else the id
        // list and the counting of what is missing.
        if (m.catalog->ListKeptScopeValues(m.Conn(), scope, 1, fields, targets) != SQLITE_OK) {
            CStringObject ids("");
            m.catalog->BuildImageIdList(m.Conn(), &ids, scope, 1, 0, 0, 0);
            const std::string idList = ids.CStr();
            if (m.catalog->ListScopeValues(m.Conn(), scope, 1, fields, targets, 0, 0, 0, &idList) != SQLITE_OK)
                state.SkipWithError("the values could not be listed");
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            int64_t total = 0;
            for (int32_t i = 0; i < targets[k]->Count(); ++i)
                total += static_cast<FilterValueRow*>(targets[k]->GetAt(i))->count;
            if (total != pictures && fields[k] != "keywords")
                state.SkipWithError("the counts do not add up to the scope");
        }
    };
    list(1000000);   // counted and kept
    const int64_t first = m.catalog->QueryInt64("select min(id) from vfolderdata where vfolder_id=?", {scope},
                                                m.Conn()).value_or(0);
    bool renamed = false;
    for (auto _ : state) {
        state.PauseTiming();
        m.catalog->Query("insert into vfolderdata (vfolder_id,filename) values (?,'/bench/added.jpg')", {scope},
                         m.Conn());
        const int64_t added = m.catalog->QueryInt64("select max(id) from vfolderdata", {}, m.Conn()).value_or(0);
        m.catalog->Query("insert into vfolderexifiptc (vfolderdata_id,datum,cameramake,keywords) values "
                         "(?,'2016:05:17 10:00:00','Bench',?)",
                         {added, std::string(withKeywords ? "Keyword1" : "")}, m.Conn());
        if (withKeywords)
            m.catalog->ReplaceImageKeywords(m.Conn(), 1, added, "Keyword1", nullptr);
        m.catalog->Query(renamed ? "update vfolderdata set filename=substr(filename,1,length(filename)-4) where id=?"
                                 : "update vfolderdata set filename=filename||'.tif' where id=?",
                         {first}, m.Conn());
        renamed = !renamed;
        m.catalog->Query("update vfolderdata set vfolder_id=-1 where id=?", {added}, m.Conn());
        m.catalog->Query("update vfolderdata set vfolder_id=? where id=?", {scope, added}, m.Conn());
        state.ResumeTiming();
        list(1000001);
        state.PauseTiming();
        m.catalog->Query("delete from exifkeywords_files where files_id=? and exifkeywords_id in (select id from "
                         "exifkeywords where typeoflist=1)",
                         {added}, m.Conn());
        m.catalog->Query("delete from vfolderexifiptc where vfolderdata_id=?", {added}, m.Conn());
        m.catalog->Query("delete from vfolderdata where id=?", {added}, m.Conn());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterCounts_WholeCatalogueAfterChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// What keeping the counts costs an import: a batch of a thousand pictures stored into the
// virtual folder of every picture, whose counts are kept, in one transaction as the import
// stores them: each picture's row, its metadata row and (arg 1) its keyword text and links.
// The counts are kept again before each round and the pictures removed after it, untimed.
void BM_ImportBatchIntoKeptScope(benchmark::State& state)
{
    Million& m = Catalogue();
    const int64_t scope = WholeCatalogueFolder();
    if (!scope) {
        state.SkipWithError("the virtual folder could not be made");
        return;
    }
    const bool withKeywords = state.range(0) != 0;
    const std::vector<std::string> fields(std::begin(kFilterFields), std::end(kFilterFields));
    constexpr int kBatch = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        m.catalog->ListScopeValues(m.Conn(), scope, 1, fields, FilterLists(fields.size()).targets, 0, 0, 0);   // kept
        const int64_t first =
            m.catalog->QueryInt64("select max(id) from vfolderdata", {}, m.Conn()).value_or(0) + 1;
        state.ResumeTiming();
        m.catalog->BeginTransaction(m.Conn());
        for (int i = 0; i < kBatch; ++i) {
            const int64_t id = first + i;
            m.catalog->Query("insert into vfolderdata (id,vfolder_id,filename) values (?,?,?)",
                             {id, scope, "/bench/import/" + std::to_string(i) + ".jpg"}, m.Conn());
            m.catalog->Query("insert into vfolderexifiptc (vfolderdata_id,datum,cameramake) values "
                             "(?,'2016:05:17 10:00:00','Bench')",
                             {id}, m.Conn());
            if (withKeywords)
                m.catalog->ReplaceImageKeywords(m.Conn(), 1, id,
                                                ("Keyword" + std::to_string(i % 200) + ", Imported").c_str(), nullptr);
        }
        m.catalog->CommitTransaction(m.Conn());
        state.PauseTiming();
        m.catalog->BeginTransaction(m.Conn());
        m.catalog->Query("delete from exifkeywords_files where files_id>=? and exifkeywords_id in (select id from "
                         "exifkeywords where typeoflist=1)",
                         {first}, m.Conn());
        m.catalog->Query("delete from vfolderexifiptc where vfolderdata_id>=?", {first}, m.Conn());
        m.catalog->Query("delete from vfolderdata where id>=?", {first}, m.Conn());
        m.catalog->CommitTransaction(m.Conn());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportBatchIntoKeptScope)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterCounts_VirtualFolder(benchmark::State& state)
{
    FilterCountsOfVirtualFolder(state, SmallVirtualFolder(), 1000);
}
BENCHMARK(BM_FilterCounts_VirtualFolder)->Unit(benchmark::kMillisecond);

// sqlite3: the same four grouped counts over a folder (the file type as the name's last three
// letters, which is what it is in this catalogue), and the id list.
void BM_Sqlite3_FilterCounts_Folder(benchmark::State& state)
{
    Million& m = Catalogue();
    const std::string ids = "select id from files where folder_id=" + std::to_string(kFolder);
    const std::string rows = "exifiptc e where e.files_id in (" + ids + ")";
    const std::string statements[] = {
        ids,
        "select e.cameramake,count(*) from " + rows + " group by 1",
        "select substr(e.datum,9,2)||'.'||substr(e.datum,6,2)||'.'||substr(e.datum,1,4),count(*) from " + rows +
            " group by 1",
        "select lower(substr(f.filename,-3)),count(*) from files f where f.folder_id=" + std::to_string(kFolder) +
            " group by 1",
        "select distinct(e.keywords) from " + rows,
        "select lower(e.keyword),count(ef.id) from exifkeywords e, exifkeywords_files ef where e.typeoflist=0 and "
        "e.id=ef.exifkeywords_id and ef.files_id in (" + ids + ") group by 1"};
    for (auto _ : state)
        for (const std::string& sql : statements)
            m.Raw(sql.c_str());
}
BENCHMARK(BM_Sqlite3_FilterCounts_Folder)->Unit(benchmark::kMillisecond);

void BM_Sqlite3_FilterCounts_WholeCatalogue(benchmark::State& state)
{
    // The whole catalogue needs no scope: every row, read straight.
    Million& m = Catalogue();
    WholeCatalogueFolder();
    const char* statements[] = {
        "select id from vfolderdata",
        "select cameramake,count(*) from vfolderexifiptc group by 1",
        "select substr(datum,9,2)||'.'||substr(datum,6,2)||'.'||substr(datum,1,4),count(*) from vfolderexifiptc "
        "group by 1",
        "select lower(substr(filename,-3)),count(*) from vfolderdata group by 1",
        "select distinct(keywords) from vfolderexifiptc",
        "select lower(e.keyword),count(ef.id) from exifkeywords e, exifkeywords_files ef where e.typeoflist=1 and "
        "e.id=ef.exifkeywords_id group by 1"};
    for (auto _ : state)
        for (const char* sql : statements)
            m.Raw(sql);
}
BENCHMARK(BM_Sqlite3_FilterCounts_WholeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

// sqlite3: the kept rows of the whole catalogue's four fields, read as the filter reads them.
void BM_Sqlite3_FilterCounts_WholeCatalogueKeptRows(benchmark::State& state)
{
    Million& m = Catalogue();
    const std::string sql =
        "select k.field,c.value,c.numimages,c.position from filtercount_field k left join filtercount c on "
        "c.mode=k.mode and c.scope=k.scope and c.field=k.field where k.mode=1 and k.scope=" +
        std::to_string(WholeCatalogueFolder()) + " and k.filled=1";
    for (auto _ : state)
        m.Raw(sql.c_str());
}
BENCHMARK(BM_Sqlite3_FilterCounts_WholeCatalogueKeptRows)->Unit(benchmark::kMillisecond);

// --- a folder or virtual folder chosen in the library: the grid's first screen, the whole list ---

// The statements the library filter builds for a scope without a chosen value, as the grid's
// list is asked: in the rows' stored order (no sort chosen) and by name.
const std::string kFolderRows = CMainCatalog::LibraryKeySelect(0) + "and f.folder_id=? ";
const std::string kVirtualFolderRows = CMainCatalog::LibraryKeySelect(1) + "and f.vfolder_id=? ";
const std::string kByName = " order by  f.filename ";
const std::string kStored = " order by f.id ";

// The scope's keys as the library hands them to the grid and the strip (CLibraryDataAdapter):
// a batch at a time, each kept by the grid and its keys shared with the strip. The time is the
// whole list (wall; "cpu_s" the process's processor time); the counters say when the first
// screen was there (the first batch arrived and the grid read its first page of records by
// key), what the process held with both lists kept and a screen's pages read ("shown") and
// after they were freed ("left").
void LibraryScope(benchmark::State& state, int64_t scope, const std::string& sql, int64_t expected)
{
    if (!scope) {
        state.SkipWithError("the virtual folder could not be made");
        return;
    }
    Million& m = Catalogue();
    const int32_t source = sql.find("vfolderdata") != std::string::npos ? 1 : 0;
    const CMainCatalog::SqlArgList args{scope};
    // The grid reads its pages on a connection of its own, as the program's grid does.
    CScopedConnection<CMainCatalog> reading(m.catalog.get());
    auto reader = [&](int32_t kind, const std::vector<int64_t>& keys, const std::function<void(CImageRecord*)>& found) {
        m.catalog->ReadImagesByKey(reading.get(), kind, keys, found);
    };
    double firstMs = 0, shownMb = 0, leftMb = 0, cpuS = 0, beforeMb = ResidentMegabytes();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        std::unique_ptr<CPictureList> grid;
        std::unique_ptr<CPictureList> strip;
        CGrowingBatchesOf<CPictureList> batches([source] { return new CPictureList(source, {}); },
                                                [&](CPictureList* batch, bool first) {
                                                    std::unique_ptr<CPictureList> gridPart(batch);
                                                    std::unique_ptr<CPictureList> stripPart = batch->ShareKeys();
                                                    if (first) {
                                                        grid = std::move(gridPart);
                                                        strip = std::move(stripPart);
                                                        grid->SetReader(reader);
                                                        benchmark::DoNotOptimize(grid->At(0));
                                                        firstMs = std::chrono::duration<double, std::milli>(
                                                                      std::chrono::steady_clock::now() - start)
                                                                      .count();
                                                        return;
                                                    }
                                                    grid->TakeAllFrom(*gridPart);
                                                    strip->TakeAllFrom(*stripPart);
                                                });
        m.catalog->ForEachKeyBySql(m.Conn(), sql, args, [&](int64_t key) { batches.Add(key); });
        batches.Finish();
        cpuS = ProcessCpuSeconds() - cpuStart;
        if (!grid || grid->Count() != expected)
            state.SkipWithError("wrong number of pictures");
        state.PauseTiming();
        // A screen at the end of the list read too, as a person scrolls there.
        if (grid) benchmark::DoNotOptimize(grid->At(grid->Count() - 1));
        shownMb = ResidentMegabytes();
        // Freed as the grid and the strip free them on leaving, memory given back.
        const size_t keys = grid ? size_t(grid->Count()) : 0;
        grid.reset();
        strip.reset();
        freedmemory::GiveBackAfterFreeing(keys);
        leftMb = ResidentMegabytes();
        state.ResumeTiming();
    }
    state.counters["first_screen_ms"] = firstMs;
    state.counters["cpu_s"] = cpuS;
    state.counters["before_mb"] = beforeMb;
    state.counters["shown_mb"] = shownMb;
    state.counters["left_mb"] = leftMb;
}

void BM_FolderFirstScreen(benchmark::State& state)
{
    LibraryScope(state, kFolder, kFolderRows + kStored, 1000);
}
BENCHMARK(BM_FolderFirstScreen)->Unit(benchmark::kMillisecond);

void BM_FolderFirstScreen_ByName(benchmark::State& state)
{
    LibraryScope(state, kFolder, kFolderRows + kByName, 1000);
}
BENCHMARK(BM_FolderFirstScreen_ByName)->Unit(benchmark::kMillisecond);

// --- a big folder scrolled: the records of successive pages read by key ---

// A person scrolls on through a folder of many pictures: the grid's worker reads the records of
// each new page by key (a grid page of 64, or the largest read, 500). Arg 0 opens a connection
// for every read, as the grids did; 1 reads on the connection the worker keeps from read to
// read (KeepOpen). Each pass reads the next kScrolledPages pages of a run of kScrolledKeys keys
// (from the start again at its end), so pages are new to the connection as in a scroll; the
// run is read once before the timing on a connection of its own, so that both arguments find
// the file's pages in the system's cache alike. The time is a pass; page_ms a page.
constexpr size_t kScrolledPages = 20;
constexpr size_t kScrolledKeys = 200000;

void BM_GridPagesScrolled(benchmark::State& state)
{
    Million& m = Catalogue();
    const bool keep = state.range(0) != 0;
    const size_t pageKeys = size_t(state.range(1));
    std::vector<int64_t> keys;
    m.catalog->ForEachKeyBySql(m.Conn(), "select id from files where id>=? order by id limit ?",
                               {int64_t(400000), int64_t(kScrolledKeys)}, [&](int64_t key) { keys.push_back(key); });
    if (keys.size() != kScrolledKeys) {
        state.SkipWithError("the catalogue has too few pictures");
        return;
    }
    int64_t records = 0;
    const auto read = [&](DbConnection* connection, size_t from) {
        const std::vector<int64_t> part(keys.begin() + long(from), keys.begin() + long(from + pageKeys));
        m.catalog->ReadImagesByKey(connection, 0, part, [&](CImageRecord* record) {
            ++records;
            delete record;
        });
    };
    {
        CScopedConnection<CMainCatalog> warming(m.catalog.get());
        for (size_t from = 0; from + pageKeys <= keys.size(); from += pageKeys) read(warming.get(), from);
    }
    std::optional<CScopedConnection<CMainCatalog>> kept;
    size_t next = 0;
    int64_t wanted = 0;
    double wholeMs = 0;
    records = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t page = 0; page < kScrolledPages; ++page) {
            if (next + pageKeys > keys.size()) next = 0;
            if (keep) {
                if (auto* connection = KeepOpen(kept, m.catalog.get())) read(connection->get(), next);
            } else if (CScopedConnection<CMainCatalog> connection(m.catalog.get()); connection) {
                read(connection.get(), next);
            }
            next += pageKeys;
            wanted += int64_t(pageKeys);
        }
        wholeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    if (records != wanted)
        state.SkipWithError("a page was not read whole");
    kept.reset();
    state.counters["page_ms"] = wholeMs / double(std::max<int64_t>(int64_t(state.iterations()), 1) * kScrolledPages);
}
BENCHMARK(BM_GridPagesScrolled)
    ->ArgsProduct({{0, 1}, {64, 500}})
    ->ArgNames({"kept", "keys"})
    ->Unit(benchmark::kMillisecond);

// --- a folder clicked in the catalogue tree: the first screen on folders not read before ---

// The page cache cannot be dropped here, so a "first click" is on a folder this process has not
// read before: each iteration takes the next of these folders, which no other benchmark reads
// (its pages of the file may still lie in the system's cache from an earlier process; SQLite's
// own cache is empty for it). The second click is the same folder again at once.
constexpr int kFirstClickFolders = 700;    // 700 to 739, the catalogue's steps
constexpr int kFirstClickFoldersRaw = 750; // 750 to 769, sqlite3's
constexpr int kFirstScreenCells = 64;      // a page of the grid's records: more than a screen shows

struct ClickTimes
{
    double connection = 0, keys = 0, records = 0, thumbnails = 0;
    double Total() const { return connection + keys + records + thumbnails; }
};

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One click as the program serves it: the library's worker reads the folder's keys in stored
// order (no sort chosen) a batch at a time, on a connection opened for the click (kept null) or
// on the one it keeps from click to click; at the first batch the grid reads the first page of
// records by key on a connection of its own and the thumbnails of the cells it shows on the
// connection its worker keeps from screen to screen. The times are the steps' up to the first
// screen; the rest of the keys are read after it, as the worker does.
ClickTimes FolderClick(Million& m, CScopedConnection<CMainCatalog>* kept, CPreviewSource& thumbnails, int64_t folder)
{
    ClickTimes times;
    auto start = std::chrono::steady_clock::now();
    std::optional<CScopedConnection<CMainCatalog>> own;
    if (!kept) own.emplace(m.catalog.get());
    DbConnection* connection = kept ? kept->get() : own->get();
    times.connection = MsSince(start);
    start = std::chrono::steady_clock::now();
    std::unique_ptr<CPictureList> grid;
    CGrowingBatchesOf<CPictureList> batches([] { return new CPictureList(0, {}); },
                                            [&](CPictureList* batch, bool first) {
                                                std::unique_ptr<CPictureList> part(batch);
                                                if (!first) {
                                                    grid->TakeAllFrom(*part);
                                                    return;
                                                }
                                                times.keys = MsSince(start);
                                                grid = std::move(part);
                                                grid->SetReader([&](int32_t kind, const std::vector<int64_t>& keys,
                                                                    const std::function<void(CImageRecord*)>& found) {
                                                    CScopedConnection<CMainCatalog> reading(m.catalog.get());
                                                    m.catalog->ReadImagesByKey(reading.get(), kind, keys, found);
                                                });
                                                auto step = std::chrono::steady_clock::now();
                                                for (int32_t i = 0; i < std::min(grid->Count(), kFirstScreenCells); ++i)
                                                    benchmark::DoNotOptimize(grid->At(i));
                                                times.records = MsSince(step);
                                                step = std::chrono::steady_clock::now();
                                                thumbnails.BeginKeptSnapshot();
                                                for (int32_t i = 0; i < std::min(grid->Count(), kFirstScreenCells); ++i) {
                                                    int32_t size = 0, width = 0, height = 0, algo = 0;
                                                    delete[] thumbnails.LoadThumbnail(false, grid->At(i)->fileId, &size,
                                                                                      &width, &height, &algo);
                                                }
                                                thumbnails.EndKeptSnapshot();
                                                times.thumbnails = MsSince(step);
                                            });
    const CMainCatalog::SqlArgList args{folder};
    m.catalog->ForEachKeyBySql(connection, kFolderRows + kStored, args, [&](int64_t key) { batches.Add(key); });
    batches.Finish();
    return times;
}

void SetClickCounters(benchmark::State& state, const ClickTimes& first, const ClickTimes& again, int64_t clicks)
{
    const double n = double(std::max<int64_t>(clicks, 1));
    state.counters["first_ms"] = first.Total() / n;
    state.counters["first_connection_ms"] = first.connection / n;
    state.counters["first_keys_ms"] = first.keys / n;
    state.counters["first_records_ms"] = first.records / n;
    state.counters["first_thumbnails_ms"] = first.thumbnails / n;
    state.counters["again_ms"] = again.Total() / n;
    state.counters["again_connection_ms"] = again.connection / n;
    state.counters["again_keys_ms"] = again.keys / n;
    state.counters["again_records_ms"] = again.records / n;
    state.counters["again_thumbnails_ms"] = again.thumbnails / n;
}

void AddTimes(ClickTimes& sum, const ClickTimes& one)
{
    sum.connection += one.connection;
    sum.keys += one.keys;
    sum.records += one.records;
    sum.thumbnails += one.thumbnails;
}

// The time is the first click's and the second's together; the counters are the means of each.
// Argument 0: the library's worker opens a connection for each click; 1: it keeps one (opened
// before the first click). Each argument has folders of its own.
void BM_FolderClickFirstScreen(benchmark::State& state)
{
    Million& m = Catalogue();
    CPreviewSource thumbnails(m.catalog.get());   // the grid's, kept from screen to screen
    std::optional<CScopedConnection<CMainCatalog>> worker;
    if (state.range(0)) worker.emplace(m.catalog.get());
    ClickTimes first, again;
    int64_t clicks = 0;
    for (auto _ : state) {
        const int64_t folder = kFirstClickFolders + (state.range(0) ? 20 : 0) + clicks++;
        AddTimes(first, FolderClick(m, worker ? &*worker : nullptr, thumbnails, folder));
        AddTimes(again, FolderClick(m, worker ? &*worker : nullptr, thumbnails, folder));
    }
    thumbnails.CloseKeptConnection();
    SetClickCounters(state, first, again, clicks);
}
BENCHMARK(BM_FolderClickFirstScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same answers through plain sqlite3, on a connection opened for the click as the program's
// are: the folder's keys, a page of records by key, the page's thumbnails, on folders of its own
// not read before.
ClickTimes RawFolderClick(const std::string& file, sqlite3* thumbnails, int64_t folder)
{
    ClickTimes times;
    auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);   // as the program's open
    times.connection = MsSince(start);
    start = std::chrono::steady_clock::now();
    std::string sql = kFolderRows + kStored;
    sql.replace(sql.find('?'), 1, std::to_string(folder));
    std::vector<int64_t> keys;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        keys.push_back(sqlite3_column_int64(statement, 0));
        if (keys.size() == size_t(kFirstScreenCells)) break;   // the program's first batch
    }
    times.keys = MsSince(start);
    start = std::chrono::steady_clock::now();
    std::string page = "select f.id,f.medien_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                       "case when e.files_id is null then -1 else length(e.keywords) end,f.folder_id,e.rating,"
                       "e.farblabel from files f left join exifiptc e on e.files_id=f.id where f.id in (";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) page += ',';
        page += std::to_string(keys[i]);
    }
    page += ")";
    sqlite3* reading = nullptr;   // the grid's records on a connection of their own
    sqlite3_open_v2(file.c_str(), &reading, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(reading, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* records = nullptr;
    sqlite3_prepare_v2(reading, page.c_str(), -1, &records, nullptr);
    while (sqlite3_step(records) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(records); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(records, c));
    sqlite3_finalize(records);
    sqlite3_close(reading);
    times.records = MsSince(start);
    start = std::chrono::steady_clock::now();
    sqlite3_exec(thumbnails, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* thumbnail = nullptr;
    sqlite3_prepare_v2(thumbnails, "select breite,hoehe,algo,id,imagedata from files where id=?", -1, &thumbnail,
                       nullptr);
    for (int64_t key : keys) {
        sqlite3_bind_int64(thumbnail, 1, key);
        if (sqlite3_step(thumbnail) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_blob(thumbnail, 4));
        sqlite3_reset(thumbnail);
    }
    sqlite3_finalize(thumbnail);
    sqlite3_exec(thumbnails, "COMMIT", nullptr, nullptr, nullptr);
    times.thumbnails = MsSince(start);
    while (sqlite3_step(statement) == SQLITE_ROW)   // the rest of the keys, after the screen
        keys.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return times;
}

void BM_Sqlite3_FolderClickFirstScreen(benchmark::State& state)
{
    Million& m = Catalogue();
    const std::string file = CatalogueFolder() + "/" + CMainCatalog::kFileName;
    sqlite3* thumbnails = nullptr;
    sqlite3_open_v2(file.c_str(), &thumbnails, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    ClickTimes first, again;
    int64_t clicks = 0;
    for (auto _ : state) {
        const int64_t folder = kFirstClickFoldersRaw + clicks++;
        AddTimes(first, RawFolderClick(file, thumbnails, folder));
        AddTimes(again, RawFolderClick(file, thumbnails, folder));
    }
    sqlite3_close(thumbnails);
    benchmark::DoNotOptimize(m.raw);
    SetClickCounters(state, first, again, clicks);
}
BENCHMARK(BM_Sqlite3_FolderClickFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_VirtualFolderOfAllFirstScreen(benchmark::State& state)
{
    LibraryScope(state, WholeCatalogueFolder(), kVirtualFolderRows + kStored, 1000000);
}
BENCHMARK(BM_VirtualFolderOfAllFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VirtualFolderOfAllFirstScreen_ByName(benchmark::State& state)
{
    LibraryScope(state, WholeCatalogueFolder(), kVirtualFolderRows + kByName, 1000000);
}
BENCHMARK(BM_VirtualFolderOfAllFirstScreen_ByName)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VirtualFolderOfThousandFirstScreen(benchmark::State& state)
{
    LibraryScope(state, SmallVirtualFolder(), kVirtualFolderRows + kByName, 1000);
}
BENCHMARK(BM_VirtualFolderOfThousandFirstScreen)->Unit(benchmark::kMillisecond);

// The same lists as the program now asks them once the catalogue knows that every picture of the
// virtual folder has its one metadata row (counted once here, as the filter's counting ahead
// does): the keys without the metadata join (arg 0: stored order, 1: by name).
void BM_VirtualFolderOfAllWithoutJoin(benchmark::State& state)
{
    Million& m = Catalogue();
    const int64_t scope = WholeCatalogueFolder();
    if (m.catalog->KeepScopeMetadataMatch(m.Conn(), 1, scope) != SQLITE_OK ||
        m.catalog->UnmatchedPictures(m.Conn(), 1, scope).value_or(-1) != 0) {
        state.SkipWithError("not every picture has its metadata row");
        return;
    }
    const std::string joined = kVirtualFolderRows + (state.range(0) ? kByName : kStored);
    const std::string sql = m.catalog->LibraryKeyQuery(m.Conn(), 1, scope, joined, false);
    if (sql == joined)
        state.SkipWithError("the join was kept");
    LibraryScope(state, scope, sql, 1000000);
}
BENCHMARK(BM_VirtualFolderOfAllWithoutJoin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// sqlite3: the library's key query of the virtual folder of every picture by name (its
// metadata joined), the first screen's keys and all of them.
void BM_Sqlite3_VirtualFolderOfAll(benchmark::State& state)
{
    Million& m = Catalogue();
    const std::string id = std::to_string(WholeCatalogueFolder());
    std::string sql = kVirtualFolderRows + kByName;
    sql.replace(sql.find('?'), 1, id);
    if (state.range(0) > 0)
        sql += " limit " + std::to_string(state.range(0));
    for (auto _ : state)
        m.Raw(sql.c_str());
}
BENCHMARK(BM_Sqlite3_VirtualFolderOfAll)->Arg(256)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// sqlite3: only the keys of the virtual folder of every picture, by name (the folder's name index
// hands them without reading a row) and in the stored order: what a list of keys costs to read.
void BM_Sqlite3_VirtualFolderOfAllKeys(benchmark::State& state)
{
    Million& m = Catalogue();
    const std::string sql = "select f.id from vfolderdata f where f.vfolder_id=" + std::to_string(WholeCatalogueFolder()) +
                            (state.range(0) ? kByName : kStored);
    int64_t rows = 0;
    for (auto _ : state)
        rows = m.Raw(sql.c_str());
    if (rows != 1000000)
        state.SkipWithError("wrong number of keys");
}
BENCHMARK(BM_Sqlite3_VirtualFolderOfAllKeys)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- "mark all" over the virtual folder of every picture, and its keyword counts ---

// Ctrl+A in the grid showing the virtual folder of every picture (a list of its million keys, said
// to be the whole folder, as the library hands it), up to the keyword list's counts of the marked:
// the marks handed on to the keyword list, the keyword entry and the bottom strip, and the
// keyword adapter's counts. Arg 0 does what the grid and the adapter did before: a key per marked
// position collected into a vector (each looked for among the held pages), the adapter's count
// of every marked key's links; arg 1 what they do now: the marks' ranges handed on, and the
// scope's kept keyword counts read. The folder's counts are kept before; both ways give the same
// counts (checked once, untimed). "cpu_ms" is the process's processor time a round.
void BM_MarkAllKeywordCounts(benchmark::State& state)
{
    Million& m = Catalogue();
    const int64_t scope = WholeCatalogueFolder();
    if (!scope) {
        state.SkipWithError("the virtual folder could not be made");
        return;
    }
    const std::vector<std::string> fields(std::begin(kFilterFields), std::end(kFilterFields));
    m.catalog->ListScopeValues(m.Conn(), scope, 1, fields, FilterLists(fields.size()).targets, 0, 0, 0);   // kept
    std::vector<int64_t> keys;
    m.catalog->ListVirtualFolderImageKeys(m.Conn(), scope, keys);
    if (keys.size() != 1000000) {
        state.SkipWithError("the virtual folder does not hold the million");
        return;
    }
    CPictureList list(1, std::move(keys));
    list.SetWholeScope(scope);
    list.Marks()->Set(0, list.Count(), true);
    const bool before = state.range(0) == 0;
    auto byLowerCase = [](CPtrList& counts) {
        std::map<std::string, int64_t> out;
        for (int32_t i = 0; i < counts.Count(); ++i) {
            const auto* record = static_cast<IdTextRecord*>(counts.GetAt(i));
            std::string text = record->text;
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            out[text] += record->id;
        }
        return out;
    };
    {
        CPtrList kept(true), counted(true);
        MarkedKeywordCounts::Count(*m.catalog, m.Conn(), 1, list.Marked(), &kept);
        m.catalog->CountKeywordsOfImages(m.Conn(), 1, list.Marked().Keys(), &counted);
        if (kept.Count() == 0 || byLowerCase(kept) != byLowerCase(counted)) {
            state.SkipWithError("the kept counts are not those of the marked keys");
            return;
        }
    }
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        CPtrList counts(true);
        if (before) {
            std::vector<int64_t> marked;
            // Each marked position looked for among the held pages (a picture found missing there
            // was left out), then its key.
            list.ForEachMarked([&](int32_t i) {
                benchmark::DoNotOptimize(list.Held(i));
                marked.push_back(list.KeyAt(i));
            });
            const CMarkedKeys toList(1, std::move(marked));
            const CMarkedKeys toEntry(toList), toStrip(toList);
            m.catalog->CountKeywordsOfImages(m.Conn(), 1, toList.Keys(), &counts);
        } else {
            const CMarkedKeys toList = list.Marked();
            const CMarkedKeys toEntry(toList), toStrip(toList);
            MarkedKeywordCounts::Count(*m.catalog, m.Conn(), 1, toList, &counts);
        }
        benchmark::DoNotOptimize(counts.Count());
        cpu += ProcessCpuSeconds() - cpuStart;
    }
    state.counters["cpu_ms"] = cpu * 1000.0 / double(state.iterations());
}
BENCHMARK(BM_MarkAllKeywordCounts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// One edit of one picture's keywords in the virtual folder of every picture, whose counts are
// kept: the first picture's keywords replaced (its links and text, in one transaction, as the
// keyword entry writes them). The keyword of arg 0 is named by that picture and the last one
// only: taking it from the first leaves its next mention a million rows on. Arg 1 takes a common
// keyword ("Sea", named by every picture) instead. The keyword goes back after each round,
// untimed.
void BM_OneKeywordEdit(benchmark::State& state)
{
    Million& m = Catalogue();
    const int64_t scope = WholeCatalogueFolder();
    if (!scope) {
        state.SkipWithError("the virtual folder could not be made");
        return;
    }
    const int64_t first =
        m.catalog->QueryInt64("select min(id) from vfolderdata where vfolder_id=?", {scope}, m.Conn()).value_or(0);
    const int64_t last =
        m.catalog->QueryInt64("select max(id) from vfolderdata where vfolder_id=?", {scope}, m.Conn()).value_or(0);
    auto textOf = [&](int64_t id) {
        std::string text;
        m.catalog->ForEachRow("select keywords from vfolderexifiptc where vfolderdata_id=?", {id}, m.Conn(),
                              [&](const SqlRowView& row) { text = row.Text(0); });
        return text;
    };
    // A keyword text without one keyword (the bench's texts are joined by ", ").
    auto without = [](const std::string& text, const std::string& keyword) {
        std::string out;
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find(", ", at), text.size());
            const std::string part = text.substr(at, end - at);
            if (part != keyword && !part.empty())
                out += (out.empty() ? "" : ", ") + part;
            at = end + 2;
        }
        return out;
    };
    const std::string rare = "Rarity";
    const std::string firstText = without(textOf(first), rare), lastText = without(textOf(last), rare);
    auto edit = [&](int64_t id, const std::string& text) {
        m.catalog->BeginTransaction(m.Conn());
        m.catalog->ReplaceImageKeywords(m.Conn(), 1, id, text.c_str(), nullptr);
        m.catalog->CommitTransaction(m.Conn());
    };
    edit(first, firstText + ", " + rare);
    edit(last, lastText + ", " + rare);
    const std::vector<std::string> fields(std::begin(kFilterFields), std::end(kFilterFields));
    m.catalog->ListScopeValues(m.Conn(), scope, 1, fields, FilterLists(fields.size()).targets, 0, 0, 0);   // kept
    const bool common = state.range(0) != 0;
    const std::string full = firstText + ", " + rare;
    const std::string edited = common ? without(full, "Sea") : firstText;
    for (auto _ : state) {
        edit(first, edited);
        state.PauseTiming();
        edit(first, full);
        state.ResumeTiming();
    }
    // The kept keywords still are: the edits were carried, not dropped.
    if (m.catalog->QueryInt64("select count(*) from filtercount_field where mode=1 and scope=? and field='keywords' "
                              "and filled=1",
                              {scope}, m.Conn())
            .value_or(0) != 1)
        state.SkipWithError("the kept keywords were dropped");
    edit(first, firstText);
    edit(last, lastText);
}
BENCHMARK(BM_OneKeywordEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// sqlite3: what the removing trigger asked before to find the rare keyword's next mention once
// the first picture's text lost it: every later metadata row of the virtual folder read, its
// text searched, up to the next that names it (here the last).
void BM_Sqlite3_NextMentionByReadingOn(benchmark::State& state)
{
    Million& m = Catalogue();
    const std::string scope = std::to_string(WholeCatalogueFolder());
    const std::string first = std::to_string(
        m.catalog->QueryInt64("select min(e.rowid) from vfolderexifiptc e join vfolderdata d on d.id=e.vfolderdata_id "
                              "where d.vfolder_id=?",
                              {WholeCatalogueFolder()}, m.Conn())
            .value_or(0));
    const std::string sql = "select e.rowid from vfolderexifiptc e where e.rowid>" + first +
                            " and instr(lower(cast(e.keywords as text)),'rarity')>0 and exists (select 1 from "
                            "vfolderdata p where p.id=e.vfolderdata_id and p.vfolder_id=" + scope +
                            ") order by e.rowid limit 1";
    for (auto _ : state)
        m.Raw(sql.c_str());
}
BENCHMARK(BM_Sqlite3_NextMentionByReadingOn)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_MAIN();
