// The keyword text search and the rating search on the million-picture catalogue
// ($TOVIX_MILLION_DIR, made by bench_MillionCatalogue). The statement lines open it read-only:
// nothing they do writes to the file. Each line runs a search's statement as the catalogue runs it for the search view
// (the hits' keys and media; the grid reads the records of the cells it shows by key) through
// plain sqlite3, every row stepped and every column read:
// - the trigram table asked for every trigram of each term (the phrase, as before),
// - the trigram table asked for the terms' rarer trigrams only (as now; the counting of each
//   trigram's rows is part of the time),
// - every metadata row read with LIKE (no trigram table), the peer without an index,
// - a rating: the metadata rows of the rating's index and each hit's file from the hit index,
//   beside the rating index alone.
// The search text is $TOVIX_SEARCH_TEXT, by default two keywords that share most of their
// text with every other keyword ("Keyword199 Keyword198", 11,000 hits).
// Beside them the whole search as a person sees it: from Search to the last hit in the result
// grid, on the threads and processors the program runs it on (BM_KeywordSearchToGrid). That one
// opens the catalogue as the program does, for reading and writing (a catalogue without the
// search's indexes gets them on open): give it a copy of the million-picture file.
#include "BenchApp.h"
#include "app/TovixEntry.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/KeywordTextCandidates.h"
#include "catalogue/SqlLikePattern.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CThreadBase.h"
#include "platform/KernelSync.h"
#include "search/CCriteriaSearch.h"
#include "search/SwitchableSuchergebnisView.h"
#include "ui/UControlHelpers.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::string SearchText()
{
    const char* given = std::getenv("TOVIX_SEARCH_TEXT");
    return given && *given ? given : "Keyword199 Keyword198";
}

