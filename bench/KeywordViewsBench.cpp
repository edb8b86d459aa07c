// The keyword panes' hot paths on 1,000 marked images: a click on a keyword in the keyword list
// (its link given to or taken from every marked image and each image's keyword text rebuilt,
// in one transaction on the user-interface thread), and the keyword adapter's answer to a
// change of marks (the links of all marked images in one query, on its worker). And the keyword
// entry with 20,000 keywords in the catalogue: what one keystroke updates (the entry shows no
// suggestions, so the field's text is all), and what Enter does with the typed keywords. And the
// keyword structure built from 20,000 keywords on 10,000 files (the side panel builds it once at
// start, on the user-interface thread).
#include "core/BusCodes.h"
#include "views/organise/keywords/CKeyWordsListAdapter.h"
#include "views/organise/keywords/CKeyWordsStructureTree.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/keywords/CKeywordListClient.h"
#include "views/organise/keywords/ImageKeywordsRecord.h"
#include "views/organise/keywords/USwitchableEditKeyWordsView.h"
#include "views/organise/keywords/USwitchableKeyWordsView.h"

#include "BenchApp.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/KeywordListRow.h"
#include "core/CMarkedKeys.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/UTextView.h"
#include "platform/Window.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kImages = 1000;


// A catalogue of 1,000 files, each with a metadata row and the keywords "Sea" and "Beach".
std::vector<int64_t> Fill(CMainCatalog& catalogue)
{
    std::vector<int64_t> files;
    CScopedConnection connection(&catalogue, true);
    DbConnection& conn = *connection.get();
    MediumKey medium = catalogue.AddMedium(new CStringObject("/media"), &conn);
    FolderKey folder = catalogue.AddFolder(medium, 1, new CStringObject("/media/pics"), &conn);
    for (int i = 0; i < kImages; ++i) {
        bool changed = false, existed = false;
        const std::string path = "/media/pics/" + std::to_string(i) + ".jpg";
        FileKey file = catalogue.AddFile(medium, folder, new CStringObject(path.c_str()), 1, nullptr, &conn, &changed,
                                         &existed);
        catalogue.Query("insert into exifiptc (files_id) values (?)", {file}, &conn);
        catalogue.AddImageKeywordText(&conn, file, "Sea, Beach", 0);
        files.push_back(file);
    }
    catalogue.AddKeyword(&conn, 0, new CStringObject("Mountain"));
    return files;
}

CMarkedKeys* Marked(const std::vector<int64_t>& files) { return new CMarkedKeys(0, files); }



// One click on "Mountain": given to all 1,000 marked images, then (next iteration) taken away.
void ToggleKeyword(benchmark::State& state)
{
    bench::BenchApp app(bench::ScratchFolder("keywordtoggle"));
    const std::vector<int64_t> files = Fill(*app.catalogue);
    CKeyWordsViewDataAdapter adapter(app.catalogue.get());
    USwitchableKeyWordsView view(&app, nullptr, 30203, 0, 0, 300, 600, 0, true, nullptr);
    adapter.SetClient(&view);
    adapter.RequestKeywordList(0, true);
    adapter.HandleMessage(261, 0, 0, reinterpret_cast<BusWord>(Marked(files)));
    KeywordListRow* mountain = nullptr;
    bench::WaitUntil([&] {
        CKeyWordsListAdapter* shown = view.GetCurrentAdapter();
        if (!shown || !shown->GetImageList()) return false;
        for (int32_t i = 0; i < shown->GetRowCount(); ++i) {
            auto* row = static_cast<KeywordListRow*>(shown->GetRow(i));
            if (std::strcmp(row->keyword, "Mountain") == 0) mountain = row;
        }
        return mountain != nullptr;
    });
    if (!mountain) {
        state.SkipWithError("the keyword list did not arrive");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(view.ToggleKeyword(mountain));
    adapter.SetClient(nullptr);
}
BENCHMARK(ToggleKeyword)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Counts what the adapter hands over.
class Counter : public CKeywordListClient
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
    {
        if (code == 265) delete reinterpret_cast<ImageKeywordsRecord*>(object);
        ++answers;
        return true;
    }
    void RefreshDisplay() override {}
    std::atomic<int> answers{0};
};

