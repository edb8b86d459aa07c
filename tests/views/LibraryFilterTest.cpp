// The library filter: how a column shows its values, the queries it builds (bound values,
// keywords through the keyword links, sort terms, the toggle), and the whole road from a
// scope through the data adapter to the grid and the strip, with a real catalogue.
#include "views/browse/grid/FolderContentView.h"
#include "core/BusCodes.h"
#include "views/organise/library/CFilterValueListAdapter.h"
#include "views/organise/library/CLibraryDataAdapter.h"
#include "views/organise/library/LibraryFilterView.h"
#include "views/browse/grid/CPictureList.h"

#include "catalogue/CScopedConnection.h"
#include "catalogue/FilterValueRow.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "core/CInt64Range.h"
#include "ui/UControlHelpers.h"
#include "ui/UListView.h"
#include "ui/UScrollBar.h"
#include "views/support/ViewsTestApp.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using viewstest::Recorder;
using viewstest::TestApp;
using viewstest::WaitFor;

namespace {

std::string Cell(CFilterValueListAdapter& adapter, int row, int column)
{
    char buffer[1024] = "unchanged";
    adapter.GetCellText(buffer, row, column);
    return buffer;
}

}  // namespace

TEST(FilterValueListAdapter, ShowsEachFieldReadably)
{
    TestApp app;   // the language texts
    const std::string none = ui::LanguageText(943);
    const std::string seconds = ui::LanguageText(1204);
    struct Case {
        int field;
        const char* value;
        std::string shown;
    };
    const Case cases[] = {
        {6, "0.004", "1/250 " + seconds}, {6, "0.5", "1/2 " + seconds}, {6, "1.3", "1.30 " + seconds},
        {6, "0", none},
        {4, "25", ui::LanguageText(1)}, {4, "89", std::string(ui::LanguageText(1)) + ui::LanguageText(1004)},
        {4, "16", ui::LanguageText(0)}, {4, "-1", none},
        {9, "-1", ui::LanguageText(913)}, {9, "0", none}, {9, "2.5", "2.50 m"},
        {41, "7", ui::LanguageText(1278)}, {41, "-2", ui::LanguageText(1273)}, {42, "2", ui::LanguageText(1265)},
        {18, "05.03.2013", "05.03.2013"}, {18, "5.3.2013", none},
        {5, "50", "50.0 mm"}, {7, "2.8", "f / 2.8"}, {8, "200", "200"}, {8, "0", none},
        {12, "1", ui::LanguageText(917)}, {12, "9", ui::LanguageText(920)}, {13, "5", ui::LanguageText(923)},
        {14, "7", none}, {20, "2", "CMYK"}, {20, "9", none}, {2, "4000", "4000 Pixel"}, {0, "", none},
        {34, "100% O'Neil", "100% O'Neil"},
    };
    for (const Case& c : cases) {
        CFilterValueListAdapter adapter("t", "f", c.field);
        auto* rows = new CPtrList(true);
        FilterValueRow* total = FilterValueRow::Create("All", "");
        total->kind = 1;
        rows->Add(total);
        FilterValueRow* row = FilterValueRow::Create(c.value, c.value);
        row->count = 4;
        rows->Add(row);
        adapter.SetRows(rows);
        if (c.value[0]) {
            EXPECT_EQ(Cell(adapter, 1, 0), c.shown) << c.field << " " << c.value;
        } else {
            EXPECT_EQ(Cell(adapter, 1, 0), " ");   // an empty value shows one blank
        }
        EXPECT_EQ(Cell(adapter, 1, 1), "4");
        EXPECT_EQ(Cell(adapter, 0, 0), "All");
        EXPECT_EQ(Cell(adapter, 0, 1), "0");   // the total row shows its total, also 0
        EXPECT_EQ(Cell(adapter, 5, 0), "unchanged");
        row->count = -1;
        EXPECT_EQ(Cell(adapter, 1, 1), " ");
    }
}

// A preferences file of its own, so that the stored fields of the columns can be set.
class FilterPrefsApp : public TestApp
{
public:
    FilterPrefsApp() : prefs((folder + "/").c_str()) {}
    CPrefsStore* GetPrefsStore() override { return &prefs; }
    CPrefsStore prefs;
};

// Counts the messages the filter tells the data adapter with.
class FilterBusCount : public CRootObject
{
public:
    FilterBusCount() { g_controler->AddListener(this); }
    ~FilterBusCount() override { g_controler->RemoveListener(this); }
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        if (code == bus::kRefreshFilterColumns || code == bus::kRequeryFilter) codes.push_back(code);
        return false;
    }
    std::vector<int32_t> codes;
};

TEST(LibraryFilterViewStart, StoredFieldsAreClampedAndTheToggleColoursTheValues)
{
    FilterPrefsApp app;
    app.prefs.SetInt("libraryfilterview_lastfilter.a", -7, -1);
    app.prefs.SetInt("libraryfilterview_lastfilter.b", 99, -1);
    auto filter = std::make_unique<LibraryFilterView>(&app, LibraryFilterView::kViewId, 10, 10, 800, 300, 0, true);
    filter->Subclass(filter.get());
    filter->CreateTitleControls(true);
    filter->SetSize(800, 300);
    auto adapterOf = [&](int column) {
        return dynamic_cast<CFilterValueListAdapter*>(filter->GetColumn(column)->GetAdapter());
    };
    const std::string noField = ui::LanguageText(1201);
    // Below the range: no field; above it: the last field, the colour label. The columns
    // without a stored field start with none, and every column starts without values.
    const struct {
        int column;
        int field;
        std::string title;
    } columns[] = {{0, -1, noField}, {1, 42, filter->GetField(42).displayText}, {2, -1, noField}, {3, -1, noField}};
    for (const auto& c : columns) {
        CFilterValueListAdapter* adapter = adapterOf(c.column);
        ASSERT_NE(adapter, nullptr) << c.column;
        EXPECT_EQ(adapter->GetFieldIndex(), c.field) << c.column;
        EXPECT_EQ(std::string(adapter->GetTitle()), c.title) << c.column;
        EXPECT_EQ(adapter->GetRowCount(), 0) << c.column;
    }
    EXPECT_STREQ(filter->GetField(42).fieldName, "farblabel");
    EXPECT_TRUE(filter->IsFilterOn());

    FilterBusCount bus;
    filter->HandleMessage(LibraryFilterView::kToggleId, 0, 0, 0);
    EXPECT_EQ(bus.codes, std::vector<int32_t>{253});
    EXPECT_FALSE(filter->IsFilterOn());
    for (int k = 0; k < LibraryFilterView::kColumnCount; ++k)
        EXPECT_EQ(adapterOf(k)->GetRowTextColor(nullptr), LibraryFilterView::kOffColor) << k;
    // A column refreshed while the filter is off shows its values in the dim colour.
    app.AddImage(5, "/m/a.jpg", "A", "");
    filter->SetScope(5, 0, 0, 0, 0);
    // The scope fills the column with a field; those without one stay empty beside it.
    EXPECT_EQ(adapterOf(1)->GetRowCount(), 2);   // the total row and the colour label 0
    EXPECT_EQ(adapterOf(0)->GetRowCount(), 0);
    filter->ChooseField(2, 1);
    EXPECT_EQ(bus.codes, (std::vector<int32_t>{253, 253}));
    EXPECT_EQ(adapterOf(2)->GetFieldIndex(), 1);
    EXPECT_EQ(adapterOf(2)->GetRowCount(), 2);   // the total row and "A"
    EXPECT_EQ(adapterOf(2)->GetRowTextColor(nullptr), LibraryFilterView::kRefreshedOffColor);
    filter->HandleMessage(LibraryFilterView::kToggleId, 1, 0, 0);
    EXPECT_TRUE(filter->IsFilterOn());
    EXPECT_EQ(adapterOf(2)->GetRowTextColor(nullptr), LibraryFilterView::kOnColor);
}

