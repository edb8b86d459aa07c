// The search result grid on the offscreen platform with a real catalogue: lists handed over
// (also the hue search's take-over), the grid's geometry and scroll range, the column drag,
// marking by clicks and keys, opening a picture, the reveal of a picture, the live hits of a
// pattern search, a context-menu command, and a search's batches handed over while the grid is
// busy.
#include "core/BusCodes.h"
#include "search/SwitchableSuchergebnisView.h"

#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "platform/Window.h"
#include "search/LiveHitList.h"
#include "search/support/SearchViewsApp.h"
#include "views/browse/grid/CPictureList.h"
#include "search/support/VisualSortTestSupport.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "core/CInt64Range.h"
#include "ui/UControlHelpers.h"
#include "ui/UScrollBar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using searchtest::SearchApp;
using viewstest::WaitFor;
using Grid = SwitchableSuchergebnisView;

namespace {

// What the grid tells the others; records, ranges and texts are freed here.
class Log : public CRootObject
{
public:
    struct Entry
    {
        int32_t code, a, b;
        int64_t key;
    };
    bool HandleMessage(int32_t code, BusWord a, BusWord b, BusWord c) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        Entry entry{code, int32_t(a), int32_t(b), 0};
        bool taken = false;
        if ((code == bus::kStripFocusImage || code == bus::kHueSearch) && c) {
            entry.key = reinterpret_cast<CInt64Range*>(c)->GetValue();
            delete reinterpret_cast<CInt64Range*>(c);
            taken = true;
        } else if (code == bus::kCurrentImage && c) {
            entry.key = reinterpret_cast<CImageRecord*>(c)->fileId;
            delete reinterpret_cast<CImageRecord*>(c);
            taken = true;
        } else if (code == bus::kStripResults && c) {
            entry.key = reinterpret_cast<CPictureList*>(c)->Count();
            delete reinterpret_cast<CPictureList*>(c);
            taken = true;
        } else if ((code == bus::kImageExport || code == bus::kMetadata) && c) {
            entry.key = reinterpret_cast<CPtrList*>(c)->Count();
            delete reinterpret_cast<CPtrList*>(c);
            taken = true;
        }
        if (code != 16 && code != 17)
            entries.push_back(entry);
        return taken;
    }
    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
    bool Has(int32_t code)
    {
        for (const Entry& e : Entries())
            if (e.code == code)
                return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.clear();
    }

private:
    std::mutex mutex;
    std::vector<Entry> entries;
};

// Hits handed over whole, as the hue search's take-over hands them.
CPictureList* Records(int count, int64_t firstId = 1)
{
    CPtrList records(true, new CImageRecordDeleter());
    for (int i = 0; i < count; ++i) {
        auto* record = new CImageRecord();
        record->fileId = firstId + i;
        record->mediumId = 1;
        std::snprintf(record->filename, sizeof record->filename, "/media/img%d.jpg", i);
        records.Add(record);
    }
    return new CPictureList(records);
}

CImageRecord* RecordAt(CPictureList* list, int i) { return list->At(i); }

