// The catalogue's search and filter paths on a generated catalogue of 200,000 images (rows
// only, no pictures): a keyword search and a rating-and-date search over all active media,
// and the distinct values with counts of one field over a folder of 10,000 images. Beside
// each, sqlite3 itself runs the same query text with the same values (prepare, bind, step,
// read every column), so the difference is what the catalogue's layer adds (records, lists).
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/FilterValueRow.h"
#include "catalogue/ImageSearchCriteria.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "platform/KernelSystem.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int kImages = 200000;
constexpr int kFolderSize = 10000;
// Folder 5 holds the images 40001 to 50000, as 1 + (i - 1) / 10000 is 5 for exactly these.
constexpr int kScopeFolder = 5;

// All values derive from the image number i, so each run searches the same data. files and
// exifiptc share i as their link: image 350 is in folder 1 with the keywords "Holiday, Tag350,
// Place59, Berg, See". Folders 4, 9, 14 and 19 fall on medium 5, the inactive one, so a search
// over active media covers 160,000 images. ANALYZE comes last so that the planner's statistics
// describe the filled tables.
const char* const kGenerate = R"(
BEGIN;
INSERT INTO medien (id,foldername,aktiviert) VALUES (1,'/media/a',1),(2,'/media/b',1),(3,'/media/c',1),
  (4,'/media/d',1),(5,'/media/old',0);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20)
INSERT INTO folder (id,medien_id,foldername,depth) SELECT i,1+(i%5),'/media/f'||i,1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200000)
INSERT INTO files (id,medien_id,folder_id,filename,lastwritedatum,orig_breite,orig_hoehe,pending)
SELECT i,1+((1+(i-1)/10000)%5),1+(i-1)/10000,'/media/f'||(1+(i-1)/10000)||'/img_'||i||'.jpg',
  date('2010-01-01','+'||(i%3650)||' days'),4000+(i%3)*1000,3000,0 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200000)
INSERT INTO exifiptc (files_id,datum,rating,farblabel,cameramodel,city,keywords)
SELECT i,strftime('%Y:%m:%d %H:%M:%S','2010-01-01','+'||(i%3650)||' days','+'||(i%86400)||' seconds'),
  i%6,(i/6)%6,'Model '||(i%40),'City '||(i%300),
  'Holiday, Tag'||(i%1000)||', Place'||(i%97)||(CASE WHEN i%50=0 THEN ', Berg' ELSE '' END)||
  (CASE WHEN i%70=0 THEN ', See' ELSE '' END) FROM n;
COMMIT;
ANALYZE;
)";

// Opens one database in two ways, through the catalogue's connection and through a bare handle, so
// that both sides of each comparison read the same rows.
struct Catalogue
{
    std::string folder;
    std::unique_ptr<CMainCatalog> catalog;
    // Optional because it can only be made once catalog exists; the constructor fills it after the
    // rows are in. Conn must not be called before that.
    std::optional<CScopedConnection<CMainCatalog>> connection;
    sqlite3* raw = nullptr;

    DbConnection* Conn() { return connection->get(); }

    Catalogue()
    {
        // The heap as the program sets it up at start: freed records are reused, not faulted in
        // again for every search.
        platform::KeepFreedMemoryForReuse();
        folder = (std::filesystem::temp_directory_path() / "tovix-search-bench").string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        catalog = std::make_unique<CMainCatalog>(folder.c_str(), false);
        // Opened after the catalogue has been constructed, since the script only inserts and
        // relies on the tables being there.
        sqlite3_open((folder + "/" + CMainCatalog::kFileName).c_str(), &raw);
        char* error = nullptr;
        if (sqlite3_exec(raw, kGenerate, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "generation failed: %s\n", error ? error : "");
            sqlite3_free(error);
        }
        connection.emplace(catalog.get());
    }
    ~Catalogue()
    {
        // The connection is given back first, while the catalogue it came from still exists;
        // catalog itself is destroyed after this body.
        connection.reset();
        sqlite3_close(raw);
    }
};

Catalogue& Shared()
{
    // Built by the first benchmark that asks, before its timed loop, and kept until the program
    // ends.
    static Catalogue catalogue;
    return catalogue;
}

// Steps a statement with the values bound in order, reading every column of every row.
int64_t RunRaw(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts, const std::vector<int>& ints,
               int64_t firstArg, bool withFirst)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr);
    // Placeholders are filled in a fixed order: firstArg if wanted, then the texts, then the
    // numbers. The SQL has to place them that way; the rating search has its two dates at 1 and 2
    // and the rating at 3.
    int k = 1;
    if (withFirst)
        sqlite3_bind_int64(stmt, k++, firstArg);
    // Bound without copying, which holds because the caller's strings outlive the statement
    // finalized below.
    for (const std::string& t : texts)
        sqlite3_bind_text(stmt, k++, t.c_str(), int(t.size()), SQLITE_STATIC);
    for (int v : ints)
        sqlite3_bind_int(stmt, k++, v);
    int64_t rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        // Reading as text makes SQLite convert numbers too, and DoNotOptimize keeps the compiler
        // from dropping the unused result.
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
    }
    sqlite3_finalize(stmt);
    return rows;
}