TEST(LibraryFilterViewStart, EachListIsAsWideAsItsValueColumnAndInsideTheView)
{
    // The middle column of a 1024-wide window gives the filter about 300 pixels: four lists side
    // by side would be narrower than their value columns, their titles ("(no field)") cut at the
    // lists' edge. Wide enough, the four stand in one row.
    FilterPrefsApp app;
    auto filter = std::make_unique<LibraryFilterView>(&app, LibraryFilterView::kViewId, 10, 10, 800, 300, 0, true);
    filter->Subclass(filter.get());
    const struct {
        int width, height, rows;
    } cases[] = {{300, 200, 2}, {800, 200, 1}, {1200, 300, 1}};
    for (const auto& c : cases) {
        filter->SetSize(c.width, c.height);
        std::set<int> tops;
        for (int k = 0; k < LibraryFilterView::kColumnCount; ++k) {
            UListView* list = filter->GetColumn(k);
            SCOPED_TRACE(std::to_string(c.width) + " wide, list " + std::to_string(k));
            EXPECT_GE(list->GetWidth(), list->GetColumnWidth(0));
            EXPECT_LE(list->GetX() + list->GetWidth(), c.width - 6);
            EXPECT_LE(26 + list->GetY() + list->GetHeight(), c.height);
            tops.insert(list->GetY());
        }
        EXPECT_EQ(static_cast<int>(tops.size()), c.rows) << c.width;
    }
}

class FilterRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filter = std::make_unique<LibraryFilterView>(&app, LibraryFilterView::kViewId, 10, 10, 800, 300, 0, true);
        filter->Subclass(filter.get());
        filter->CreateTitleControls(true);
        filter->SetSize(800, 300);
        grid = std::make_unique<FolderContentView>(&app, FolderContentView::kViewId, 0, 320, 700, 400, 0, true);
        grid->Subclass(grid.get());
        grid->SetSize(700, 400);
        adapter = std::make_unique<CLibraryDataAdapter>(&app);
        adapter->SetFilterView(filter.get());
        adapter->SetGridView(grid.get());
        adapter->SetStripView(&strip);
    }
    void TearDown() override
    {
        adapter.reset();
        grid.reset();
        filter.reset();
    }
    // The file names of the last list the strip received.
    std::vector<std::string> StripNames(size_t reports)
    {
        std::vector<std::string> names;
        if (!WaitFor([&] { return StripLists() >= reports && adapter->IsIdle(); })) return {"(nothing delivered)"};
        auto all = strip.Reports();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->code == bus::kStripInstall) {
                names = NamesOf(*reinterpret_cast<CPictureList*>(it->c));
                break;
            }
        std::sort(names.begin(), names.end());
        return names;
    }
    size_t StripLists()
    {
        size_t n = 0;
        for (const auto& r : strip.Reports()) n += r.code == bus::kStripInstall;
        return n;
    }
    std::vector<std::string> Rows(int column)
    {
        auto* a = dynamic_cast<CFilterValueListAdapter*>(filter->GetColumn(column)->GetAdapter());
        std::vector<std::string> out;
        for (int i = 0; a && i < a->GetRowCount(); ++i) out.push_back(Cell(*a, i, 0) + "=" + Cell(*a, i, 1));
        return out;
    }
    // Selects the row showing the text in a column and clicks it.
    void Choose(int column, const std::string& shown)
    {
        auto* a = dynamic_cast<CFilterValueListAdapter*>(filter->GetColumn(column)->GetAdapter());
        ASSERT_NE(a, nullptr);
        for (int i = 1; i < a->GetRowCount(); ++i)
            if (Cell(*a, i, 0) == shown) {
                filter->GetColumn(column)->SelectRow(i);
                filter->HandleMessage(LibraryFilterView::kFirstColumnId + 3 * column, UListView::kRowClicked, 0, 0);
                return;
            }
        ADD_FAILURE() << "no row " << shown;
    }
    // The file names of a strip list's keys, in its order, read as the strip reads them.
    std::vector<std::string> NamesOf(const CPictureList& list)
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        app.catalogue->OpenConnection(&conn);
        std::vector<int64_t> keys;
        for (int32_t i = 0; i < list.Count(); ++i) keys.push_back(list.KeyAt(i));
        std::map<int64_t, std::string> names;
        app.catalogue->ReadImagesByKey(&conn, list.Kind(), keys, [&](CImageRecord* record) {
            names[record->CatalogKey()] = record->filename;
            delete record;
        });
        app.catalogue->CloseConnection(&conn);
        std::vector<std::string> inOrder;
        for (int64_t key : keys) inOrder.push_back(names.count(key) ? names[key] : "(key " + std::to_string(key) + " not read)");
        return inOrder;
    }
    int64_t FileCount()
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        app.catalogue->OpenConnection(&conn);
        int64_t n = -1;
        app.catalogue->QueryInt64(&conn, "select count(*) from files", &n);
        app.catalogue->CloseConnection(&conn);
        return n;
    }

    TestApp app;
    Recorder strip;
    std::unique_ptr<LibraryFilterView> filter;
    std::unique_ptr<FolderContentView> grid;
    std::unique_ptr<CLibraryDataAdapter> adapter;
};