class SearchResultViewTest : public ::testing::Test
{
protected:
    void SetUp() override { g_controler->AddListener(&bus); }
    void TearDown() override
    {
        // Off the bus it was put on, as the application takes its views off before deleting them.
        if (grid)
            g_controler->RemoveListener(grid.get());
        grid.reset();
        g_controler->RemoveListener(&bus);
    }
    // As the main window makes it: laid out, then shown (or left hidden, as at the start in
    // another view mode, where it draws nothing yet).
    void Make(int width, int height, bool shown = true)
    {
        grid = std::make_unique<Grid>(&app, Grid::kViewId, 0, 0, width, height, 0, true);
        grid->Subclass(grid.get());
        grid->SetupTitleBar(true);
        grid->SetSize(width, height);
        g_controler->AddListener(grid.get());
        if (!shown)
            return;
        grid->Show();
        ASSERT_TRUE(WaitFor([&] { return grid->GetState() == Grid::State::kIdle; }));
    }
    // Whether the no-pictures text is drawn in the middle of the grid's picture.
    bool ShowsNoPicturesText()
    {
        for (int x = 0; x < grid->GetWidth() - 10; ++x)
            for (int y = 150; y < 350; ++y)
                if (grid->GetPicture().Pixel(x, y) == COLORREF(0xDCDCDC))
                    return true;
        return false;
    }
    // A list as the criteria search hands it over, shown once the worker rests.
    void Deliver(CPictureList* list)
    {
        const int n = list->Count();
        ASSERT_TRUE(g_controler->Send(bus::kSearchResults, 0, 0, reinterpret_cast<BusWord>(list)));
        ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == n && grid->GetState() == Grid::State::kIdle; }));
    }
    LPARAM CellPoint(int i)
    {
        LPARAM point = 0;
        grid->WithList([&](CPictureList* list) {
            auto* r = RecordAt(list, i);
            point = MAKELPARAM((r->cellLeft + r->cellRight) / 2, (r->cellTop + r->cellBottom) / 2);
        });
        return point;
    }
    std::vector<int> Marked()
    {
        std::vector<int> out;
        grid->WithList([&](CPictureList* list) {
            for (int i = 0; list && i < list->Count(); ++i)
                if (list->IsMarked(i))
                    out.push_back(i);
        });
        return out;
    }
    // A catalogue file of the grid's medium and folder.
    FileKey AddPicture(DbConnection& conn, const std::string& name)
    {
        bool changed = false, existed = false;
        return app.catalogue->AddFile(1, 1, new CStringObject(name.c_str()), 1, nullptr, &conn, &changed, &existed);
    }
    std::string Title() { return grid->GetTitle() && grid->GetTitle()->CStr() ? grid->GetTitle()->CStr() : ""; }

    SearchApp app;
    Log bus;
    std::unique_ptr<Grid> grid;
};

}  // namespace

TEST_F(SearchResultViewTest, GeometryScrollRangeAndColumnDrag)
{
    EXPECT_EQ(Grid::Columns(700), 4);   // the fifth cell would end at 826
    EXPECT_EQ(Grid::Columns(100), 1);   // narrower than a cell: still one column
    // The cells start after a 1-pixel margin: the count the scroll range and the first shown
    // index use is the count the render places.
    EXPECT_EQ(Grid::Columns(660), 3);
    EXPECT_EQ(Grid::Columns(661), 4);
    Make(700, 500);
    ASSERT_EQ(grid->VisibleRows(), 2);
    Deliver(Records(7));
    EXPECT_EQ(grid->GetScrollBar()->GetPosition()->GetUpper(), 1);   // (7 - 2) / 4
    // The cells lie side by side, a new row after four.
    grid->WithList([&](CPictureList* list) {
        EXPECT_EQ(RecordAt(list, 3)->cellLeft, 1 + 3 * 165);
        EXPECT_EQ(RecordAt(list, 4)->cellLeft, 1);
        EXPECT_EQ(RecordAt(list, 4)->cellTop, RecordAt(list, 0)->cellTop + 223);
    });
    // Drawn into the off-screen picture that the paint handler copies.
    EXPECT_EQ(grid->GetPicture().Pixel(1 + 80, grid->GetTitleBarHeight() + 120), COLORREF(0x444444));
    char title[128];
    std::snprintf(title, sizeof title, "%s 7", ui::LanguageText(616));
    EXPECT_TRUE(WaitFor([&] { return Title() == title; })) << Title();

    // Ctrl-dragging the bar to x = 100 makes the middle column 160 wide and lays out again.
    POINT point{100, 10};
    ClientToScreen(grid->GetHwnd(), &point);
    grid->HandleMessage(UScrollBar::kCtrlDragMoved, 0, MAKELONG(point.x, point.y),
                        reinterpret_cast<BusWord>(grid->GetScrollBar()));
    EXPECT_EQ(app.contentWidth.Get(), 160);
    EXPECT_TRUE(WaitFor([&] { return bus.Has(bus::kRelayout); }));
}