// In SQLite, CROSS JOIN fixes the loop order: exifiptc is walked outside and files is looked up
// for each row. The text ends inside the WHERE clause, so callers append further conditions
// beginning with "and".
const std::string kSearchHead =
    "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,length(e.keywords),"
    "e.rating,e.farblabel,f.medien_id FROM exifiptc e CROSS JOIN files f where f.id=e.files_id and f.medien_id in "
    "(select id from medien where aktiviert=1) ";

int64_t Search(Catalogue& c, const char* keywords, const char* from, const char* to, int32_t dateMode,
               int32_t useTo, int32_t rating)
{
    auto* values = new CObjectList;
    auto* names = new CObjectList;
    // Values and column names are added in pairs. Without keywords both lists stay empty and only
    // dates and marks narrow the search.
    if (keywords) {
        values->Add(new CStringObject(keywords), 0, 0);
        names->Add(new CStringObject("e.keywords"), 0, 0);
    }
    CPtrList first(true), second(true);
    ImageSearchSize size{};
    ImageSearchMarks marks{rating, 1, 0, 0};
    c.catalog->SearchImages(values, names, &first, &second, c.Conn(), from, to, false, dateMode, useTo, &size, false,
                            &marks);
    return first.Count();
}

void BM_KeywordSearch_Catalogue(benchmark::State& state)
{
    Catalogue& c = Shared();
    int64_t hits = 0;
    for (auto _ : state)
        hits = Search(c, "Berg See", "", "", 0, 0, 0);
    state.counters["hits"] = double(hits);
}

// Either word is enough for a hit: image 100 matches by "Berg", 140 by "See", and 350 by both but
// is counted once. Equal hits counters here and in the catalogue's benchmark show that both found
// the same number.
void BM_KeywordSearch_Sqlite3(benchmark::State& state)
{
    Catalogue& c = Shared();
    const std::string sql = kSearchHead + " and ( (e.keywords LIKE ? ESCAPE '\\' or e.keywords LIKE ? ESCAPE '\\') )";
    int64_t hits = 0;
    for (auto _ : state)
        hits = RunRaw(c.raw, sql, {"%Berg%", "%See%"}, {}, 0, false);
    state.counters["hits"] = double(hits);
}

void BM_RatingDateSearch_Catalogue(benchmark::State& state)
{
    Catalogue& c = Shared();
    int64_t hits = 0;
    for (auto _ : state)
        hits = Search(c, nullptr, "2012:01:01", "2012:06:30", 2, 1, 4);
    state.counters["hits"] = double(hits);
}

void BM_RatingDateSearch_Sqlite3(benchmark::State& state)
{
    Catalogue& c = Shared();
    // The text the catalogue runs: the end day's bound reaches to that day's last second.
    const std::string sql = kSearchHead + "and  e.datum >= ?  and  e.datum < ?  and e.rating>=? ";
    int64_t hits = 0;
    // The "~" sorts after the space that follows the day in a stored date, so "2012:06:30
    // 23:59:59" is still below the bound and "2012:07:01 00:00:00" is not.
    for (auto _ : state)
        hits = RunRaw(c.raw, sql, {"2012:01:01", "2012:06:30~"}, {4}, 0, false);
    state.counters["hits"] = double(hits);
}

void BM_FieldValuesWithCounts_Catalogue(benchmark::State& state)
{
    Catalogue& c = Shared();
    int64_t values = 0;
    for (auto _ : state) {
        CPtrList rows(true);
        // Both calls work on the same list, first for the distinct values and then for their
        // counts, so their order matters. Cities repeat every 300 images, so the folder's 10,000
        // images hold 300 of them.
        c.catalog->ListDistinctFieldValues(c.Conn(), kScopeFolder, 0, "city", &rows, 0, 0, 0);
        c.catalog->CountFieldValue(c.Conn(), kScopeFolder, 0, "city", &rows, 0, 0, 0);
        values = rows.Count();
    }
    state.counters["values"] = double(values);
}

void BM_FieldValuesWithCounts_Sqlite3(benchmark::State& state)
{
    Catalogue& c = Shared();
    int64_t values = 0;
    for (auto _ : state) {
        // The folder number goes in as firstArg, the only placeholder. Both queries are timed, but
        // only the first one's row count is kept.
        values = RunRaw(c.raw, "select distinct(e.city) from exifiptc e where e.files_id in (select id from files "
                               "where folder_id=?)", {}, {}, kScopeFolder, true);
        RunRaw(c.raw, "select e.city,count(*) from exifiptc e where e.files_id in (select id from files where "
                      "folder_id=?) group by 1", {}, {}, kScopeFolder, true);
    }
    state.counters["values"] = double(values);
}
}

// These benchmarks only read, so the library may choose the number of passes and the order does
// not change the data.
BENCHMARK(BM_KeywordSearch_Catalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordSearch_Sqlite3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatingDateSearch_Catalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatingDateSearch_Sqlite3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldValuesWithCounts_Catalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldValuesWithCounts_Sqlite3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