TEST_F(FilterRoad, ColumnCountsAndAClickNarrowTheImages)
{
    for (const char* name : {"a1", "a2", "a3"}) app.AddImage(5, std::string("/m/") + name + ".jpg", "A", "");
    for (const char* name : {"b1", "b2"}) app.AddImage(5, std::string("/m/") + name + ".jpg", "B", "");
    app.AddImage(6, "/m/other.jpg", "A", "");   // another folder: outside the scope
    filter->ChooseField(0, 1);                 // camera model
    adapter->QueueScope(5, 0);
    EXPECT_EQ(StripNames(1).size(), 5u);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{std::string(ui::LanguageText(1202)) + "=5", "A=3", "B=2"}));
    ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == 5; }));

    Choose(0, "A");
    EXPECT_EQ(StripNames(2), (std::vector<std::string>{"/m/a1.jpg", "/m/a2.jpg", "/m/a3.jpg"}));
    ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == 3; }));

    // With the toggle off the same choice narrows nothing.
    filter->HandleMessage(LibraryFilterView::kToggleId, 0, 0, 0);
    adapter->QueueRequery();
    EXPECT_EQ(StripNames(3).size(), 5u);
}

// The columns are the window's: the adapter's threads count each scope's values and build the
// columns' lists, and the window's thread installs and draws them. This thread reads the
// columns all the while scopes are counted one after the other (ThreadSanitizer watches), and
// they end with the last scope's counts.
TEST_F(FilterRoad, ColumnsReadWhileScopesAreCountedEndWithTheLastScope)
{
    for (const char* name : {"a1", "a2"}) app.AddImage(5, std::string("/m/") + name + ".jpg", "A", "");
    app.AddImage(6, "/m/b1.jpg", "B", "");
    filter->ChooseField(0, 1);   // camera model
    for (int round = 0; round < 12; ++round) ASSERT_EQ(adapter->QueueScope(round % 2 == 0 ? 5 : 6, 0), 1);
    ASSERT_TRUE(WaitFor([&] {
        Rows(0);   // as the window's thread reads them to draw
        return adapter->IsIdle();
    }));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{std::string(ui::LanguageText(1202)) + "=1", "B=1"}));
}

// A folder large enough to be read whole has its counts made ahead on the filter's own thread,
// without a click, for the fields of its columns: the first click then finds them kept, without
// counting. A folder too small for that is left to be counted when clicked, as before.
TEST_F(FilterRoad, CountsOfALargeScopeAreMadeAheadAndTheFirstClickFindsThem)
{
    for (int k = 0; k < 12; ++k)
        app.AddImage(5, "/m/a" + std::to_string(k) + ".jpg", k % 3 ? "A" : "B", k % 2 ? "Sea" : "Sea, Beach");
    app.AddImage(6, "/m/other.jpg", "C", "");
    filter->ChooseField(0, 1);    // camera model
    filter->ChooseField(1, 21);   // keywords
    auto keptFields = [&](int64_t folder) {
        CScopedConnection connection(app.catalogue.get());
        int64_t n = -1;
        app.catalogue->QueryInt64(connection.get(),
                                  "select count(*) from filtercount_field where mode=0 and filled=1 and scope=?", &n,
                                  {folder});
        return n;
    };
    EXPECT_FALSE(filter->SetScopeFromKeptCounts(5, 0, 0, 0, 0));
    ASSERT_TRUE(filter->HandleMessage(bus::kKeepFilterCounts, 0, 0, 0));
    // The limit only ends a hang.
    auto waitUntilKept = [&](int64_t folder) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (keptFields(folder) != 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return keptFields(folder);
    };
    ASSERT_EQ(waitUntilKept(5), 2);
    EXPECT_EQ(keptFields(6), 0);

    const std::string all = ui::LanguageText(1202);
    EXPECT_TRUE(filter->SetScopeFromKeptCounts(5, 0, 0, 0, 0));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{all + "=12", "A=8", "B=4"}));
    EXPECT_EQ(Rows(1), (std::vector<std::string>{all + "=12", "Beach=6", "Sea=12"}));
    EXPECT_FALSE(filter->SetScopeFromKeptCounts(6, 0, 0, 0, 0));
    // The click itself: the grid gets the folder, the columns the same counts.
    ASSERT_EQ(adapter->QueueScope(5, 0), 1);
    EXPECT_EQ(StripNames(1).size(), 12u);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{all + "=12", "A=8", "B=4"}));

    // A picture imported into the folder drops its counts; the thread, still running, makes them
    // again when asked, and they hold the new picture.
    app.AddImage(5, "/m/new.jpg", "B", "Lake");
    ASSERT_TRUE(filter->HandleMessage(bus::kKeepFilterCounts, 0, 0, 0));
    ASSERT_EQ(waitUntilKept(5), 2);
    EXPECT_TRUE(filter->SetScopeFromKeptCounts(5, 0, 0, 0, 0));
    EXPECT_EQ(Rows(0), (std::vector<std::string>{all + "=13", "A=8", "B=5"}));
    EXPECT_EQ(Rows(1), (std::vector<std::string>{all + "=12", "Beach=6", "Lake=1", "Sea=12"}));
}

// Values that differ only in letter case sort as one text; the catalogue hands them over in
// byte order (capitals first) and the filter's sorted insertion puts the later one in front.
TEST_F(FilterRoad, ValuesAlikeButForCaseComeInReverseOfTheirArrival)
{
    for (const char* model : {"nikon", "Canon", "NIKON", "Nikon", "canon"})
        app.AddImage(5, std::string("/m/") + model + ".jpg", model, "");
    filter->ChooseField(0, 1);   // camera model
    adapter->QueueScope(5, 0);
    EXPECT_EQ(StripNames(1).size(), 5u);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{std::string(ui::LanguageText(1202)) + "=5", "canon=1", "Canon=1",
                                                 "nikon=1", "Nikon=1", "NIKON=1"}));
}

// The empty value shows as the empty label among the others, with its count, and choosing it
// finds the pictures stored with the empty value.
TEST_F(FilterRoad, AnEmptyValueShowsAsTheEmptyLabelAndNarrowsToItsPictures)
{
    app.AddImage(5, "/m/blank1.jpg", "", "");
    app.AddImage(5, "/m/named.jpg", "Named", "");
    app.AddImage(5, "/m/blank2.jpg", "", "");
    filter->ChooseField(0, 1);   // camera model
    adapter->QueueScope(5, 0);
    EXPECT_EQ(StripNames(1).size(), 3u);
    const std::string none = ui::LanguageText(943);
    EXPECT_EQ(Rows(0), (std::vector<std::string>{std::string(ui::LanguageText(1202)) + "=3", none + "=2", "Named=1"}));

    Choose(0, none);
    EXPECT_EQ(StripNames(2), (std::vector<std::string>{"/m/blank1.jpg", "/m/blank2.jpg"}));
}