// Hidden at the start (another view mode shows), the grid draws nothing for its layouts; shown,
// it draws its whole picture at its size. A list handed to it while hidden is still taken.
TEST_F(SearchResultViewTest, AGridHiddenAtStartDrawsFirstWhenShown)
{
    Make(700, 500, false);
    grid->SetSize(720, 520);   // the main window maximised: laid out again, still hidden
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(grid->PicturesDrawn(), 0u);
    EXPECT_EQ(grid->GetPicture().Pixel(80, 200), CGridPicture::kNoPixel);

    grid->Show();
    ASSERT_TRUE(WaitFor([&] { return grid->GetState() == Grid::State::kIdle && grid->PicturesDrawn() > 0; }));
    EXPECT_EQ(grid->GetPicture().Width(), 720);
    EXPECT_EQ(grid->GetPicture().Height(), 520);
    EXPECT_TRUE(ShowsNoPicturesText());
}

TEST_F(SearchResultViewTest, AGridHiddenAllAlongTakesTheSearchsList)
{
    Make(700, 500, false);
    Deliver(Records(7));
    grid->WithList([&](CPictureList* list) { EXPECT_EQ(RecordAt(list, 4)->cellTop, RecordAt(list, 0)->cellTop + 223); });
    grid->Show();
    ASSERT_TRUE(WaitFor([&] { return grid->GetState() == Grid::State::kIdle; }));
    EXPECT_EQ(grid->GetPicture().Pixel(1 + 80, grid->GetTitleBarHeight() + 120), COLORREF(0x444444));
}

TEST_F(SearchResultViewTest, ScrollingBeyondTheEndStartsAtTheLastPicture)
{
    Make(700, 500);
    Deliver(Records(2));
    ASSERT_EQ(grid->GetScrollBar()->GetPosition()->GetUpper(), 1);   // at least 1
    grid->HandleMessage(UScrollBar::kPositionChanged, 0, 1, reinterpret_cast<BusWord>(grid->GetScrollBar()));
    ASSERT_TRUE(WaitFor([&] {
        int left = -1;
        grid->WithList([&](CPictureList* list) { left = RecordAt(list, 1)->cellLeft; });
        return grid->GetState() == Grid::State::kIdle && left == 1;
    }));
}

TEST_F(SearchResultViewTest, HueSearchTakeOverClearsAndShowsTheList)
{
    Make(700, 500);
    Deliver(Records(3, 50));
    // As the hue search's take-over: the view mode, the clear, then the list.
    g_controler->Send(bus::kViewMode, 1, 1, BusWord(-1));
    EXPECT_TRUE(g_controler->Send(bus::kClearSearchResults, 0, 0, 0));
    EXPECT_EQ(grid->GetCount(), 0);
    CPictureList* list = Records(5, 10);
    ASSERT_TRUE(g_controler->Send(bus::kSearchResults, 0, 0, reinterpret_cast<BusWord>(list)));
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == 5 && grid->GetState() == Grid::State::kIdle; }));
    grid->WithList([&](CPictureList* shown) {
        ASSERT_EQ(shown, list);
        EXPECT_EQ(RecordAt(shown, 4)->cellLeft, 1);
    });
    // A cleared grid shows the no-pictures text, and clicks then do nothing.
    g_controler->Send(bus::kClearSearchResults, 0, 0, 0);
    EXPECT_TRUE(ShowsNoPicturesText());
    bus.Clear();
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(80, 100));
    EXPECT_FALSE(bus.Has(131));
    // A null list is ignored.
    EXPECT_TRUE(grid->HandleMessage(bus::kSearchResults, 0, 0, 0));
}