// The marks of 1,000 images, from the request to the answer (the worker's pauses included).
void MarksOfImages(benchmark::State& state)
{
    bench::BenchApp app(bench::ScratchFolder("keywordmarks"));
    const std::vector<int64_t> files = Fill(*app.catalogue);
    CKeyWordsViewDataAdapter adapter(app.catalogue.get());
    Counter client;
    adapter.SetClient(&client);
    for (auto _ : state) {
        const int before = client.answers.load();
        adapter.HandleMessage(261, 0, 0, reinterpret_cast<BusWord>(Marked(files)));
        bench::WaitUntil([&] { return client.answers.load() > before; });
    }
    adapter.SetClient(nullptr);
}
BENCHMARK(MarksOfImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// A catalogue with the given number of keywords ("keyword00000" ...) and one image.
int64_t FillKeywords(CMainCatalog& catalogue, int32_t keywords)
{
    CScopedConnection connection(&catalogue, true);
    DbConnection& conn = *connection.get();
    MediumKey medium = catalogue.AddMedium(new CStringObject("/media"), &conn);
    FolderKey folder = catalogue.AddFolder(medium, 1, new CStringObject("/media/pics"), &conn);
    bool changed = false, existed = false;
    FileKey file = catalogue.AddFile(medium, folder, new CStringObject("/media/pics/0.jpg"), 1, nullptr, &conn,
                                     &changed, &existed);
    catalogue.Query("insert into exifiptc (files_id) values (?)", {file}, &conn);
    char text[32];
    for (int32_t i = 0; i < keywords; ++i) {
        std::snprintf(text, sizeof text, "keyword%05d", i);
        catalogue.Query("insert into exifkeywords (typeoflist, keyword) values (0, ?)", {text}, &conn);
    }
    return file;
}

// The keyword entry of a catalogue with state.range(0) keywords, enabled for catalogue files,
// with the one image marked.
struct EntryFixture {
    explicit EntryFixture(benchmark::State& state, const char* name)
        : app(bench::ScratchFolder(name), true), file(FillKeywords(*app.catalogue, int32_t(state.range(0)))),
          view(&app, app.GetMainWindow(), 30204, 0, 0, 300, 200, 0, true, nullptr)
    {
        view.HandleMessage(bus::kKeywordListType, 0, 0, 0);
        view.HandleMessage(bus::kMarkedToKeywordEntry, 0, 0,
                           reinterpret_cast<BusWord>(Marked({file})));
    }
    bench::BenchApp app;
    int64_t file;
    USwitchableEditKeyWordsView view;
};

// One keystroke in the keyword field: key down, the character, key up (which the field passes
// to its listener). Nothing is looked up while typing, so the keyword count should not matter.
void TypeIntoKeywordField(benchmark::State& state)
{
    EntryFixture fixture(state, "keywordtyping");
    UTextView* entry = fixture.view.GetField();
    HWND field = entry->GetHwnd();
    SendMessageA(field, WM_CHAR, WPARAM('a'), 0);
    if (!field || !entry->GetText() || std::strcmp(entry->GetText(), "a") != 0) {
        state.SkipWithError("the keyword field takes no typed text");
        return;
    }
    entry->SetText(new CStringObject(""));
    int32_t typed = 0;
    for (auto _ : state) {
        const char c = char('a' + typed % 26);
        SendMessageA(field, WM_KEYDOWN, WPARAM(c - 'a' + 'A'), 0);
        SendMessageA(field, WM_CHAR, WPARAM(c), 0);
        SendMessageA(field, WM_KEYUP, WPARAM(c - 'a' + 'A'), 0);
        if (++typed % 200 == 0) fixture.view.GetField()->SetText(new CStringObject(""));   // below the 256 limit
    }
    state.counters["keywords"] = double(state.range(0));
}
BENCHMARK(TypeIntoKeywordField)->Arg(0)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Enter in the keyword field: "alpha, keyword12345,,Omega," stored for catalogue files (each
// piece looked up among the keywords ignoring case), linked to the marked image, the image's
// keyword text rebuilt, the recent list trimmed and reloaded, the field cleared.
void EnterTypedKeywords(benchmark::State& state)
{
    EntryFixture fixture(state, "keywordenter");
    const char* typed = "alpha, keyword12345,,Omega,";
    for (auto _ : state) {
        fixture.view.GetField()->SetText(new CStringObject(typed));
        fixture.view.HandleMessage(USwitchableEditKeyWordsView::kFieldId, 0, 0,
                                   reinterpret_cast<BusWord>(new CStringObject(typed)));
    }
    state.counters["keywords"] = double(state.range(0));
}
BENCHMARK(EnterTypedKeywords)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);

// 20,000 keywords of the catalogue files, each on 1 to 5 of 10,000 files (about 60,000 links),
// and a few broad keywords on many files, so that some nodes get children.
void FillStructure(CMainCatalog& catalogue)
{
    CScopedConnection connection(&catalogue, true);
    DbConnection& conn = *connection.get();
    char text[32];
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (int32_t i = 0; i < 20000; ++i) {
        std::snprintf(text, sizeof text, "keyword%05d", i);
        catalogue.Query("insert into exifkeywords (typeoflist, keyword) values (0, ?)", {text}, &conn);
        const int64_t id = int64_t(i) + 1;
        const int32_t files = i < 20 ? 2000 : int32_t(1 + next() % 5);
        for (int32_t k = 0; k < files; ++k)
            catalogue.Query("insert or ignore into exifkeywords_files (exifkeywords_id, files_id) values (?, ?)",
                            {id, int64_t(1 + next() % 10000)}, &conn);
    }
}

void BuildKeywordStructure(benchmark::State& state)
{
    bench::BenchApp app(bench::ScratchFolder("keywordstructure"));
    FillStructure(*app.catalogue);
    int32_t rows = 0;
    for (auto _ : state) {
        CKeyWordsStructureTree tree(app.catalogue.get());
        tree.Build(0);
        CPtrList flattened(true);
        rows = tree.Flatten(&flattened);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BuildKeywordStructure)->Unit(benchmark::kMillisecond);

}  // namespace


int main(int argc, char** argv) { return bench::RunOffscreen(argc, argv); }