TEST_F(FilterRoad, QuotesAndLongValuesMatchExactly)
{
    const std::string longA = std::string(290, 'c') + "A tail";
    const std::string longB = std::string(290, 'c') + "B tail";
    const std::string hostile = "x'); delete from files; --";
    app.AddImage(5, "/m/oneil.jpg", "O'Neil", "", longA);
    app.AddImage(5, "/m/other.jpg", "Other", "", longB);
    app.AddImage(5, "/m/hostile.jpg", hostile, "", "");
    filter->ChooseField(0, 1);    // camera model
    filter->ChooseField(1, 34);   // caption
    adapter->QueueScope(5, 0);
    EXPECT_EQ(StripNames(1).size(), 3u);

    Choose(0, "O'Neil");
    EXPECT_EQ(StripNames(2), (std::vector<std::string>{"/m/oneil.jpg"}));
    Choose(0, hostile);
    EXPECT_EQ(StripNames(3), (std::vector<std::string>{"/m/hostile.jpg"}));
    EXPECT_EQ(FileCount(), 3);

    // Two captions alike in their first 290 characters: each finds only its own image.
    filter->GetColumn(0)->SelectRow(0);
    auto* captions = dynamic_cast<CFilterValueListAdapter*>(filter->GetColumn(1)->GetAdapter());
    ASSERT_NE(captions, nullptr);
    std::set<std::string> found;
    for (int i = 1; i < captions->GetRowCount(); ++i) {
        auto* row = static_cast<FilterValueRow*>(captions->GetRow(i));
        if (row->ValueView().size() < 290) continue;
        // Counted before the click: the click's list may reach the strip before the test looks.
        const size_t listsBefore = StripLists();
        filter->GetColumn(1)->SelectRow(i);
        filter->HandleMessage(LibraryFilterView::kFirstColumnId + 3, UListView::kRowClicked, 0, 0);
        const auto names = StripNames(listsBefore + 1);
        ASSERT_EQ(names.size(), 1u) << i;
        found.insert(names[0] + (row->ValueView() == longA ? "=A" : "=B"));
    }
    EXPECT_EQ(found, (std::set<std::string>{"/m/oneil.jpg=A", "/m/other.jpg=B"}));
}

TEST_F(FilterRoad, KeywordFilterAgreesWithItsCounts)
{
    app.AddImage(5, "/m/1.jpg", "X", "Sea, Sun");
    app.AddImage(5, "/m/2.jpg", "X", "sea");
    app.AddImage(5, "/m/3.jpg", "X", "Seaside");
    filter->ChooseField(0, 21);   // keywords
    adapter->QueueScope(5, 0);
    EXPECT_EQ(StripNames(1).size(), 3u);
    const auto rows = Rows(0);
    // The keyword total is the largest count, not the sum.
    EXPECT_EQ(rows.front(), std::string(ui::LanguageText(1202)) + "=2");
    std::string seaRow;
    for (const auto& r : rows)
        if (r.rfind("Sea=", 0) == 0 || r.rfind("sea=", 0) == 0) seaRow = r;
    EXPECT_EQ(seaRow.substr(seaRow.find('=')), "=2");
    Choose(0, seaRow.substr(0, seaRow.find('=')));
    EXPECT_EQ(StripNames(2), (std::vector<std::string>{"/m/1.jpg", "/m/2.jpg"}));
}

TEST_F(FilterRoad, DayScopeIsQueriedAgainOnAFilterChange)
{
    app.AddImage(5, "/m/d1.jpg", "A", "");
    app.AddImage(6, "/m/d2.jpg", "B", "");
    filter->ChooseField(0, 1);
    adapter->QueueDay(5, 3, 2013);
    EXPECT_EQ(StripNames(1).size(), 2u);   // both folders, one day
    Choose(0, "B");
    EXPECT_EQ(StripNames(2), (std::vector<std::string>{"/m/d2.jpg"}));
}

// A date value narrows to the pictures whose date starts with that day, as LIKE 'day%' did:
// other days, a date that only begins like it, and a number in the column stay out.
TEST_F(FilterRoad, ADateValueNarrowsToThatDaysPictures)
{
    app.AddImage(5, "/m/on.jpg", "A", "");
    const int64_t onToo = app.AddImage(5, "/m/on2.jpg", "A", "");
    const int64_t before = app.AddImage(5, "/m/before.jpg", "A", "");
    const int64_t number = app.AddImage(5, "/m/number.jpg", "A", "");
    app.Sql("update exifiptc set datum='2013:03:05' where files_id=?", {onToo});
    app.Sql("update exifiptc set datum='2013:03:04 23:59:59' where files_id=?", {before});
    app.Sql("update exifiptc set datum=20130305 where files_id=?", {number});
    filter->ChooseField(0, 18);   // the date
    adapter->QueueScope(5, 0);
    EXPECT_EQ(StripNames(1).size(), 4u);
    Choose(0, "05.03.2013");
    EXPECT_EQ(StripNames(2), (std::vector<std::string>{"/m/on.jpg", "/m/on2.jpg"}));
}

TEST_F(FilterRoad, ScopesAreServedInOrderAndEveryResultIsDelivered)
{
    app.AddImage(5, "/m/five.jpg", "A", "");
    app.AddImage(6, "/m/six.jpg", "A", "");
    // Before any scope a filter change has nothing to query again.
    EXPECT_EQ(adapter->QueueRequery(), 0);

    // Two folders chosen one right after the other: both lists arrive, in order, each after
    // the strip was cleared; an empty virtual folder still delivers its (empty) list.
    const size_t before = strip.Reports().size();
    EXPECT_EQ(adapter->QueueScope(5, 0), 1);
    EXPECT_EQ(adapter->QueueScope(6, 0), 1);
    EXPECT_EQ(adapter->QueueScope(99, 1), 1);
    ASSERT_TRUE(WaitFor([&] { return StripLists() >= 3 && adapter->IsIdle(); }));
    std::vector<std::string> seen;
    const auto reports = strip.Reports();
    for (size_t i = before; i < reports.size(); ++i) {
        const auto& r = reports[i];
        if (r.code == bus::kStripClear) seen.push_back("clear");
        if (r.code != 136) continue;
        auto* list = reinterpret_cast<CPictureList*>(r.c);
        std::string names = "v" + std::to_string(r.a) + "/u" + std::to_string(list->Kind()) + ":";
        for (const std::string& name : NamesOf(*list)) names += name;
        seen.push_back(names);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"clear", "v0/u0:/m/five.jpg", "clear", "v0/u0:/m/six.jpg", "clear",
                                              "v1/u1:"}));

    // A day is delivered as catalogue images.
    adapter->QueueDay(1, 1, 2000);
    ASSERT_TRUE(WaitFor([&] { return StripLists() >= 4 && adapter->IsIdle(); }));
    EXPECT_EQ(strip.Reports().back().code, 136);
    EXPECT_EQ(strip.Reports().back().a, 0);
}