TEST_F(SearchResultViewTest, ClicksKeysAndOpeningAPicture)
{
    Make(700, 500);
    Deliver(Records(6, 100));
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(1));
    EXPECT_EQ(Marked(), std::vector<int>({1}));
    const auto entries = bus.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().code, 131);
    EXPECT_EQ(entries.back().key, 101);
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, CellPoint(4));
    EXPECT_EQ(Marked(), std::vector<int>({1, 4}));
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, CellPoint(1));
    EXPECT_EQ(Marked(), std::vector<int>({4}));
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(2));
    EXPECT_EQ(Marked(), std::vector<int>({2}));
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, CellPoint(5));
    EXPECT_EQ(Marked(), std::vector<int>({2, 3, 4, 5}));
    char title[128];
    std::snprintf(title, sizeof title, "%s 6 (4 %s)", ui::LanguageText(616), ui::LanguageText(323));
    EXPECT_TRUE(WaitFor([&] { return Title() == title; })) << Title();

    grid->OnKeyUp('a', 0);
    EXPECT_EQ(Marked().size(), 6u);
    grid->HandleMessage(Grid::kUnmarkAllButton, 0, 0, 0);
    EXPECT_TRUE(Marked().empty());

    // A double click opens the picture: the view mode, then a copy of the record.
    bus.Clear();
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, CellPoint(3));
    std::vector<int32_t> codes;
    for (const auto& e : bus.Entries())
        codes.push_back(e.code);
    ASSERT_EQ(codes, std::vector<int32_t>({126, 154}));
    EXPECT_EQ(bus.Entries()[0].b, 1);
    EXPECT_EQ(bus.Entries()[1].key, 103);
}

TEST_F(SearchResultViewTest, RevealMarksThePictureAndScrollsToIt)
{
    Make(700, 700);
    ASSERT_EQ(grid->VisibleRows(), 3);
    Deliver(Records(150, 1));
    grid->HandleMessage(bus::kSearchReveal, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(101)));   // index 100
    ASSERT_TRUE(WaitFor([&] { return grid->GetState() == Grid::State::kIdle && grid->GetTopRow() == 24; }));
    EXPECT_EQ(Marked(), std::vector<int>({100}));
}

TEST_F(SearchResultViewTest, LivePatternHitsAndInputWhileBusy)
{
    Make(700, 500);
    Deliver(Records(3, 900));
    // The announcement empties the grid and resets the bar before the first hit arrives; the
    // deferred message comes back from the worker.
    struct Starter : CRootObject
    {
        std::atomic<int> started{0};
        bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
        {
            if (code != 187)
                return false;
            ++started;
            return true;
        }
    } starter;
    g_controler->AddListener(&starter);
    LiveHitList live;
    grid->GetScrollBar()->SetPosition(1);
    ASSERT_TRUE(g_controler->Send(bus::kPatternAnnounced, 1, 0,
                                  reinterpret_cast<BusWord>(new CDeferredMessage(bus::kStartPatternSearch, 0, 0, &live))));
    ASSERT_TRUE(WaitFor([&] { return starter.started.load() == 1; }));
    EXPECT_EQ(grid->GetCount(), 0);
    EXPECT_EQ(grid->GetScrollBar()->GetPosition()->Get(), 0);
    EXPECT_TRUE(grid->IsBusy());

    auto hit = [&](int64_t id) {
        auto* h = new PatternSearchHit;
        h->fileId = id;
        h->mediumId = 1;
        h->rating = 3;
        h->hits.AddHit(2, 2, 10, 10);
        std::snprintf(h->fileName, sizeof h->fileName, "/media/hit%d.jpg", int(id));
        live.Append(h);
    };
    hit(1);
    hit(2);
    hit(3);
    // Published hits arrive while the search runs; the last one waits for its end.
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == 2; }));
    // Input while busy only asks for a redraw.
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(0));
    EXPECT_TRUE(grid->IsBusy());
    g_controler->Send(bus::kPatternSearchEnded, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == 3 && grid->GetState() == Grid::State::kIdle; }));
    grid->WithList([&](CPictureList* list) {
        EXPECT_EQ(RecordAt(list, 2)->fileId, 3);
        EXPECT_EQ(RecordAt(list, 2)->rating, 3);
        EXPECT_EQ(RecordAt(list, 2)->hits.count, 1);
        EXPECT_STREQ(RecordAt(list, 2)->filename, "/media/hit3.jpg");
    });
    EXPECT_TRUE(WaitFor([&] { return bus.Has(132); }));
    g_controler->RemoveListener(&starter);
    grid->HandleMessage(bus::kClearSearchResults, 0, 0, 0);   // the hits' list goes before the grid reads it
}