std::vector<std::string> Terms(const std::string& text)
{
    std::vector<std::string> terms;
    size_t start = 0;
    while (start < text.size()) {
        size_t blank = text.find(' ', start);
        if (blank == std::string::npos)
            blank = text.size();
        if (blank > start)
            terms.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return terms;
}

std::string MillionFolder()
{
    const char* folder = std::getenv("TOVIX_MILLION_DIR");
    return folder && *folder ? folder : (std::filesystem::temp_directory_path() / "tovix-bench-million").string();
}

class ReadOnlyMillion
{
public:
    ReadOnlyMillion()
    {
        const std::string file = MillionFolder() + "/" + CMainCatalog::kFileName;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~ReadOnlyMillion() { sqlite3_close(db); }

    bool IsOpen() const { return db != nullptr; }

    // Steps the statement with the texts bound, reads every column; the row count or -1.
    int64_t Rows(const std::string& sql, const std::vector<std::string>& texts) const
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return -1;
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(statement, int(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
        int64_t rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, c));
            ++rows;
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // The count the search makes of a trigram table question's rows, up to a limit.
    int64_t Count(const std::string& match, int64_t limit) const
    {
        sqlite3_stmt* statement = nullptr;
        int64_t rows = 0;
        if (sqlite3_prepare_v2(db, KeywordTextCandidates::kCountStatement, -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, match.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(statement, 2, limit);
            if (sqlite3_step(statement) == SQLITE_ROW)
                rows = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* db = nullptr;
};

const ReadOnlyMillion& Million()
{
    static ReadOnlyMillion million;
    return million;
}

// The key statement of a keyword text search; with a MATCH question the trigram table's rows
// drive, without one every metadata row is read. The LIKE patterns follow the question.
std::string KeyStatement(bool trigramTable, size_t terms)
{
    std::string sql = trigramTable ? "SELECT e.files_id,f.medien_id FROM exifiptc_keywordtext k CROSS JOIN exifiptc e "
                                     "CROSS JOIN files f INDEXED BY idx_files_searchhit where k.keywords MATCH ? and "
                                     "e.id=k.rowid and "
                                   : "SELECT e.files_id,f.medien_id FROM exifiptc e CROSS JOIN files f INDEXED BY "
                                     "idx_files_searchhit where ";
    sql += "f.id=e.files_id and f.medien_id in (select id from medien where aktiviert=1) and (";
    for (size_t t = 0; t < terms; ++t)
        sql += std::string(t ? " or " : "") + "e.keywords LIKE ? ESCAPE '\\'";
    return sql + ")";
}

std::vector<std::string> LikePatterns(const std::vector<std::string>& terms)
{
    std::vector<std::string> patterns;
    for (const std::string& term : terms)
        patterns.push_back(ContainsLikePattern(term));
    return patterns;
}

void Report(benchmark::State& state, int64_t hits)
{
    if (hits < 0)
        state.SkipWithError("the statement failed (no catalogue in $TOVIX_MILLION_DIR?)");
    state.counters["hits"] = double(hits);
}

// Every trigram of every term, as the search asked before.
void BM_KeywordTextEveryTrigram(benchmark::State& state)
{
    const ReadOnlyMillion& m = Million();
    const std::vector<std::string> terms = Terms(SearchText());
    int64_t hits = -1;
    for (auto _ : state) {
        std::string match;
        for (const std::string& term : terms)
            match += (match.empty() ? "" : " OR ") + KeywordTextCandidates::Quoted(term);
        std::vector<std::string> values{match};
        for (const std::string& pattern : LikePatterns(terms))
            values.push_back(pattern);
        hits = m.Rows(KeyStatement(true, terms.size()), values);
    }
    Report(state, hits);
}
BENCHMARK(BM_KeywordTextEveryTrigram)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rarer trigrams only, as the search asks now: the counts are part of the time.
void BM_KeywordTextRareTrigrams(benchmark::State& state)
{
    const ReadOnlyMillion& m = Million();
    const std::vector<std::string> terms = Terms(SearchText());
    int64_t hits = -1;
    std::string match;
    for (auto _ : state) {
        match = KeywordTextCandidates::MatchQuery(
            terms, [&](const std::string& question, int64_t limit) { return m.Count(question, limit); });
        std::vector<std::string> values{match};
        for (const std::string& pattern : LikePatterns(terms))
            values.push_back(pattern);
        hits = m.Rows(KeyStatement(true, terms.size()), values);
    }
    Report(state, hits);
    state.SetLabel(match);
}
BENCHMARK(BM_KeywordTextRareTrigrams)->Unit(benchmark::kMillisecond)->UseRealTime();

// The counts alone: what choosing the rarer trigrams adds to a search.
void BM_KeywordTextRareTrigramCounts(benchmark::State& state)
{
    const ReadOnlyMillion& m = Million();
    const std::vector<std::string> terms = Terms(SearchText());
    std::string match;
    for (auto _ : state)
        match = KeywordTextCandidates::MatchQuery(
            terms, [&](const std::string& question, int64_t limit) { return m.Count(question, limit); });
    state.SetLabel(match);
}
BENCHMARK(BM_KeywordTextRareTrigramCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every metadata row read with LIKE.
void BM_KeywordTextEveryRow(benchmark::State& state)
{
    const ReadOnlyMillion& m = Million();
    const std::vector<std::string> terms = Terms(SearchText());
    int64_t hits = -1;
    for (auto _ : state)
        hits = m.Rows(KeyStatement(false, terms.size()), LikePatterns(terms));
    Report(state, hits);
}
BENCHMARK(BM_KeywordTextEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A rating's key statement as the search runs it (rating 5, every active medium).
void BM_RatingKeys(benchmark::State& state)
{
    const ReadOnlyMillion& m = Million();
    int64_t hits = -1;
    for (auto _ : state)
        hits = m.Rows("SELECT e.files_id,f.medien_id FROM exifiptc e CROSS JOIN files f INDEXED BY idx_files_searchhit "
                      "where f.id=e.files_id and f.medien_id in (select id from medien where aktiviert=1) and "
                      "e.rating=5",
                      {});
    Report(state, hits);
}
BENCHMARK(BM_RatingKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The rating's index alone: what the rows of the rating cost without their files.
void BM_RatingIndexAlone(benchmark::State& state)
{
    const ReadOnlyMillion& m = Million();
    int64_t hits = -1;
    for (auto _ : state)
        hits = m.Rows("SELECT e.id FROM exifiptc e where e.rating=5", {});
    Report(state, hits);
}
BENCHMARK(BM_RatingIndexAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// --- the whole search as a person sees it ---

// The image search view's worker: started by the form's thread, kept to the second processor
// as the view keeps it, at the workers' priority.
class SearchWorker : public CThreadBase
{
public:
    SearchWorker(CMainCatalog* catalogue, ImageSearchForm form) : catalogue(catalogue), form(std::move(form)) {}
    ~SearchWorker() override { Kill(INFINITE); }   // the search reads the form below
    DWORD Run() override
    {
        CCriteriaSearch::Run(catalogue, form);
        ended = std::chrono::steady_clock::now();
        return 0;
    }
    std::chrono::steady_clock::time_point ended;

private:
    CMainCatalog* catalogue;
    ImageSearchForm form;
};

// From Search to the last hit in the result grid (its count and its title), the keyword text
// search of $TOVIX_SEARCH_TEXT run as the program runs it: the search on the search view's
// worker (processor 1), the hits handed over the bus to the real result grid, whose worker
// (processor 0) takes the batches and draws; this thread stands for the user-interface thread
// (kept to the same two processors as the program's) and carries the title over. The counters:
// the first screen in the grid, the search's own end, the last hit in the grid's list, the
// title with the whole count. The peer is the key statement from sqlite3 alone
// (BM_KeywordTextRareTrigrams). Argument 1: the search's thread on every processor of the
// process instead of the second.
void BM_KeywordSearchToGrid(benchmark::State& state)
{
    DWORD_PTR allowed = 0, present = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &allowed, &present);
    const DWORD_PTR before = SetThreadAffinityMask(GetCurrentThread(), tovix_entry::UserInterfaceProcessors(allowed));
    // The application with a main window, on the million-picture catalogue, opened as the
    // catalogue benchmark opens it (the search and the grid only read).
    bench::BenchApp host(MillionFolder(), true);
    CControler controler;
    g_controler = &controler;
    using Grid = SwitchableSuchergebnisView;
    auto grid = std::make_unique<Grid>(&host, Grid::kViewId, 0, 0, 4 * 165 + 20, 4 * 223 + 40, 0, true);
    grid->Subclass(grid.get());
    grid->SetupTitleBar(true);
    grid->SetSize(4 * 165 + 20, 4 * 223 + 40);
    controler.AddListener(grid.get());
    grid->Show();
    const auto pump = [&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        controler.PumpTimerTick();
    };
    const auto title = [&] { return grid->GetTitle() && grid->GetTitle()->CStr() ? std::string(grid->GetTitle()->CStr()) : ""; };
    ImageSearchForm form;
    form.textRows.emplace_back("e.keywords", SearchText());
    // A first search untimed: the hit count, the catalogue's pages warm as for the others.
    int32_t hits = -1;
    {
        SearchWorker first(host.catalogue.get(), form);
        first.Start();
        first.Wait();
        // Every batch has been handed over: the grid has taken them once its title has settled.
        bench::WaitUntil([&] {
            pump();
            const std::string count = std::to_string(grid->GetCount());
            const std::string shown = title();
            return grid->GetState() == Grid::State::kIdle && grid->GetCount() > 0 && shown.size() > count.size() &&
                   shown.compare(shown.size() - count.size(), count.size(), count) == 0;
        });
        for (int i = 0; i < 100; ++i, Sleep(2)) pump();
        hits = grid->GetCount();
    }
    char whole[128];
    std::snprintf(whole, sizeof whole, "%s %d", ui::LanguageText(Grid::kTitleText), hits);
    double firstMs = 0, searchMs = 0, listMs = 0, titleMs = 0;
    bool complete = true;
    for (auto _ : state) {
        controler.Send(bus::kClearSearchResults, 0, 0, 0);
        pump();
        SearchWorker search(host.catalogue.get(), form);
        const auto start = std::chrono::steady_clock::now();
        const std::chrono::steady_clock::time_point none{};
        std::chrono::steady_clock::time_point first{}, listed{}, titled{};
        search.Start();
        search.SetAffinity(state.range(0) == 0 ? 2 : allowed);
        complete = bench::WaitUntil([&] {
            pump();
            const auto now = std::chrono::steady_clock::now();
            const int32_t count = grid->GetCount();
            if (count > 0 && first == none)
                first = now;
            if (count == hits && listed == none)
                listed = now;
            if (listed != none && titled == none && title() == whole)
                titled = now;
            return titled != none;
        }) && complete;
        search.Wait();
        if (!complete) {
            std::fprintf(stderr, "%d hits, the grid %d, its title \"%s\"\n", hits, grid->GetCount(), title().c_str());
            break;
        }
        firstMs += std::chrono::duration<double, std::milli>(first - start).count();
        searchMs += std::chrono::duration<double, std::milli>(search.ended - start).count();
        listMs += std::chrono::duration<double, std::milli>(listed - start).count();
        titleMs += std::chrono::duration<double, std::milli>(titled - start).count();
    }
    controler.RemoveListener(grid.get());
    grid.reset();
    g_controler = nullptr;
    SetThreadAffinityMask(GetCurrentThread(), before);
    if (!complete)
        state.SkipWithError("the grid did not show every hit");
    const double n = double(state.iterations());
    state.counters["hits"] = hits;
    state.counters["first_screen_ms"] = firstMs / n;
    state.counters["search_ms"] = searchMs / n;
    state.counters["last_hit_ms"] = listMs / n;
    state.counters["title_ms"] = titleMs / n;
}
BENCHMARK(BM_KeywordSearchToGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
}

int main(int argc, char** argv) { return bench::RunOffscreen(argc, argv); }