// The worker keeps its connection from click to click: between them it holds no snapshot, so
// pictures another connection adds to a folder are in that folder's next list, and one left
// behind by a newer click leaves the connection good for the next.
TEST_F(FilterRoad, TheNextClickOfAFolderFindsWhatWasAddedMeanwhile)
{
    app.AddImage(5, "/m/first.jpg", "A", "");
    adapter->QueueScope(5, 0);
    EXPECT_EQ(StripNames(1), (std::vector<std::string>{"/m/first.jpg"}));

    app.AddImage(5, "/m/second.jpg", "A", "");
    app.AddImage(6, "/m/elsewhere.jpg", "A", "");
    adapter->QueueScope(6, 0);
    EXPECT_EQ(StripNames(2), (std::vector<std::string>{"/m/elsewhere.jpg"}));
    adapter->QueueScope(5, 0);
    EXPECT_EQ(StripNames(3), (std::vector<std::string>{"/m/first.jpg", "/m/second.jpg"}));
    ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == 2; }));
}

// Holds the adapter in its first batch to the strip (or, with HoldLater, in each later one)
// until let go, so that a test sees what the grid and the columns have while the rest of the
// list is still to be read.
class GatedStrip : public Recorder
{
public:
    bool HandleMessage(int32_t code, BusWord a, BusWord b, BusWord c) override
    {
        const bool result = Recorder::HandleMessage(code, a, b, c);
        if (code == 136 && b == (holdLater ? 1 : 0)) {
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            // The limit only ends a hang of a test that never lets go.
            released.wait_for(lock, std::chrono::seconds(60), [&] { return !gated; });
            held = false;
        }
        return result;
    }
    void Gate(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex);
        gated = on;
        if (!on) released.notify_all();
    }
    bool Held()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return held;
    }
    void HoldLater(bool on) { holdLater = on; }

private:
    std::atomic<bool> holdLater{false};
    std::mutex mutex;
    std::condition_variable released;
    bool gated = false;
    bool held = false;
};

class ManyScreens : public FilterRoad
{
protected:
    static constexpr int kPictures = 1000;   // 125 screens of the 700 x 400 grid, three batches
    static constexpr int64_t kFolder = 7;

    void SetUp() override
    {
        FilterRoad::SetUp();
        adapter->SetStripView(&gated);
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        ASSERT_EQ(0, app.catalogue->OpenConnection(&conn));
        app.catalogue->ExecuteStatement(&conn, "begin");
        app.catalogue->ExecuteStatement(&conn, "insert into folder (id,medien_id,depth,foldername) values (7,1,1,'/f')");
        app.catalogue->ExecuteStatement(&conn, "insert into vfolder (id,foldername) values (7,'all')");
        // Stored in an order that is neither the names' nor their reverse: p0000 third from
        // last, then every seventh name on, so that each order shows as itself.
        for (int i = 0; i < kPictures; ++i) {
            const std::string name = NameOf(StoredAt(i));
            app.catalogue->ExecuteStatement(&conn, "insert into files (medien_id,folder_id,filename) values (1,7,?)",
                                            {name});
            app.catalogue->ExecuteStatement(&conn, "insert into exifiptc (files_id,datum) values "
                                                   "((select max(id) from files),'2013:03:05 10:00:00')");
            app.catalogue->ExecuteStatement(&conn, "insert into vfolderdata (vfolder_id,filename) values (7,?)",
                                            {name});
            app.catalogue->ExecuteStatement(&conn, "insert into vfolderexifiptc (vfolderdata_id) values "
                                                   "((select max(id) from vfolderdata))");
        }
        app.catalogue->ExecuteStatement(&conn, "commit");
        app.catalogue->CloseConnection(&conn);
    }
    void TearDown() override
    {
        gated.Gate(false);
        FilterRoad::TearDown();
    }
    static int StoredAt(int i) { return (i * 7 + 3) % kPictures; }
    static std::string NameOf(int n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/f/p%04d.jpg", n);
        return name;
    }

    GatedStrip gated;
};

// The unsorted order is the stored one and the name order comes from the name index, in both
// kinds of folder: no sort of the whole folder before its first row, and no name order where
// none was asked for.
TEST_F(ManyScreens, EachOrderHasAPlanWithoutASortOfTheWholeFolder)
{
    const struct {
        int source;
        uint32_t key;
        bool descending;
        const char* index;
    } cases[] = {
        {0, 0, false, "idx_files_folderid"},           {0, 1, false, "idx_files_folder_filename"},
        {0, 1, true, "idx_files_folder_filename"},     {1, 0, false, "idx_vfolderdata_folder_id"},
        {1, 1, false, "idx_vfolderdata_folder_filename"}, {1, 1, true, "idx_vfolderdata_folder_filename"},
    };
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(0, app.catalogue->OpenConnection(&conn));
    for (const auto& c : cases) {
        auto query = filter->BuildQuery(kFolder, c.source, 0, 0, 0, int32_t(c.key), c.descending, 0, false);
        ASSERT_NE(query, nullptr);
        std::string plan;
        const std::string sql = "explain query plan " + query->sql;
        EXPECT_EQ(0, app.catalogue->ForEachRowArgs(sql, query->args.data(), query->args.size(), &conn,
                                                   [&](const SqlRowView& row) { plan += std::string(row.Text(3)) + "; "; }));
        SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.key) + (c.descending ? " desc: " : ": ") + plan);
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos);
        EXPECT_NE(plan.find(std::string(c.index) + " "), std::string::npos);
    }
    app.catalogue->CloseConnection(&conn);
}