TEST_F(SearchResultViewTest, OneHitIsShownOnceTheSearchHasEnded)
{
    Make(700, 500);
    LiveHitList live;
    struct Starter : CRootObject
    {
        bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override { return code == bus::kStartPatternSearch; }
    } starter;
    g_controler->AddListener(&starter);
    g_controler->Send(bus::kPatternAnnounced, 1, 0, reinterpret_cast<BusWord>(new CDeferredMessage(bus::kStartPatternSearch, 0, 0, &live)));
    auto* only = new PatternSearchHit;
    only->fileId = 77;
    live.Append(only);
    ASSERT_TRUE(WaitFor([&] { return grid->GetState() == Grid::State::kFollow; }));
    EXPECT_EQ(grid->GetCount(), 0);
    g_controler->Send(bus::kPatternSearchEnded, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == 1 && grid->GetState() == Grid::State::kIdle; }));
    EXPECT_TRUE(WaitFor([&] { return bus.Has(132); }));   // the small strip's copy
    g_controler->RemoveListener(&starter);
}

TEST_F(SearchResultViewTest, ThumbnailsAndTheRotateCommand)
{
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(0, app.catalogue->OpenConnection(&conn));
    std::vector<int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        const FileKey id = AddPicture(conn, "/media/t" + std::to_string(i) + ".jpg");
        const auto jpeg = visualsorttest::UniformJpeg(60, 40, 200, 30, 30);
        app.catalogue->StoreThumbnail(id, &conn, jpeg.data(), int32_t(jpeg.size()), 60, 40, 0, 100);
        ids.push_back(id);
    }
    app.catalogue->CloseConnection(&conn);
    Make(700, 500);
    CPictureList* list = Records(3, ids[0]);
    Deliver(list);
    ASSERT_TRUE(WaitFor([&] {
        bool all = true;
        grid->WithList([&](CPictureList* shown) {
            for (int i = 0; i < 3; ++i)
                all = all && RecordAt(shown, i)->bitmap != nullptr;
        });
        return all;
    }));

    // Rotating the marked picture stores its turn and decodes it again turned.
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(1));
    ASSERT_TRUE(grid->WithList([&](CPictureList* shown) {
        grid->SetCurrentMarked(grid->MarkedRecords());
        grid->CarryOut(CImageListSelection::kRotateForward, RecordAt(shown, 1));
    }));
    ASSERT_TRUE(WaitFor([&] {
        int w = 0, h = 0;
        grid->WithList([&](CPictureList* shown) {
            if (RecordAt(shown, 1)->bitmap)
                RecordAt(shown, 1)->bitmap->GetSize(&w, &h);
        });
        return grid->GetState() == Grid::State::kIdle && w == 40 && h == 60;
    }));
    int64_t rotation = -1;
    ASSERT_EQ(0, app.catalogue->OpenConnection(&conn));
    app.catalogue->QueryInt64(&conn, "select rotation from files where id=" + std::to_string(ids[1]), &rotation);
    app.catalogue->CloseConnection(&conn);
    EXPECT_EQ(rotation, 1);

    // Export hands a copy list of the marked pictures to the dialog.
    bus.Clear();
    ASSERT_TRUE(grid->WithList([&](CPictureList* shown) {
        grid->SetCurrentMarked(grid->MarkedRecords());
        grid->CarryOut(CImageListSelection::kExport, RecordAt(shown, 1));
    }));
    ASSERT_TRUE(WaitFor([&] { return bus.Has(184); }));
    for (const auto& e : bus.Entries())
        if (e.code == bus::kImageExport)
            EXPECT_EQ(e.key, 1);
}

// A criteria search hands over keys only: the grid reads the records of the cells it shows
// from the catalogue, opens and hands on the picture of the cell acted on, and a hit deleted
// after the search leaves an empty cell that is neither opened nor handed on.
TEST_F(SearchResultViewTest, HitsHeldByKeyAreReadFromTheCatalogueAndADeletedOneIsLeftOut)
{
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(0, app.catalogue->OpenConnection(&conn));
    std::vector<int64_t> ids;
    for (int i = 0; i < 5; ++i) {
        const FileKey id = AddPicture(conn, "/media/k" + std::to_string(i) + ".jpg");
        ASSERT_EQ(0, app.catalogue->Query("insert into exifiptc (files_id,rating) select ?,? where not exists "
                                          "(select 1 from exifiptc where files_id=?)",
                                          {id, i, id}, &conn));
        ASSERT_EQ(0, app.catalogue->Query("update exifiptc set rating=? where files_id=?", {i, id}, &conn));
        ids.push_back(id);
    }
    // The search's order is not the keys' order.
    const std::vector<int64_t> hits = {ids[3], ids[0], ids[4], ids[1], ids[2]};
    // The third hit goes before the grid reads it.
    ASSERT_EQ(0, app.catalogue->Query("delete from files where id=?", {ids[4]}, &conn));
    app.catalogue->CloseConnection(&conn);

    Make(700, 500);
    ASSERT_EQ(Grid::Columns(700), 4);
    ASSERT_TRUE(g_controler->Send(bus::kSearchResults, 9, 0, reinterpret_cast<BusWord>(new CPictureList(0, hits))));
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == 5 && grid->GetState() == Grid::State::kIdle; }));
    char title[128];
    std::snprintf(title, sizeof title, "%s 5", ui::LanguageText(616));
    EXPECT_TRUE(WaitFor([&] { return Title() == title; })) << Title();

    struct Cell { int index; const char* name; int rating; };
    const Cell cells[] = {{0, "/media/k3.jpg", 3}, {1, "/media/k0.jpg", 0}, {3, "/media/k1.jpg", 1},
                          {4, "/media/k2.jpg", 2}};
    grid->WithList([&](CPictureList* list) {
        ASSERT_NE(list, nullptr);
        for (const Cell& c : cells) {
            const CImageRecord* record = list->At(c.index);
            ASSERT_NE(record, nullptr) << c.index;
            EXPECT_STREQ(record->filename, c.name) << c.index;
            EXPECT_EQ(record->rating, c.rating) << c.index;
            EXPECT_EQ(record->CatalogKey(), hits[size_t(c.index)]) << c.index;
        }
        EXPECT_EQ(list->At(2), nullptr);   // deleted: an empty cell
        EXPECT_EQ(list->At(4)->cellLeft, 1);   // the next row's first cell: the empty one kept its place
    });

    // A double click opens the picture of its cell.
    bus.Clear();
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, CellPoint(3));
    ASSERT_TRUE(bus.Has(bus::kCurrentImage));
    for (const auto& e : bus.Entries())
        if (e.code == bus::kCurrentImage)
            EXPECT_EQ(e.key, ids[1]);

    // Every hit marked: a command gets the four that are there, read by key.
    grid->OnKeyUp('a', 0);
    std::snprintf(title, sizeof title, "%s 5 (5 %s)", ui::LanguageText(616), ui::LanguageText(323));
    EXPECT_TRUE(WaitFor([&] { return Title() == title; })) << Title();
    bus.Clear();
    ASSERT_TRUE(grid->WithList([&](CPictureList* shown) {
        CPtrList* marked = grid->MarkedRecords();
        std::vector<int64_t> keys;
        for (int32_t i = 0; i < marked->Count(); ++i)
            keys.push_back(static_cast<CImageRecord*>(marked->GetAt(i))->CatalogKey());
        EXPECT_EQ(keys, std::vector<int64_t>({ids[3], ids[0], ids[1], ids[2]}));
        grid->SetCurrentMarked(marked);
        grid->CarryOut(CImageListSelection::kMetadata, shown->At(0));
    }));
    ASSERT_TRUE(WaitFor([&] { return bus.Has(bus::kMetadata); }));
    for (const auto& e : bus.Entries())
        if (e.code == bus::kMetadata)
            EXPECT_EQ(e.key, 4);
}