// A folder and a virtual folder of many screens, unsorted and in name order both ways: the grid
// and the strip get the first screen's rows as a batch of their own, and the grid has them
// while the rest is still to be read; the rest is appended in order. The grid's list is then
// the whole folder in the chosen order, its header counts it all, its end can be scrolled to,
// and a Shift-click there marks the run from a cell of the first batch on.
TEST_F(ManyScreens, ArriveInBatchesInTheirOrder)
{
    auto namesOf = [](CPictureList* list, std::vector<std::string>& names) {
        for (int i = 0; list && i < list->Count(); ++i)
            names.push_back(list->At(i)->filename);
    };
    enum Order { kStored, kAscending, kDescending };
    const struct {
        int source;
        Order order;
    } cases[] = {{0, kStored}, {0, kAscending}, {0, kDescending}, {1, kStored}, {1, kAscending}, {1, kDescending}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + (c.order == kStored ? " stored" : c.order == kAscending ? " ascending"
                                                                                                          : " descending"));
        std::vector<std::string> expected;
        for (int i = 0; i < kPictures; ++i)
            expected.push_back(NameOf(c.order == kStored ? StoredAt(i) : c.order == kAscending ? i : kPictures - 1 - i));
        app.sortFirst.Set(c.order == kStored ? 0 : c.order == kAscending ? 1 : int32_t(1 | 0x80000000u));
        const size_t before = gated.Reports().size();
        gated.Gate(true);
        ASSERT_EQ(adapter->QueueScope(kFolder, c.source), 1);

        // The first screen is shown while the adapter is held in handing it over.
        ASSERT_TRUE(WaitFor([&] { return gated.Held() && grid->GetImageCount() == 256 && grid->IsIdle(); }));
        std::vector<std::string> firstScreen;
        grid->WithList([&](CPictureList* list) {
            namesOf(list, firstScreen);
            EXPECT_EQ(list->At(0)->cellLeft, 1);
        });
        EXPECT_EQ(firstScreen, std::vector<std::string>(expected.begin(), expected.begin() + 256));
        gated.Gate(false);
        ASSERT_TRUE(WaitFor([&] { return adapter->IsIdle() && grid->GetImageCount() == kPictures && grid->IsIdle(); }));

        // The strip's batches: a screen's worth first (as a new list), then larger ones, each
        // marked as further rows, together the folder in its order.
        std::vector<size_t> sizes;
        std::vector<int> further;
        std::vector<std::string> stripNames;
        const auto reports = gated.Reports();
        for (size_t i = before; i < reports.size(); ++i)
            if (reports[i].code == bus::kStripInstall) {
                auto* list = reinterpret_cast<CPictureList*>(reports[i].c);
                sizes.push_back(size_t(list->Count()));
                further.push_back(int(reports[i].b));
                for (const std::string& name : NamesOf(*list)) stripNames.push_back(name);
            }
        EXPECT_EQ(sizes, (std::vector<size_t>{256, 512, 232}));
        EXPECT_EQ(further, (std::vector<int>{0, 1, 1}));
        EXPECT_EQ(stripNames, expected);

        // The grid holds the same rows in the same order.
        std::vector<std::string> gridNames;
        grid->WithList([&](CPictureList* list) { namesOf(list, gridNames); });
        EXPECT_EQ(gridNames, expected);

        // A click on the first cell, the scroll bar to its end, a Shift-click on the last cell:
        // every picture between is marked, across the batches.
        LPARAM first = 0;
        grid->WithList([&](CPictureList* list) {
            auto* r = list->At(0);
            first = MAKELPARAM((r->cellLeft + r->cellRight) / 2, (r->cellTop + r->cellBottom) / 2);
        });
        Recorder clicks;   // takes what a click reports on the bus
        g_controler->AddListener(&clicks);
        SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, first);
        const int32_t lastRow = grid->GetScrollBar()->GetPosition()->GetUpper();
        EXPECT_GT(lastRow, 100);
        grid->HandleMessage(UScrollBar::kPositionChanged, 0, lastRow, 0);
        CImageRecord* last = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            bool drawn = false;
            grid->WithList([&](CPictureList* list) {
                last = list->At(kPictures - 1);
                drawn = last->cellRight > last->cellLeft;
            });
            return grid->GetFirstShownRow() == lastRow && grid->IsIdle() && drawn;
        }));
        LPARAM end = 0;
        grid->WithList([&](CPictureList*) {
            end = MAKELPARAM((last->cellLeft + last->cellRight) / 2, (last->cellTop + last->cellBottom) / 2);
        });
        SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, end);
        int marked = 0;
        grid->WithList([&](CPictureList* list) {
            marked = list->CountMarked();
        });
        EXPECT_EQ(marked, kPictures);
        g_controler->RemoveListener(&clicks);
        grid->HandleMessage(UScrollBar::kPositionChanged, 0, 0, 0);
    }
}

// A scope of many screens without a chosen value: the columns count the new scope as soon as
// the grid has its first screen, not after the whole list is read (a virtual folder of every
// picture reads for many seconds). Held at the second batch, the columns come to show the
// scope's counts; afterwards the grid gets the rest.
TEST_F(ManyScreens, ColumnsCountTheScopeBeforeTheRestIsRead)
{
    const std::string all = ui::LanguageText(1202);
    filter->ChooseField(0, 19);   // file type
    for (int source : {0, 1}) {
        SCOPED_TRACE(source);
        gated.HoldLater(true);
        gated.Gate(true);
        ASSERT_EQ(adapter->QueueScope(kFolder, source), 1);
        ASSERT_TRUE(WaitFor([&] { return gated.Held(); }));
        const std::vector<std::string> counted{all + "=1000", "JPG=1000"};
        EXPECT_TRUE(WaitFor([&] { return Rows(0) == counted; }));
        EXPECT_TRUE(gated.Held()) << "the columns waited for the whole list";
        // The grid takes its batches on a queue of its own: it comes to hold the two handed
        // before the held one (256 and 512), whatever it still held of the last list before.
        EXPECT_TRUE(WaitFor([&] { return grid->GetImageCount() == 768 && grid->IsIdle(); }))
            << grid->GetImageCount() << " pictures in the grid";
        EXPECT_TRUE(gated.Held());
        gated.Gate(false);
        ASSERT_TRUE(WaitFor([&] { return adapter->IsIdle() && grid->GetImageCount() == kPictures && grid->IsIdle(); }));
    }
}

// Counts kept for a scope are shown without waiting for the grid's first screen: held in that
// screen, the columns already show the scope. A rating changed since, a picture imported and a
// picture deleted are carried into the kept counts and shown the same way; a scope counted for
// the first time waits for the first screen. After each click the columns show the scope as it
// now is.
TEST_F(ManyScreens, KeptCountsAreShownBeforeTheFirstScreen)
{
    const std::string all = ui::LanguageText(1202);
    const std::string tenOfTheFolder = "(select id from files where folder_id=7 order by id limit 10)";
    const std::string tenOfTheVirtualFolder = "(select id from vfolderdata where vfolder_id=7 order by id limit 10)";
    const std::string newest = "(select max(id) from files)";
    struct Case
    {
        const char* change;
        int source;
        std::vector<std::string> sql;   // run before the click
        bool kept;                      // the click's counts come from the kept counts
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"the first click", 0, {"update exifiptc set rating=3"}, false, {all + "=1000", "3 stars=1000"}},
        {"the next", 0, {}, true, {all + "=1000", "3 stars=1000"}},
        {"a rating", 0, {"update exifiptc set rating=5 where files_id in " + tenOfTheFolder}, true,
         {all + "=1000", "3 stars=990", "5 stars=10"}},
        {"an import", 0,
         {"insert into files (medien_id,folder_id,filename) values (1,7,'/f/new.jpg')",
          "insert into exifiptc (files_id,datum,rating) values (" + newest + ",'2013:03:05 10:00:00',1)"},
         true, {all + "=1001", "1 star=1", "3 stars=990", "5 stars=10"}},
        {"the next after the import", 0, {}, true, {all + "=1001", "1 star=1", "3 stars=990", "5 stars=10"}},
        {"a deletion", 0, {"delete from exifiptc where files_id=" + newest, "delete from files where id=" + newest},
         true, {all + "=1000", "3 stars=990", "5 stars=10"}},
        {"a virtual folder's first click", 1, {"update vfolderexifiptc set rating=2"}, false,
         {all + "=1000", "2 stars=1000"}},
        {"a virtual folder's rating", 1,
         {"update vfolderexifiptc set rating=4 where vfolderdata_id in " + tenOfTheVirtualFolder}, true,
         {all + "=1000", "2 stars=990", "4 stars=10"}},
    };
    filter->ChooseField(0, 41);   // rating
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Another scope first, so that what the columns show comes from the click.
        ASSERT_EQ(adapter->QueueScope(kFolder + 1, 0), 1);
        ASSERT_TRUE(WaitFor([&] { return adapter->IsIdle() && grid->IsIdle(); }));
        ASSERT_NE(Rows(0), c.rows);
        for (const std::string& sql : c.sql) app.Sql(sql);
        gated.Gate(true);
        ASSERT_EQ(adapter->QueueScope(kFolder, c.source), 1);
        ASSERT_TRUE(WaitFor([&] { return gated.Held(); }));
        if (c.kept) {
            EXPECT_TRUE(WaitFor([&] { return Rows(0) == c.rows; }));
            EXPECT_TRUE(gated.Held()) << "the columns waited for the first screen";
        } else {
            EXPECT_NE(Rows(0), c.rows) << "counted before the grid had its first screen";
        }
        gated.Gate(false);
        ASSERT_TRUE(WaitFor([&] { return adapter->IsIdle() && grid->IsIdle(); }));
        EXPECT_EQ(Rows(0), c.rows);
    }
}