TEST_F(SearchResultViewTest, BatchesOfASearchAppendInOrderAndANewerSearchShowsOnlyItsOwn)
{
    Make(700, 500);
    auto shownIds = [&] {
        std::vector<int64_t> ids;
        grid->WithList([&](CPictureList* list) {
            for (int i = 0; list && i < list->Count(); ++i)
                ids.push_back(RecordAt(list, i)->fileId);
        });
        return ids;
    };
    auto range = [](int64_t first, int64_t last) {
        std::vector<int64_t> ids;
        for (int64_t id = first; id <= last; ++id)
            ids.push_back(id);
        return ids;
    };
    // Search 5: a first screen, then two further batches.
    ASSERT_TRUE(g_controler->Send(bus::kSearchResults, 5, 0, reinterpret_cast<BusWord>(Records(300, 1))));
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == 300; }));
    ASSERT_TRUE(g_controler->Send(bus::kMoreSearchResults, 5, 0, reinterpret_cast<BusWord>(Records(300, 301))));
    ASSERT_TRUE(g_controler->Send(bus::kMoreSearchResults, 5, 0, reinterpret_cast<BusWord>(Records(400, 601))));
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == 1000 && grid->GetState() == Grid::State::kIdle; }));
    EXPECT_EQ(shownIds(), range(1, 1000));
    char title[128];
    std::snprintf(title, sizeof title, "%s 1000", ui::LanguageText(616));
    EXPECT_TRUE(WaitFor([&] { return Title() == title; })) << Title();
    EXPECT_EQ(grid->GetScrollBar()->GetPosition()->GetUpper(), (1000 - 2) / 4);

    // Search 6 starts while 5 still delivers: 5's late batch stays out, and so does a batch
    // without a search's number.
    ASSERT_TRUE(g_controler->Send(bus::kSearchResults, 6, 0, reinterpret_cast<BusWord>(Records(10, 5001))));
    ASSERT_TRUE(g_controler->Send(bus::kMoreSearchResults, 5, 0, reinterpret_cast<BusWord>(Records(50, 9001))));
    ASSERT_TRUE(g_controler->Send(bus::kMoreSearchResults, 0, 0, reinterpret_cast<BusWord>(Records(50, 9101))));
    ASSERT_TRUE(g_controler->Send(bus::kMoreSearchResults, 6, 0, reinterpret_cast<BusWord>(Records(5, 5011))));
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == 15 && grid->GetState() == Grid::State::kIdle; }));
    EXPECT_EQ(shownIds(), range(5001, 5015));

    // A cleared grid takes no more of the search it showed.
    g_controler->Send(bus::kClearSearchResults, 0, 0, 0);
    ASSERT_TRUE(g_controler->Send(bus::kMoreSearchResults, 6, 0, reinterpret_cast<BusWord>(Records(5, 5016))));
    ASSERT_TRUE(g_controler->Send(bus::kSearchReloadThumbnails, 0, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return grid->GetState() == Grid::State::kIdle; }));
    EXPECT_EQ(grid->GetCount(), 0);
    EXPECT_TRUE(shownIds().empty());
}