// A request that replaces the grid's pictures, made while a scope of many screens is still
// read, ends that reading once its first screen is handed: the next click is not held up by the
// rest of a list left behind, and its own list arrives. A refresh of the columns leaves the grid
// as it is, so the scope is read to its end.
TEST_F(ManyScreens, ANewerListEndsTheReadingOfTheOneLeft)
{
    const struct {
        const char* request;
        std::function<int32_t()> queue;
        bool left;
    } cases[] = {
        {"another folder", [&] { return adapter->QueueScope(kFolder + 1, 0); }, true},
        {"a day", [&] { return adapter->QueueDay(5, 3, 2013); }, true},
        {"the same scope again", [&] { return adapter->QueueRequery(); }, true},
        {"the columns refreshed", [&] { return adapter->QueueColumnRefresh(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const size_t from = gated.Reports().size();
        gated.HoldLater(true);
        gated.Gate(true);
        ASSERT_EQ(adapter->QueueScope(kFolder, 1), 1);
        ASSERT_TRUE(WaitFor([&] { return gated.Held(); }));   // in the second batch of three
        ASSERT_EQ(c.queue(), 1);
        gated.Gate(false);
        ASSERT_TRUE(WaitFor([&] { return adapter->IsIdle() && grid->IsIdle(); }));
        // The pictures the strip got of the scope (after its clear, up to the next clear), and
        // whether a list came after that next clear.
        std::vector<int32_t> lists;   // keys per list handed after each clear
        const auto reports = gated.Reports();
        for (size_t i = from; i < reports.size(); ++i) {
            if (reports[i].code == bus::kStripClear) lists.push_back(-1);
            if (reports[i].code == bus::kStripInstall && !lists.empty())
                lists.back() = std::max(lists.back(), 0) + reinterpret_cast<CPictureList*>(reports[i].c)->Count();
        }
        ASSERT_FALSE(lists.empty());
        if (c.left) {
            EXPECT_LT(lists.front(), kPictures) << "the scope left behind was read to its end";
            EXPECT_GT(lists.front(), 0);
            ASSERT_EQ(lists.size(), 2u);
            EXPECT_GE(lists.back(), 0) << "no list for the newer request";
        } else {
            EXPECT_EQ(lists, std::vector<int32_t>{kPictures});
        }
    }
}

// After a scope change the grid is narrowed by what the columns show once they hold the new
// scope's values: a chosen row the new scope still has stays chosen and narrows the grid; one
// beyond the new values falls back to the total row and the grid holds the whole scope.
TEST_F(FilterRoad, ANewScopeIsQueriedWithTheChoicesTheColumnsShow)
{
    app.AddImage(5, "/m/a5.jpg", "A", "");
    const int64_t b5 = app.AddImage(5, "/m/b5.jpg", "B", "");
    app.AddImage(6, "/m/a6.jpg", "A", "");
    const int64_t c6 = app.AddImage(6, "/m/c6.jpg", "C", "");
    const int64_t c7 = app.AddImage(7, "/m/c7.jpg", "C", "");
    for (int64_t other : {b5, c6, c7})
        app.Sql("update exifiptc set datum='2014:01:01 10:00:00' where files_id=?", {other});
    const std::string all = ui::LanguageText(1202);
    struct Case {
        const char* chosen;   // in folder 5, where the rows are the total, A and B
        int64_t folder;       // 0: the day 5 March 2013 (a5 and a6)
        std::string shown;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"A", 6, "A", {"/m/a6.jpg"}},
        {"B", 7, all, {"/m/c7.jpg"}},
        {"B", 0, all, {"/m/a5.jpg", "/m/a6.jpg"}},
    };
    filter->ChooseField(0, 1);   // camera model
    for (const Case& c : cases) {
        size_t lists = StripLists();
        adapter->QueueScope(5, 0);
        StripNames(++lists);
        Choose(0, c.chosen);
        StripNames(++lists);
        if (c.folder != 0) adapter->QueueScope(c.folder, 0);
        else adapter->QueueDay(5, 3, 2013);
        EXPECT_EQ(StripNames(++lists), c.names) << c.chosen << " then " << c.folder;
        ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));
        EXPECT_EQ(grid->GetImageCount(), static_cast<int>(c.names.size())) << c.chosen << " then " << c.folder;
        auto* values = dynamic_cast<CFilterValueListAdapter*>(filter->GetColumn(0)->GetAdapter());
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(Cell(*values, filter->GetColumn(0)->GetSelectedRow(), 0), c.shown)
            << c.chosen << " then " << c.folder;
    }
}