// The search's thread hands batches over while the grid's worker cannot take them (here: the
// list is held, as by a long drawing step on a busy machine). The hand-over never waits for the
// list; once the worker gets it, every hit is in the list in the order read, the cells the
// first hits left empty are drawn, the title has the whole count, and the list's end is drawn
// when scrolled to.
TEST_F(SearchResultViewTest, HitsHandedOverWhileTheGridIsBusyAreAllShownInOrder)
{
    Make(700, 500);
    ASSERT_EQ(Grid::Columns(700), 4);
    ASSERT_TRUE(g_controler->Send(bus::kSearchResults, 7, 0, reinterpret_cast<BusWord>(Records(3, 1))));
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == 3 && grid->GetState() == Grid::State::kIdle; }));
    constexpr int kBatches = 40, kPerBatch = 50, kTotal = 3 + 2 + kBatches * kPerBatch;
    ASSERT_TRUE(grid->WithList([&](CPictureList*) {
        auto search = std::async(std::launch::async, [] {
            bool sent = g_controler->Send(bus::kMoreSearchResults, 7, 0, reinterpret_cast<BusWord>(Records(2, 4)));
            for (int b = 0; b < kBatches; ++b)
                sent = g_controler->Send(bus::kMoreSearchResults, 7, 0,
                                         reinterpret_cast<BusWord>(Records(kPerBatch, 6 + b * kPerBatch))) && sent;
            return sent;
        });
        // Only a hang ends this wait: the hand-over takes no lock the grid holds.
        ASSERT_EQ(search.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_TRUE(search.get());
        EXPECT_EQ(grid->GetCount(), 3) << "nothing is taken while the list is held";
    }));
    ASSERT_TRUE(WaitFor([&] { return grid->GetCount() == kTotal && grid->GetState() == Grid::State::kIdle; }));
    std::vector<int64_t> ids;
    grid->WithList([&](CPictureList* list) {
        for (int i = 0; list && i < list->Count(); ++i)
            ids.push_back(RecordAt(list, i)->fileId);
    });
    std::vector<int64_t> expected(kTotal);
    for (int i = 0; i < kTotal; ++i)
        expected[size_t(i)] = i + 1;
    EXPECT_EQ(ids, expected);
    char title[128];
    std::snprintf(title, sizeof title, "%s %d", ui::LanguageText(616), kTotal);
    EXPECT_TRUE(WaitFor([&] { return Title() == title; })) << Title();
    const int32_t upper = (kTotal - 2) / 4;
    EXPECT_EQ(grid->GetScrollBar()->GetPosition()->GetUpper(), upper);

    // The fourth and fifth hits came after the first screen was drawn: their cells are drawn
    // now (the fifth opens the second row).
    const int32_t top = grid->GetTitleBarHeight() + 1;
    grid->WithList([&](CPictureList* list) {
        EXPECT_EQ(RecordAt(list, 3)->cellLeft, 1 + 3 * 165);
        EXPECT_EQ(RecordAt(list, 4)->cellLeft, 1);
        EXPECT_EQ(RecordAt(list, 4)->cellTop, top + 223);
    });
    EXPECT_EQ(grid->GetPicture().Pixel(1 + 3 * 165 + 80, top + 120), COLORREF(0x444444));
    EXPECT_EQ(grid->GetPicture().Pixel(1 + 80, top + 223 + 120), COLORREF(0x444444));

    // The last row: the last hit opens its second row of cells.
    grid->HandleMessage(UScrollBar::kPositionChanged, 0, upper, reinterpret_cast<BusWord>(grid->GetScrollBar()));
    ASSERT_TRUE(WaitFor([&] {
        int32_t lastTop = -1;
        grid->WithList([&](CPictureList* list) { lastTop = RecordAt(list, kTotal - 1)->cellTop; });
        return grid->GetState() == Grid::State::kIdle && lastTop == top + 223;
    }));
    grid->WithList([&](CPictureList* list) { EXPECT_EQ(RecordAt(list, kTotal - 2)->cellLeft, 1 + 3 * 165); });
}