// The grid's list is read as keys alone. In every sort order, both ways, with and without a
// second key, with and without a chosen value, in a folder, a virtual folder and a day, the
// strip gets the keys of the query of whole rows, in its order.
TEST_F(FilterRoad, EveryOrderHandsTheKeysOfTheWholeRowQuery)
{
    const struct {
        const char *name, *model, *datum;
        int rating, label;
        const char *created, *written;
    } pictures[] = {
        {"/m/k.jpg", "A", "2013:03:05 10:00:00", 3, 1, "20130305", "2013-03-05"},
        {"/m/c.png", "B", "2013:03:05 09:00:00", 3, 0, "20120101", "2013-03-06"},
        {"/m/x.tif", "A", "2012:01:01 08:00:00", 5, 2, "20130305", "2013-03-05"},
        {"/m/a.jpg", "A", "2013:03:05 10:00:00", 0, 1, "", "2011-01-01"},
        {"/m/m.png", "B", "2013:03:05 11:00:00", 5, 2, "20120101", "2013-03-05"},
        {"/m/b.jpg", "A", "2013:03:05 09:00:00", 3, 0, "20110101", "2013-03-06"},
    };
    app.Sql("insert into vfolder (id,foldername) values (9,'v')");
    for (const auto& p : pictures) {
        const int64_t file = app.AddImage(5, p.name, p.model, "");
        app.Sql("update exifiptc set datum=?,rating=?,farblabel=?,date_created=? where files_id=?",
                {p.datum, p.rating, p.label, p.created, file});
        app.Sql("update files set lastwritedatum=? where id=?", {p.written, file});
        // A virtual folder's picture has the date it was put in the folder for a write date.
        app.Sql("insert into vfolderdata (vfolder_id,filename,datum) values (9,?,?)", {p.name, p.written});
        app.Sql("insert into vfolderexifiptc (vfolderdata_id,cameramodel,datum,rating,farblabel,date_created) "
                "values ((select max(id) from vfolderdata),?,?,?,?,?)",
                {p.model, p.datum, p.rating, p.label, p.created});
    }
    app.AddImage(6, "/m/elsewhere.jpg", "A", "");   // the day, in another folder
    filter->ChooseField(0, 1);                        // camera model

    // The keys the strip got since it was last cleared, once the list is there.
    auto handedKeys = [&](size_t lists) {
        std::vector<int64_t> keys;
        if (!WaitFor([&] { return StripLists() >= lists && adapter->IsIdle(); })) return keys;
        const auto reports = strip.Reports();
        size_t from = reports.size();
        while (from > 0 && reports[from - 1].code != bus::kStripClear) --from;
        for (size_t i = from; i < reports.size(); ++i)
            if (reports[i].code == bus::kStripInstall) {
                const auto* part = reinterpret_cast<CPictureList*>(reports[i].c);
                for (int32_t k = 0; k < part->Count(); ++k) keys.push_back(part->KeyAt(k));
            }
        return keys;
    };
    // The same query asking for whole rows, read as the library read them before.
    auto wholeRowKeys = [&](int64_t folder, int source, int key1, bool desc1, int key2, bool desc2) {
        auto query = filter->BuildQuery(folder, source, 5, 3, 2013, key1, desc1, key2, desc2);
        std::vector<int64_t> keys;
        if (!query) return keys;
        const int kind = source == 1 ? 1 : 0;
        const std::string keySelect = CMainCatalog::LibraryKeySelect(kind);
        std::string sql = query->sql;
        EXPECT_EQ(sql.rfind(keySelect, 0), 0u) << sql;
        sql.replace(0, keySelect.size(), CMainCatalog::LibraryRowSelect(kind));
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        app.catalogue->OpenConnection(&conn);
        EXPECT_EQ(0, app.catalogue->ForEachImageBySql(&conn, folder, source, sql, query->args, [&](CImageRecord* r) {
            keys.push_back(r->CatalogKey());
            delete r;
        })) << sql;
        app.catalogue->CloseConnection(&conn);
        return keys;
    };

    const struct {
        int64_t folder;
        int source;
        size_t pictures;   // without a chosen value
    } scopes[] = {{5, 0, 6}, {9, 1, 6}, {0, 2, 6}};
    for (const auto& scope : scopes) {
        app.sortFirst.Set(0);
        app.sortSecond.Set(0);
        size_t lists = StripLists();
        if (scope.source == 2) adapter->QueueDay(5, 3, 2013);
        else adapter->QueueScope(scope.folder, scope.source);
        ASSERT_EQ(handedKeys(++lists).size(), scope.pictures) << scope.source;
        for (bool narrowed : {false, true}) {
            if (narrowed) {
                Choose(0, "A");
                ASSERT_LT(handedKeys(++lists).size(), scope.pictures) << scope.source;
            }
            for (int key1 = 0; key1 <= 7; ++key1)
                for (bool desc1 : {false, true}) {
                    // Descending alone; ascending with the name (or the rating after a name) second.
                    const int key2 = desc1 || key1 == 0 ? 0 : key1 == 1 ? 4 : 1;
                    app.sortFirst.Set(int32_t(uint32_t(key1) | (desc1 ? 0x80000000u : 0)));
                    app.sortSecond.Set(int32_t(uint32_t(key2) | 0x80000000u));
                    ASSERT_EQ(adapter->QueueRequery(), 1);
                    const std::vector<int64_t> handed = handedKeys(++lists);
                    const std::vector<int64_t> expected =
                        wholeRowKeys(scope.folder, scope.source, key1, desc1, key2, true);
                    EXPECT_FALSE(expected.empty());
                    EXPECT_EQ(handed, expected) << "source " << scope.source << " key " << key1
                                                << (desc1 ? " desc" : "") << " then " << key2
                                                << (narrowed ? ", narrowed" : "");
                }
        }
        filter->GetColumn(0)->SelectRow(0);
        filter->HandleMessage(LibraryFilterView::kFirstColumnId, UListView::kRowClicked, 0, 0);
        handedKeys(++lists);
    }
}

TEST_F(FilterRoad, QueryTextAndSortTerms)
{
    struct Case {
        int64_t folder;
        int source, key1;
        bool desc1;
        int key2;
        bool desc2;
        const char* order;   // the text after the select, or null for no query
    };
    const Case cases[] = {
        {5, 0, 0, false, 3, false, " order by f.id "},
        {5, 0, 2, true, 1, false, " order by  e.datum  desc  ,  f.filename "},
        {5, 0, 9, false, 0, false, " order by  f.filename "},
        {5, 0, 3, false, 9, true, " order by  f.lastwritedatum  ,  f.filename  desc "},
        {0, 2, 4, false, 0, false, " order by  e.rating  , f.filename "},
        {5, 1, 5, true, 7, false, " order by  e.farblabel  desc  ,  e.date_created  , f.filename "},
        {0, 0, 1, false, 0, false, nullptr},
        {-3, 1, 1, false, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        auto query = filter->BuildQuery(c.folder, c.source, 5, 3, 2013, c.key1, c.desc1, c.key2, c.desc2);
        if (!c.order) {
            EXPECT_EQ(query, nullptr) << c.folder;
            continue;
        }
        ASSERT_NE(query, nullptr);
        const std::string& sql = query->sql;
        const size_t order = sql.find(" order by ");
        EXPECT_EQ(order == std::string::npos ? std::string() : sql.substr(order), c.order);
        EXPECT_EQ(sql.find('\''), std::string::npos) << "values are bound, never written in: " << sql;
    }
}
