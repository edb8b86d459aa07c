// The thumbnail grid and what every grid shares: the cell painter's picture of a cell, the
// marking rules and the context menu's items, and the grid view with its list hand-over,
// clicks, keys and a context-menu command, on the offscreen platform with a real catalogue.
#include "core/BusCodes.h"
#include "views/browse/grid/CPictureList.h"
#include "views/browse/grid/CImageListSelection.h"
#include "views/browse/grid/FolderContentView.h"
#include "ui_catalogue/CThumbnailCellPainter.h"

#include "catalogue/CScopedConnection.h"
#include "catalogue/CatalogTreeNode.h"
#include "catalogue/DateSortDay.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CMarkedKeys.h"
#include "views/browse/preview/CMarkedSummary.h"
#include "ui/CNotification.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "platform/Controls.h"
#include "platform/PixelMemory.h"
#include "platform/Window.h"
#include "views/support/ViewsTestApp.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "core/CInt64Range.h"
#include "ui/CSkinBitmap.h"
#include "ui/SkinTestCanvas.h"
#include "ui/UControlHelpers.h"
#include "ui/UScrollBar.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using viewstest::Recorder;
using viewstest::TestApp;
using viewstest::WaitFor;

namespace {

// An opaque 16 x 16 mark of one colour.
CSkinBitmap* SolidMark(COLORREF color)
{
    auto* mark = new CSkinBitmap(16, 16);
    BITMAP description{};
    GetObjectA(mark->GetHandle(), sizeof description, &description);
    auto* pixels = static_cast<uint32_t*>(description.bmBits);
    for (int i = 0; pixels && i < 16 * 16; ++i)
        pixels[i] = 0xFF000000u | (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
    return mark;
}

CPtrList* Records(int count, int64_t firstId = 1, const char* pattern = "/p/img%d.jpg")
{
    auto* list = new CPtrList(true, new CImageRecordDeleter());
    for (int i = 0; i < count; ++i) {
        auto* record = new CImageRecord();
        record->fileId = firstId + i;
        std::snprintf(record->filename, sizeof record->filename, pattern, i);
        list->Add(record);
    }
    list->SetIndexed(true);
    list->BuildIndex();
    return list;
}

// The objects of a folder's and a day's source messages (the grid frees them).
BusWord FolderSource(int64_t id)
{
    auto* node = new CatalogTreeNode{};
    node->folderId = id;
    return reinterpret_cast<BusWord>(node);
}
BusWord DaySource(int32_t year, int32_t month, int32_t day)
{
    auto* d = new DateSortDay{};
    d->day = day;
    d->month = month;
    d->year = year;
    return reinterpret_cast<BusWord>(d);
}

CImageRecord* RecordAt(CPtrList* list, int i) { return static_cast<CImageRecord*>(list->GetAt(i)); }
CImageRecord* RecordAt(CPictureList* list, int i) { return list->At(i); }


// Counts the connections its callers open, by thread, and notes which thread opened each
// handle still open and whether a handle was closed by a thread other than its opener.
class ConnectionCountingCatalogue : public CMainCatalog
{
public:
    using CMainCatalog::CMainCatalog;
    int OpenConnection(DbConnection* conn) override
    {
        const int rc = CMainCatalog::OpenConnection(conn);
        std::lock_guard hold(mutex);
        if (rc == SQLITE_OK) {
            openBy[conn->handle] = std::this_thread::get_id();
            ++opens[std::this_thread::get_id()];
        }
        return rc;
    }
    int CloseConnection(DbConnection* conn) override
    {
        {
            std::lock_guard hold(mutex);
            if (auto it = openBy.find(conn->handle); it != openBy.end()) {
                if (it->second != std::this_thread::get_id()) ++closedElsewhere;
                openBy.erase(it);
            }
        }
        return CMainCatalog::CloseConnection(conn);
    }
    int OpensOn(std::thread::id thread)
    {
        std::lock_guard hold(mutex);
        return opens[thread];
    }
    int OpensOffThread(std::thread::id thread)
    {
        std::lock_guard hold(mutex);
        int n = 0;
        for (const auto& [opener, count] : opens)
            if (opener != thread) n += count;
        return n;
    }
    size_t StillOpen()
    {
        std::lock_guard hold(mutex);
        return openBy.size();
    }
    int ClosedElsewhere()
    {
        std::lock_guard hold(mutex);
        return closedElsewhere;
    }

private:
    std::mutex mutex;
    std::map<sqlite3*, std::thread::id> openBy;
    std::map<std::thread::id, int> opens;
    int closedElsewhere = 0;
};

}  // namespace

// --- the cell painter ----------------------------------------------------------------------------

TEST(ThumbnailCellPainter, BackgroundByLabelAndMark)
{
    struct Case {
        int label;
        bool marked;
        COLORREF expected;
    };
    const Case cases[] = {
        {0, false, 0x444444}, {0, true, 0x585858}, {3, true, 0x758A75}, {3, false, 0x758A75},
        {7, false, 0x92747E}, {-2, false, 0x757491},
    };
    for (const Case& c : cases) {
        TestCanvas canvas(200, 240, 0);
        CThumbnailCellPainter painter;
        CImageRecord record;
        std::snprintf(record.filename, sizeof record.filename, "/p/a.jpg");
        record.colorLabel = c.label;
        record.marked = c.marked;
        painter.DrawCell(canvas.dc, &record, 10, 5, 165, 223, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(canvas.At(10 + 80, 5 + 100), c.expected) << c.label << " " << c.marked;
        // A marked cell has the frame down its left edge; an unmarked one shows the background.
        EXPECT_EQ(canvas.At(10, 5 + 100), c.marked ? CThumbnailCellPainter::kFrameColor : c.expected);
        EXPECT_EQ(record.cellLeft, 10);
        EXPECT_EQ(record.cellTop, 5);
        EXPECT_EQ(record.cellRight, 10 + 164);
        EXPECT_EQ(record.cellBottom, 5 + 222);
    }
}

TEST(ThumbnailCellPainter, StarsAndMissingMark)
{
    const auto folder = std::filesystem::temp_directory_path() / ("tovix_cells_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string empty = (folder / "empty.jpg").string();
    const std::string full = (folder / "full.jpg").string();
    std::ofstream(empty).close();
    std::ofstream(full) << "not empty";

    struct Case {
        std::string path;
        int rating;
        bool missing;
    };
    const Case cases[] = {{empty, 3, true}, {full, 3, false}, {(folder / "gone.jpg").string(), 0, true}};
    for (const Case& c : cases) {
        TestCanvas canvas(200, 240, 0);
        CThumbnailCellPainter painter;
        std::unique_ptr<CSkinBitmap> missing(SolidMark(0x0000FF));
        std::unique_ptr<CSkinBitmap> star(SolidMark(0x00FFFF));
        CImageRecord record;
        std::snprintf(record.filename, sizeof record.filename, "%s", c.path.c_str());
        record.rating = c.rating;
        const int x = 0, y = 0, W = 165, H = 223;
        painter.DrawCell(canvas.dc, &record, x, y, W, H, 4, missing.get(), nullptr, nullptr, nullptr, nullptr,
                         star.get());
        EXPECT_EQ(canvas.At(x + W - 40 + 8, y + H - 21 + 8) == 0x0000FF, c.missing) << c.path;
        // Stars 17 pixels apart from 154 pixels left of the right edge, one per point.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(canvas.At(x + W - 154 + 17 * i + 8, y + H - 45 + 8) == 0x00FFFF, i < c.rating) << i;
    }
    std::filesystem::remove_all(folder);
}

// --- marking and the menu ------------------------------------------------------------------------

TEST(ImageListSelection, ShiftClickRanges)
{
    struct Case {
        std::vector<int> marked;
        int clicked;
        int result;
        std::vector<int> after;
    };
    const Case cases[] = {
        {{2, 7}, 5, 10, {2, 3, 4, 5, 7}},   // the anchor is the first marked image
        {{5}, 5, 0, {5}},                   // only the clicked one marked: nothing else
        {{}, 3, 0, {}},
        {{8}, 1, 10, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{4}, -1, 10, {4}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CPtrList> list(Records(10));
        for (int i : c.marked) RecordAt(list.get(), i)->marked = 1;
        CImageListSelection selection;
        EXPECT_EQ(selection.MarkRange(list.get(), c.clicked), c.result);
        std::vector<int> after;
        for (int i = 0; i < 10; ++i)
            if (RecordAt(list.get(), i)->marked) after.push_back(i);
        EXPECT_EQ(after, c.after) << c.clicked;
        EXPECT_EQ(selection.CountMarked(list.get()), int(c.after.size()));
    }
    CImageListSelection selection;
    EXPECT_EQ(selection.MarkRange(nullptr, 1), 0);
    EXPECT_EQ(selection.MarkAll(nullptr, 1), 0);
}

TEST(ImageListSelection, MenuItemsFollowTheMarkedImages)
{
    TestApp app;   // the language texts
    struct Case {
        int count;
        int listTag;
        bool hue;
        std::vector<int> offered, absent;
    };
    const Case cases[] = {
        {1, 1, false, {1400, 1401, 1403, 1422}, {1415, 1423, 1402}},
        {1, 0, true, {1400, 1415, 1420, 1423}, {1401, 1402}},
        {12, 0, true, {1403, 1415, 1421}, {1400, 1401, 1402, 1420, 1422, 1423}},
        {3, 1, false, {1402}, {1415, 1400}},
        {0, 0, true, {}, {1400, 1403, 1408}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CPtrList> marked(Records(c.count));
        CImageListSelection::MenuItem items[20];
        const int n = CImageListSelection::BuildItems(marked.get(), c.listTag, c.hue, items, 20);
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) ids.push_back(items[i].id);
        for (int id : c.offered) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << c.count << " " << id;
        for (int id : c.absent) EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end()) << c.count << " " << id;
        if (c.count == 12) {
            std::string expected = ui::LanguageText(1002);
            expected.replace(expected.find("%d"), 2, "12");
            EXPECT_STREQ(items[0].caption, expected.c_str());
        }
    }
    // A name with a percent sign is shown as it stands.
    std::unique_ptr<CPtrList> one(Records(1, 1, "/p/100%%s.jpg"));
    CImageListSelection::MenuItem items[20];
    CImageListSelection::BuildItems(one.get(), 0, true, items, 20);
    EXPECT_NE(std::string(items[0].caption).find("100%s.jpg"), std::string::npos) << items[0].caption;
}

// --- the grid view -------------------------------------------------------------------------------

class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeGrid();
        g_controler->AddListener(&bus);
    }
    void MakeGrid()
    {
        grid = std::make_unique<FolderContentView>(&app, FolderContentView::kViewId, 0, 0, 700, 500, 0, true);
        grid->Subclass(grid.get());
        grid->CreateTitleBar(true);
        grid->SetSize(700, 500);
        grid->SetKeywordDataAdapter(&keywords);
        grid->SetKeywordEntryView(&entry);
    }
    void TearDown() override
    {
        g_controler->RemoveListener(&bus);
        grid.reset();
    }
    // A folder (9) of count pictures in the catalogue, keys from first on; its keys.
    std::vector<int64_t> AddFolderOfPictures(int count, int64_t first)
    {
        app.Sql("insert or ignore into folder (id,medien_id,depth,foldername) values (9,1,1,'/media/f9')");
        app.Sql("with recursive n(i) as (select 0 union all select i+1 from n where i<" + std::to_string(count - 1) +
                ") insert into files (id,medien_id,folder_id,filename) select " + std::to_string(first) +
                "+i,1,9,printf('/media/f9/p%04d.jpg',i) from n");
        app.Sql("insert into exifiptc (files_id,datum) select id,'2013:03:05 10:00:00' from files where folder_id=9");
        std::vector<int64_t> keys;
        for (int i = 0; i < count; ++i) keys.push_back(first + i);
        return keys;
    }
    // Shows the grid's row, as a person drags the scroll bar there, and waits for the screen.
    void ScrollTo(int32_t row)
    {
        grid->GetScrollBar()->SetPosition(row);
        ASSERT_TRUE(WaitFor([&] { return grid->GetFirstShownRow() == row && grid->IsIdle(); }));
    }
    void Deliver(CPtrList* list)
    {
        grid->HandleMessage(bus::kGridClear, 0, 0, 0);
        const int32_t tag = list->GetUserValue();
        // Records not in the catalogue: the grid is handed them whole.
        grid->HandleMessage(bus::kGridInstall, tag, 0, reinterpret_cast<BusWord>(new CPictureList(*list)));
        delete list;
        ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == list_count && grid->IsIdle(); }));
    }
    // The centre of the cell of list index i (after the worker drew it).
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
                if (list->IsMarked(i)) out.push_back(i);
        });
        return out;
    }
    std::string Title() { return grid->GetTitle() ? grid->GetTitle()->CStr() : ""; }

    TestApp app;
    Recorder bus, keywords, entry;
    std::unique_ptr<FolderContentView> grid;
    int list_count = 0;
};

TEST_F(GridTest, ListsArriveClearAndShowTheirTitle)
{
    list_count = 3;
    Deliver(Records(3));
    char title[256];
    std::snprintf(title, sizeof title, "%s 3 %s", ui::LanguageText(613), ui::LanguageText(321));
    EXPECT_TRUE(WaitFor([&] { return Title() == title; })) << Title();
    // Three cells side by side below the title bar, drawn into the off-screen picture.
    grid->WithList([&](CPictureList* list) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(RecordAt(list, i)->cellLeft, 1 + 165 * i);
            EXPECT_EQ(RecordAt(list, i)->cellTop, grid->GetTitleBarHeight() + 1);
        }
    });
    EXPECT_EQ(grid->GetPicture().Pixel(1 + 80, grid->GetTitleBarHeight() + 120), COLORREF(0x444444));

    grid->HandleMessage(bus::kGridClear, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == -1 && grid->IsIdle(); }));
    // The no-source text is drawn across the middle of the picture.
    bool text = false;
    for (int x = 0; x < 690 && !text; ++x)
        for (int y = 200; y < 300 && !text; ++y) text = grid->GetPicture().Pixel(x, y) == COLORREF(0xDCDCDC);
    EXPECT_TRUE(text);
    EXPECT_NE(std::find(entry.Codes().begin(), entry.Codes().end(), 262), entry.Codes().end());
}

TEST_F(GridTest, ClickReportsTheImageAndTheMarks)
{
    list_count = 8;
    Deliver(Records(8, 100));
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(1));
    ASSERT_TRUE(WaitFor([&] { return !keywords.Reports().empty() && !entry.Reports().empty(); }));
    const auto reports = bus.Reports();
    std::vector<int32_t> codes;
    for (const auto& r : reports)
        if (r.code == bus::kStripFocusImage || r.code == bus::kCurrentImage) codes.push_back(r.code);
    ASSERT_EQ(codes, (std::vector<int32_t>{131, 154}));
    for (const auto& r : reports) {
        if (r.code == bus::kStripFocusImage) EXPECT_EQ(reinterpret_cast<CInt64Range*>(r.c)->GetValue(), 101);
        if (r.code == bus::kCurrentImage) {
            EXPECT_EQ(r.a, 1);
            EXPECT_EQ(reinterpret_cast<CImageRecord*>(r.c)->fileId, 101);
        }
    }
    auto* marked = reinterpret_cast<CMarkedKeys*>(keywords.Reports().back().c);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->Keys(), (std::vector<int64_t>{101}));
    EXPECT_EQ(Marked(), (std::vector<int>{1}));

    // Ctrl-click adds one, Shift-click extends from the first mark and keeps the others.
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, CellPoint(6));
    ASSERT_TRUE(WaitFor([&] { return Marked() == std::vector<int>{1, 6}; }));
    ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, CellPoint(3));
    EXPECT_EQ(Marked(), (std::vector<int>{1, 2, 3, 6}));
    ASSERT_TRUE(WaitFor([&] { return keywords.Reports().size() == 3 && entry.Reports().size() >= 3; }));
    EXPECT_EQ(reinterpret_cast<CMarkedKeys*>(keywords.Reports().back().c)->Keys(), (std::vector<int64_t>{101, 102, 103, 106}));
    char title[256];
    std::snprintf(title, sizeof title, "%s 8 %s (4 %s)", ui::LanguageText(613), ui::LanguageText(321),
                  ui::LanguageText(323));
    EXPECT_TRUE(WaitFor([&] { return Title() == title; })) << Title();

    // "a" marks all, "d" none; any other key still reports the marks.
    struct Key {
        WPARAM key;
        size_t marked;
    };
    for (const Key& k : {Key{'A', 8}, Key{'D', 0}, Key{'X', 0}}) {
        // A key waits a while for the list the worker holds; on a busy machine let it finish first.
        ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));
        const size_t before = keywords.Reports().size();
        SendMessageA(grid->GetHwnd(), WM_KEYUP, k.key, 0);
        // On a loaded machine the key may find the list still held and be taken on a retry.
        auto reported = [&] {
            const auto reports = keywords.Reports();
            auto* list = reports.size() > before ? reinterpret_cast<CMarkedKeys*>(reports.back().c) : nullptr;
            return reports.size() > before && (list ? size_t(list->Count()) : 0u) == k.marked;
        };
        ASSERT_TRUE(WaitFor(reported)) << char(k.key);
        EXPECT_EQ(Marked().size(), k.marked);
    }
    // A click beside the cells clears the marks and reports no image.
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(690, 490));
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(bus.Reports().back().code, 154);
    EXPECT_EQ(bus.Reports().back().c, 0);
}

namespace {
// The menus the grid opened, answered by dismissing them.
int g_menusShown = 0;
UINT CountAndDismissMenu(HMENU menu)
{
    if (GetMenuItemCount(menu) > 0) ++g_menusShown;
    return 0;
}
}  // namespace

TEST_F(GridTest, RightClickOpensTheMenuUnlessAViewIsBusy)
{
    list_count = 4;
    Deliver(Records(4, 300));
    platform::SetMenuAnswer(&CountAndDismissMenu);
    struct Case {
        bool busy;
        int menus;
        int alerts;
    };
    // Nothing busy: the menu opens without an alert. Busy: the alert alone.
    for (const Case& c : {Case{false, 1, 0}, Case{true, 0, 1}, Case{false, 1, 0}}) {
        g_menusShown = 0;
        app.busy = c.busy;
        app.busyAlerts = 0;
        ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));
        SendMessageA(grid->GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, CellPoint(2));
        EXPECT_EQ(g_menusShown, c.menus) << "busy " << c.busy;
        EXPECT_EQ(app.busyAlerts, c.alerts) << "busy " << c.busy;
    }
    platform::SetMenuAnswer(nullptr);
    app.busy = false;
}

TEST_F(GridTest, CtrlDragOfTheScrollBarSetsTheMiddleColumnWidth)
{
    // The point arrives in screen coordinates; the width is its x in the grid's client area.
    POINT point{420, 40};
    ClientToScreen(grid->GetHwnd(), &point);
    const BusWord packed = BusWord(uint32_t(uint16_t(point.y)) << 16 | uint16_t(point.x));
    EXPECT_TRUE(grid->HandleMessage(UScrollBar::kCtrlDragMoved, 0, packed, 0));
    EXPECT_EQ(app.contentColumnWidth.Get(), 420);
    EXPECT_TRUE(WaitFor([&] {
        const auto codes = bus.Codes();
        return std::find(codes.begin(), codes.end(), bus::kRelayout) != codes.end();
    }));
}

TEST_F(GridTest, OneColumnCountReachesEveryImage)
{
    // 660 = 4 x 165: after the 1-pixel margin only three cells fit, and three columns are what
    // the first shown index and the scroll range count with.
    EXPECT_EQ(FolderContentView::Columns(660), 3);
    EXPECT_EQ(FolderContentView::Columns(661), 4);
    EXPECT_EQ(FolderContentView::Columns(100), 1);
    grid->SetSize(660, 2 * 223 + 40);
    list_count = 10;
    Deliver(Records(10));
    // Rows of three: scrolling to the last row shows image 10 in a drawn cell.
    grid->HandleMessage(16, 0, 2, 0);
    ASSERT_TRUE(WaitFor([&] { return grid->GetFirstShownRow() == 2 && grid->IsIdle(); }));
    grid->WithList([&](CPictureList* list) {
        EXPECT_EQ(RecordAt(list, 9)->cellLeft, 1);
        EXPECT_EQ(RecordAt(list, 6)->cellTop, grid->GetTitleBarHeight() + 1);
    });
}

// The bar follows the row the worker draws but never reports it back as a scroll: a scroll a
// person made meanwhile would be overwritten with the row it left, and the end of a folder
// scrolled to was never drawn.
TEST_F(GridTest, TheWorkerMovesTheBarWithoutReportingAScroll)
{
    list_count = 40;
    Deliver(Records(40));
    UScrollBar* bar = grid->GetScrollBar();
    Recorder reports;
    bar->SetListener(&reports);
    grid->HandleMessage(UScrollBar::kPositionChanged, 0, 5, 0);   // as the bar reports a drag
    ASSERT_TRUE(WaitFor([&] { return grid->GetFirstShownRow() == 5 && grid->IsIdle(); }));
    grid->SetSize(700, 480);   // a layout pass of its own
    ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));
    EXPECT_EQ(bar->GetPosition()->Get(), 5);
    EXPECT_EQ(grid->GetFirstShownRow(), 5);
    EXPECT_EQ(reports.Codes(), std::vector<int32_t>{});
    bar->SetListener(grid.get());
}

TEST_F(GridTest, AfterAScreenThatDecodedTheIdleWorkerFaultsInTheNextScreensPixelMemory)
{
    // Stored 160 x 120 thumbnails, as the import makes them, for two screens or more of four
    // columns.
    constexpr int kPictures = 24;
    std::vector<uint8_t> rgb(160 * 120 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(encoder, rgb.data(), 160, 0, 120, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0), 0);
    constexpr int64_t kFirst = 101;
    {
        CScopedConnection conn(app.catalogue.get(), true);
        app.catalogue->ExecuteStatement(conn.get(), "insert into folder (id,medien_id,depth,foldername) values (5,1,1,'/f5')");
        for (int64_t id = kFirst; id < kFirst + kPictures; ++id) {
            app.catalogue->ExecuteStatement(conn.get(), "insert into files (id,medien_id,folder_id,filename) values (?,1,5,?)",
                                            {id, "/f5/p" + std::to_string(id) + ".jpg"});
            app.catalogue->StoreThumbnail(id, conn.get(), jpeg, int32_t(size), 160, 120, 0, 90);
        }
    }
    tjFree(jpeg);
    tjDestroy(encoder);
    list_count = kPictures;
    Deliver(Records(kPictures, kFirst));
    ASSERT_TRUE(WaitFor([&] { return grid->IsIdle() && grid->NextScreenReady(); }));
    size_t blockBytes = 0;
    int decoded = 0;
    grid->WithList([&](CPictureList* list) {
        for (int i = 0; i < kPictures; ++i)
            if (CDibBitmap* bitmap = RecordAt(list, i)->bitmap) {
                ++decoded;
                blockBytes = platform::PixelBlockBytes(bitmap->GetHandle());
            }
    });
    ASSERT_GT(decoded, 0);   // the first screen's
    ASSERT_LE(decoded * 2, kPictures);
    ASSERT_GT(blockBytes, 0u);
    // Nothing is left to fault in for a screen of such thumbnails...
    EXPECT_FALSE(platform::FaultInPixelBlocks(blockBytes, decoded));
    // ...and the next screen, scrolled to, is drawn from it.
    const int row = decoded / FolderContentView::Columns(700);
    grid->HandleMessage(16, 0, row, 0);
    ASSERT_TRUE(WaitFor([&] { return grid->GetFirstShownRow() == row && grid->IsIdle() && grid->NextScreenReady(); }));
    grid->WithList([&](CPictureList* list) {
        for (int i = decoded; i < decoded * 2; ++i) EXPECT_NE(RecordAt(list, i)->bitmap, nullptr) << i;
    });
}

TEST_F(GridTest, TheWheelIsTakenOnlyOverTheGrid)
{
    list_count = 40;
    Deliver(Records(40));
    ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));
    POINT inside{20, 100}, outside{grid->GetWidth() + 50, 100};
    ClientToScreen(grid->GetHwnd(), &inside);
    ClientToScreen(grid->GetHwnd(), &outside);
    const WPARAM down = MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA));
    // Over another window's area the wheel is left to that window.
    EXPECT_FALSE(grid->OnMouseWheel(down, MAKELPARAM(outside.x, outside.y)));
    EXPECT_EQ(grid->GetFirstShownRow(), 0);
    EXPECT_TRUE(grid->OnMouseWheel(down, MAKELPARAM(inside.x, inside.y)));
    EXPECT_TRUE(WaitFor([&] { return grid->GetFirstShownRow() > 0; }));
}

TEST_F(GridTest, RotateCommandTurnsTheMarkedImages)
{
    const int64_t a = app.AddImage(5, "/media/f5/a.jpg", "X10", "");
    const int64_t b = app.AddImage(5, "/media/f5/b.jpg", "X10", "");
    auto* list = Records(2, a);
    list_count = 2;
    Deliver(list);
    // A key waits at most 100 ms for the list while the worker draws: press it until it took.
    ASSERT_TRUE(WaitFor([&] {
        SendMessageA(grid->GetHwnd(), WM_KEYUP, 'A', 0);
        bool all = false;
        grid->WithList([&](CPictureList* l) { all = l->IsMarked(0) && l->IsMarked(1); });
        return all;
    }));
    // As the menu does: the list stays locked from the menu to the command.
    grid->WithList([&](CPictureList* l) {
        grid->SetCurrentMarked(grid->MarkedRecords());
        grid->CarryOut(CImageListSelection::kRotateForward, nullptr);
    });
    ASSERT_TRUE(WaitFor([&] {
        bool done = false;
        grid->WithList([&](CPictureList*) { done = grid->GetCurrentMarked() == nullptr; });
        return done && grid->IsIdle();
    }));
    for (int64_t id : {a, b}) {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        ASSERT_EQ(app.catalogue->OpenConnection(&conn), 0);
        int64_t rotation = -1;
        app.catalogue->QueryInt64(&conn, "select rotation from files where id=?", &rotation, {id});
        app.catalogue->CloseConnection(&conn);
        EXPECT_EQ(rotation, 1) << id;
    }
    grid->WithList([&](CPictureList* l) { EXPECT_EQ(RecordAt(l, 0)->rotation, 1); });
    // The small strip hears of the rotated images on the bus.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& r : bus.Reports())
            if (r.code == bus::kStripRotations) return true;
        return false;
    }));
}

// A folder larger than the pages the grid keeps: the grid is handed keys and reads the
// records of the cells it shows. Marks stay with their pictures while their pages go and come
// back; a command acts on the marked pictures even when none of their records is held; a
// picture deleted meanwhile is an empty cell and nothing is handed on for it.
TEST_F(GridTest, KeptKeysMarksCommandsAndADeletedPicture)
{
    constexpr int kPictures = 2000;
    constexpr int64_t kFirst = 100001;
    std::vector<int64_t> keys = AddFolderOfPictures(kPictures, kFirst);
    list_count = kPictures;
    grid->HandleMessage(bus::kGridClear, 0, 0, 0);
    grid->HandleMessage(bus::kGridInstall, 0, 0, reinterpret_cast<BusWord>(new CPictureList(0, keys)));
    ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == kPictures && grid->IsIdle(); }));

    // Mark the first three cells (a click, two Ctrl-clicks), then delete the third picture.
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(0));
    for (int i : {1, 2}) SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, CellPoint(i));
    ASSERT_EQ(Marked(), (std::vector<int>{0, 1, 2}));
    app.Sql("delete from exifiptc where files_id=?", {kFirst + 2});
    app.Sql("delete from files where id=?", {kFirst + 2});

    // Down to the end a page of rows at a time: more pages are read than the grid keeps.
    const int32_t lastRow = grid->GetScrollBar()->GetPosition()->GetUpper();
    const int32_t pageRows = CPictureList::kPageSize / FolderContentView::Columns(700);
    for (int32_t row = pageRows; row < lastRow; row += pageRows) ScrollTo(row);
    ScrollTo(lastRow);
    grid->WithList([&](CPictureList* l) {
        EXPECT_EQ(l->Held(0), nullptr) << "the first page went while the end was shown";
        EXPECT_NE(l->Held(kPictures - 1), nullptr);
    });
    EXPECT_EQ(Marked(), (std::vector<int>{0, 1, 2}));

    // Rotate from the end of the list: the two pictures there are turned, no other.
    grid->WithList([&](CPictureList*) {
        grid->SetCurrentMarked(grid->MarkedRecords());
        CPtrList* marked = grid->GetCurrentMarked();
        ASSERT_EQ(marked->Count(), 2);
        EXPECT_STREQ(RecordAt(marked, 0)->filename, "/media/f9/p0000.jpg");
        EXPECT_STREQ(RecordAt(marked, 1)->filename, "/media/f9/p0001.jpg");
        grid->CarryOut(CImageListSelection::kRotateForward, nullptr);
    });
    ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(app.catalogue->OpenConnection(&conn), 0);
    int64_t turned = -1, first = -1;
    app.catalogue->QueryInt64(&conn, "select count(*) from files where folder_id=9 and rotation<>0", &turned);
    app.catalogue->QueryInt64(&conn, "select min(id) from files where folder_id=9 and rotation<>0", &first);
    app.catalogue->CloseConnection(&conn);
    EXPECT_EQ(turned, 2);
    EXPECT_EQ(first, kFirst);

    // Back at the start: the first page is read again, with its marks and its turn; the deleted
    // picture's cell is left empty (the grid's colour), its neighbour is drawn.
    ScrollTo(0);
    grid->WithList([&](CPictureList* l) {
        ASSERT_NE(l->Held(0), nullptr);
        EXPECT_EQ(l->Held(0)->marked, 1);
        EXPECT_EQ(l->Held(0)->rotation, 1);
        EXPECT_EQ(l->Held(2), nullptr);
        ASSERT_NE(l->Held(3), nullptr);
        EXPECT_EQ(l->Held(3)->marked, 0);
    });
    const int top = grid->GetTitleBarHeight() + 120;
    EXPECT_EQ(grid->GetPicture().Pixel(1 + 2 * 165 + 80, top), COLORREF(0x303030));
    EXPECT_EQ(grid->GetPicture().Pixel(1 + 3 * 165 + 80, top), COLORREF(0x444444));
    // Mark all: the marks handed on leave the deleted picture out.
    const size_t before = keywords.Reports().size();
    SendMessageA(grid->GetHwnd(), WM_KEYUP, 'A', 0);
    ASSERT_TRUE(WaitFor([&] { return keywords.Reports().size() > before && grid->IsIdle(); }));
    const auto* handed = reinterpret_cast<CMarkedKeys*>(keywords.Reports().back().c);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->Count(), kPictures - 1);
}

// Opening a connection reads the catalogue's schema: the worker reads the pages a person
// scrolls through on one it keeps, idle between reads, and closes it on its own thread when
// the grid goes; a read on another thread opens and closes its own.
TEST_F(GridTest, PagesAreReadOnTheConnectionTheWorkerKeeps)
{
    grid.reset();
    app.catalogue.reset();
    auto* counting = new ConnectionCountingCatalogue(app.folder, false);
    app.catalogue.reset(counting);
    MakeGrid();
    constexpr int kPictures = 1000;
    std::vector<int64_t> keys = AddFolderOfPictures(kPictures, 1);
    list_count = kPictures;
    grid->HandleMessage(bus::kGridInstall, 0, 0, reinterpret_cast<BusWord>(new CPictureList(0, keys)));
    ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == kPictures && grid->IsIdle(); }));
    const std::thread::id self = std::this_thread::get_id();
    const int workerOpens = counting->OpensOffThread(self);
    EXPECT_GT(workerOpens, 0);

    // Five more pages, each read on the kept connection.
    const int32_t pageRows = CPictureList::kPageSize / FolderContentView::Columns(700);
    for (int32_t page = 1; page <= 5; ++page) ScrollTo(page * pageRows);
    grid->WithList([&](CPictureList* l) { EXPECT_NE(l->Held(5 * CPictureList::kPageSize), nullptr); });
    EXPECT_EQ(counting->OpensOffThread(self), workerOpens);

    // Idle, the grid's connections hold no snapshot: a write's log goes wholly into the file.
    app.Sql("update files set rotation=1 where id=1");
    {
        CScopedConnection connection(app.catalogue.get());
        ASSERT_TRUE(connection);
        int64_t busy = -1;
        app.catalogue->QueryInt64(connection.get(), "pragma wal_checkpoint(truncate)", &busy);
        EXPECT_EQ(busy, 0);
    }

    // A page read on this thread takes a connection of its own, closed after the read.
    const int ownOpens = counting->OpensOn(self);
    grid->WithList([&](CPictureList* l) {
        ASSERT_EQ(l->Held(kPictures - 1), nullptr);
        EXPECT_NE(l->At(kPictures - 1), nullptr);
    });
    EXPECT_EQ(counting->OpensOn(self), ownOpens + 1);
    EXPECT_EQ(counting->OpensOffThread(self), workerOpens);

    // The grid goes: every connection is closed, each by the thread that opened it.
    grid.reset();
    EXPECT_EQ(counting->StillOpen(), 0u);
    EXPECT_EQ(counting->ClosedElsewhere(), 0);
}

TEST_F(GridTest, MarkAllHandsTheKeywordViewsOneVectorOfKeys)
{
    // A few thousand marked at once: the keyword list and the keyword entry each get every key in
    // list order, and both hold the same vector, not a record (or a copy of the keys) a picture;
    // the bottom strip gets the same keys with the first rating and colour label to show.
    constexpr int kPictures = 3000;
    list_count = kPictures;
    CPtrList* records = Records(kPictures, 500);
    static_cast<CImageRecord*>(records->GetAt(5))->rating = 3;
    static_cast<CImageRecord*>(records->GetAt(7))->colorLabel = 2;
    static_cast<CImageRecord*>(records->GetAt(9))->rating = 5;
    Recorder bottom;
    grid->SetBottomInfoView(&bottom);
    Deliver(records);
    const size_t keywordsBefore = keywords.Reports().size(), entryBefore = entry.Reports().size();
    SendMessageA(grid->GetHwnd(), WM_KEYUP, 'A', 0);
    ASSERT_TRUE(WaitFor([&] {
        return keywords.Reports().size() > keywordsBefore && entry.Reports().size() > entryBefore && grid->IsIdle();
    }));
    ASSERT_FALSE(bottom.Reports().empty());
    auto* notification = reinterpret_cast<CNotification*>(bottom.Reports().back().c);
    ASSERT_NE(notification, nullptr);
    const auto* summary = dynamic_cast<CMarkedSummary*>(notification->GetPayload());
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->rating, 3);
    EXPECT_EQ(summary->colorLabel, 2);
    const auto* toList = reinterpret_cast<CMarkedKeys*>(keywords.Reports().back().c);
    const auto* toEntry = reinterpret_cast<CMarkedKeys*>(entry.Reports().back().c);
    ASSERT_NE(toList, nullptr);
    ASSERT_NE(toEntry, nullptr);
    std::vector<int64_t> expected(kPictures);
    for (int i = 0; i < kPictures; ++i) expected[size_t(i)] = 500 + i;
    EXPECT_EQ(toList->Keys(), expected);
    EXPECT_EQ(toList->Kind(), 0);
    EXPECT_TRUE(toList->SharesKeysWith(*toEntry));
    EXPECT_TRUE(summary->keys.SharesKeysWith(*toList));
    grid.reset();   // before the recorder it reports to
}

// "Mark all" hands on the marks, not a copy of every key: the keyword views get the keys of the
// marked in list order, as before, and where the list is a whole folder marked whole, the folder
// too (its kept keyword counts are then the marked pictures' counts). A picture left unmarked,
// a list not said to be whole, or a picture found missing when its page was read says no scope.
TEST_F(GridTest, MarkAllOfAWholeFolderHandsOnItsScopeWithTheKeys)
{
    constexpr int kPictures = 300;
    const std::vector<int64_t> keys = AddFolderOfPictures(kPictures, 1);
    list_count = kPictures;
    struct Case
    {
        const char* name;
        bool whole;
        int unmarked;   // a cell Ctrl-clicked after "mark all", or -1
        int64_t gone;   // a picture deleted before the list is shown, or 0
    };
    const Case cases[] = {
        {"every picture of a whole folder", true, -1, 0},
        {"one left unmarked", true, 1, 0},
        {"a list not said to be whole", false, -1, 0},
        {"a picture gone, found so when its page was read", true, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.gone) app.Sql("delete from files where id=" + std::to_string(c.gone));
        grid->HandleMessage(bus::kGridClear, 0, 0, 0);
        auto* list = new CPictureList(0, keys);
        if (c.whole) list->SetWholeScope(9);
        grid->HandleMessage(bus::kGridInstall, 0, 0, reinterpret_cast<BusWord>(list));
        ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == kPictures && grid->IsIdle(); }));
        std::vector<int64_t> expected;
        for (int i = 0; i < kPictures; ++i)
            if (i != c.unmarked && keys[size_t(i)] != c.gone) expected.push_back(keys[size_t(i)]);

        size_t before = keywords.Reports().size();
        SendMessageA(grid->GetHwnd(), WM_KEYUP, 'A', 0);
        ASSERT_TRUE(WaitFor([&] { return keywords.Reports().size() > before && grid->IsIdle(); }));
        if (c.unmarked >= 0) {
            before = keywords.Reports().size();
            SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, CellPoint(c.unmarked));
            ASSERT_TRUE(WaitFor([&] { return keywords.Reports().size() > before && grid->IsIdle(); }));
        }
        const auto* marked = reinterpret_cast<CMarkedKeys*>(keywords.Reports().back().c);
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(marked->Keys(), expected);
        EXPECT_EQ(marked->Count(), int32_t(expected.size()));
        const bool allOf = c.whole && c.unmarked < 0 && !c.gone;
        ASSERT_EQ(marked->AllOf() != nullptr, allOf);
        if (allOf) {
            EXPECT_EQ(marked->AllOf()->kind, 0);
            EXPECT_EQ(marked->AllOf()->id, 9);
        }
    }
}

TEST_F(GridTest, RemoveFromVirtualFolderAndResetAdjustments)
{
    app.Sql("insert into vfolder (id,foldername) values (7,'trip')");
    app.Sql("insert into vfolderdata (id,vfolder_id,filename) values (1,7,'/v/one.jpg'),(2,7,'/v/two.jpg'),"
            "(3,7,'/v/three.jpg')");
    auto* list = new CPtrList(true, new CImageRecordDeleter());
    list->SetUserValue(1);
    for (int i = 1; i <= 3; ++i) {
        auto* record = new CImageRecord();
        record->folderId = i;
        record->sourceKind = 1;
        std::snprintf(record->filename, sizeof record->filename, "/v/%d.jpg", i);
        list->Add(record);
    }
    list_count = 3;
    Deliver(list);

    // Reset the adjustments of the first two: stored neutral, no effects mark.
    grid->WithList([&](CPictureList* l) {
        l->SetMarked(0, true);
        l->SetMarked(1, true);
        RecordAt(l, 0)->effectsAvailable = 1;
        grid->SetCurrentMarked(grid->MarkedRecords());
        grid->CarryOut(CImageListSelection::kResetAdjustments, nullptr);
        EXPECT_EQ(RecordAt(l, 0)->effectsAvailable, 0);
    });
    ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));

    // Remove the two marked images: the grid shows what is left, the strip gets a copy.
    Recorder strip;
    grid->SetSmallStrip(&strip);
    grid->WithList([&](CPictureList* l) {
        grid->SetCurrentMarked(grid->MarkedRecords());
        grid->CarryOut(CImageListSelection::kRemoveMarked, nullptr);
    });
    ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == 1 && !strip.Reports().empty(); }));
    const auto reports = strip.Reports();
    EXPECT_EQ(reports[0].code, 136);
    EXPECT_EQ(reports[0].a, 1);
    const auto* stripList = reinterpret_cast<CPictureList*>(reports[0].c);
    ASSERT_EQ(stripList->Count(), 1);
    grid->WithList([&](CPictureList* l) {
        EXPECT_STREQ(RecordAt(l, 0)->filename, "/v/three.jpg");
        EXPECT_EQ(stripList->KeyAt(0), RecordAt(l, 0)->CatalogKey());   // the strip reads the same picture
    });
    bool reloaded = false;
    for (const auto& r : bus.Reports()) reloaded |= r.code == bus::kReloadVirtualFolders;
    EXPECT_TRUE(reloaded);
    grid->SetSmallStrip(nullptr);
}

TEST_F(GridTest, DirectSources)
{
    app.AddImage(5, "/media/f5/a.jpg", "A", "");
    app.AddImage(5, "/media/f5/b.jpg", "A", "");
    app.AddImage(6, "/media/f6/c.jpg", "A", "");
    app.Sql("insert into vfolder (id,foldername) values (7,'trip')");
    app.Sql("insert into vfolderdata (id,vfolder_id,filename) values (1,7,'/v/one.jpg')");
    struct Case {
        int32_t code;
        std::function<BusWord()> object;
        int count;
    };
    const Case cases[] = {
        {127, [] { return FolderSource(5); }, 2},
        {173, [] { return reinterpret_cast<BusWord>(new CInt64Range(7)); }, 1},
        {221, [] { return DaySource(2013, 3, 5); }, 3},
        {127, [] { return FolderSource(6); }, 1},
    };
    for (const Case& c : cases) {
        grid->HandleMessage(c.code, 0, 0, c.object());
        EXPECT_TRUE(WaitFor([&] { return grid->GetImageCount() == c.count && grid->IsIdle(); }))
            << c.code << " count " << grid->GetImageCount() << " idle " << grid->IsIdle();
    }
}

// A folder, a day and a virtual folder are held as keys and their cells read by key: they
// draw what the records read whole drew (keywords, rating and label read for the cell where a
// picture has no metadata row yet), in the same order, and a mark acts on the right picture.
TEST_F(GridTest, DirectSourcesHeldByKeyDrawWhatWholeRecordsDrew)
{
    const int64_t a = app.AddImage(5, "/media/f5/a.jpg", "A", "Sea");
    const int64_t b = app.AddImage(5, "/media/f5/B.jpg", "A", "");
    const int64_t d = app.AddImage(6, "/media/f6/d.jpg", "A", "");
    app.Sql("update exifiptc set rating=4, farblabel=2 where files_id=" + std::to_string(a));
    app.Sql("update exifiptc set rating=1, farblabel=5 where files_id=" + std::to_string(d));
    // An import under way: the file is listed, its metadata row not written yet.
    app.Sql("insert into files (id,medien_id,folder_id,filename) values (90,1,5,'/media/f5/c.jpg')");
    app.Sql("insert into vfolder (id,foldername) values (7,'trip')");
    app.Sql("insert into vfolderdata (id,vfolder_id,filename) values (11,7,'/v/Two.jpg'),(12,7,'/v/one.jpg')");
    app.Sql("insert into vfolderexifiptc (vfolderdata_id,rating,farblabel) values (11,3,1)");

    using Whole = std::function<void(DbConnection*, CPtrList*)>;
    struct Case {
        int32_t code;
        std::function<BusWord()> object;
        int32_t tag;
        Whole whole;   // the records as the grid was once handed them
        std::vector<std::string> names;
        std::vector<int64_t> keys;
    };
    CMainCatalog* catalogue = app.catalogue.get();
    const Case cases[] = {
        {bus::kGridFolderSource, [] { return FolderSource(5); }, 0,
         [&](DbConnection* c, CPtrList* l) { catalogue->ListFolderImages(5, c, l, nullptr); },
         {"/media/f5/a.jpg", "/media/f5/B.jpg", "/media/f5/c.jpg"}, {a, b, 90}},
        {bus::kGridDaySource, [] { return DaySource(2013, 3, 5); }, 0,
         [&](DbConnection* c, CPtrList* l) { catalogue->ListImagesOfDay(2013, 3, 5, c, l); },
         {"/media/f5/a.jpg", "/media/f5/B.jpg", "/media/f6/d.jpg"}, {a, b, d}},
        {bus::kGridVirtualFolderSource, [] { return reinterpret_cast<BusWord>(new CInt64Range(7)); }, 1,
         [&](DbConnection* c, CPtrList* l) { catalogue->ListVirtualFolderImages(c, 7, l); },
         {"/v/one.jpg", "/v/Two.jpg"}, {12, 11}},
    };
    auto cells = [&] {
        std::vector<COLORREF> pixels;
        CGridPicture& picture = grid->GetPicture();
        for (int32_t y = grid->GetTitleBarHeight(); y < picture.Height(); ++y)
            for (int32_t x = 0; x < picture.Width(); ++x) pixels.push_back(picture.Pixel(x, y));
        return pixels;
    };
    for (const Case& c : cases) {
        const int count = int(c.names.size());
        grid->HandleMessage(c.code, 0, 0, c.object());
        ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == count && grid->IsIdle(); })) << c.code;
        std::vector<std::string> names;
        grid->WithList([&](CPictureList* l) {
            EXPECT_EQ(l->Kind(), c.tag);
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(l->KeyAt(i), c.keys[size_t(i)]) << c.code << " " << i;
                names.push_back(RecordAt(l, i)->filename);
                EXPECT_NE(RecordAt(l, i)->keywordsLength, -1) << "read for its cell: " << names.back();
            }
            l->SetMarked(count - 1, true);
            std::unique_ptr<CPtrList> marked(grid->MarkedRecords());
            ASSERT_EQ(marked->Count(), 1);
            EXPECT_EQ(RecordAt(marked.get(), 0)->CatalogKey(), c.keys.back()) << c.code;
            EXPECT_STREQ(RecordAt(marked.get(), 0)->filename, c.names.back().c_str());
            EXPECT_EQ(RecordAt(marked.get(), 0)->sourceKind, c.tag);
        });
        EXPECT_EQ(names, c.names) << c.code;
        grid->HandleMessage(bus::kGridsReloadPreviews, 0, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));
        const std::vector<COLORREF> byKey = cells();

        auto* records = new CPtrList(true, new CImageRecordDeleter());
        records->SetUserValue(c.tag);
        {
            DbConnection conn{};
            CRowCollector collector(&conn);
            conn.collector = &collector;
            ASSERT_EQ(0, catalogue->OpenConnection(&conn));
            c.whole(&conn, records);
            catalogue->CloseConnection(&conn);
        }
        // Not all of these queries read keywords, rating and label: the grid reads them.
        for (int i = 0; i < records->Count(); ++i) {
            RecordAt(records, i)->sourceKind = c.tag;
            RecordAt(records, i)->keywordsLength = -1;
        }
        RecordAt(records, count - 1)->marked = 1;
        list_count = count;
        Deliver(records);
        const std::vector<COLORREF> whole = cells();
        ASSERT_EQ(whole.size(), byKey.size()) << c.code;
        const auto differs = std::mismatch(whole.begin(), whole.end(), byKey.begin());
        EXPECT_TRUE(differs.first == whole.end())
            << c.code << " first differing pixel at " << (differs.first - whole.begin());
    }
}

TEST_F(GridTest, AnImageAskedForWhileAFolderLoadsIsShownOnceItIsThere)
{
    app.AddImage(5, "/media/f5/a.jpg", "A", "");
    const int64_t second = app.AddImage(5, "/media/f5/b.jpg", "A", "");
    app.AddImage(5, "/media/f5/c.jpg", "A", "");
    auto* node = new CatalogTreeNode{};
    node->folderId = 5;
    // The strip's click comes while the grid still loads the folder (the list lock is held
    // here, so the load waits): the grid is busy, and the image is shown when it is free.
    grid->WithList([&](CPictureList*) {
        grid->HandleMessage(127, 0, 0, reinterpret_cast<BusWord>(node));
        grid->HandleMessage(bus::kGridShowImage, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(second)));
    });
    EXPECT_TRUE(WaitFor([&] { return grid->GetImageCount() == 3 && Marked() == std::vector<int>{1} && grid->IsIdle(); }))
        << "count " << grid->GetImageCount() << " idle " << grid->IsIdle();
}

// A reply the bus refuses (its ring full) is said, and the medium it carried is freed (the
// sanitized build's leak check sees one that is not); the medium is not deleted unsaid.
TEST_F(GridTest, ARefusedLetGoReplyIsSaidAndFreesWhatItCarried)
{
    grid->HandleMessage(bus::kGridClear, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == -1 && grid->IsIdle(); }));
    for (int i = 0; i < CControler::kRingSize; ++i)
        ASSERT_TRUE(g_controler->Post(bus::kBottomInfoNoOp, 0, 0, 0));
    testing::internal::CaptureStderr();
    grid->HandleMessage(bus::kGridLetGo, 0, 0,
                        bus::Release<bus::kGridLetGo>(CDeferredMessage::Carrying<bus::kGridLetGoReply>(
                            0, 0, std::make_unique<CInt64Range>(7))));
    // The worker takes its commands in order: once a later clear has run, the reply was posted.
    // Waited for without pumping the bus, which would take messages out of the full ring.
    grid->HandleMessage(bus::kGridClear, 0, 0, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool done = false;
    while (!(done = grid->GetImageCount() == -1 && grid->IsIdle()) && std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    g_controler->Send(-1, 0, 0, 0);   // the ring emptied again
    ASSERT_TRUE(done);
    EXPECT_NE(std::string::npos, said.find("reply 140 was refused")) << said;
}

TEST_F(GridTest, QueuedUpdatesOfTheList)
{
    list_count = 30;
    Deliver(Records(30, 500));
    // 141: the effects mark of one image; an unknown image changes nothing.
    grid->HandleMessage(bus::kAdjustmentsStored, 0, 1, reinterpret_cast<BusWord>(new CInt64Range(503)));
    grid->HandleMessage(bus::kPreviewStored, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(9999)));
    ASSERT_TRUE(WaitFor([&] { return grid->IsIdle(); }));
    grid->WithList([&](CPictureList* l) {
        for (int i = 0; i < 30; ++i) EXPECT_EQ(RecordAt(l, i)->effectsAvailable, i == 3 ? 1 : 0) << i;
    });

    // 143: the strip's image is marked alone and scrolled into view.
    grid->HandleMessage(bus::kGridShowImage, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(500 + 25)));
    ASSERT_TRUE(WaitFor([&] { return Marked() == std::vector<int>{25} && grid->IsIdle(); }));
    const int columns = FolderContentView::Columns(700);
    const int rows = grid->VisibleRows();
    EXPECT_EQ(grid->GetFirstShownRow(), std::max(0, (25 - columns * (rows / 2)) / columns));

    // 139: the grid lets go of its list, then the deferred reply goes out on the bus.
    grid->HandleMessage(bus::kGridLetGo, 0, 0, reinterpret_cast<BusWord>(new CDeferredMessage(bus::kStripLetGoReply, 4, 0, nullptr)));
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& r : bus.Reports())
            if (r.code == bus::kStripLetGoReply && r.a == 4) return true;
        return false;
    }));
    EXPECT_EQ(grid->GetImageCount(), 0);
    grid->WithList([&](CPictureList* l) { EXPECT_EQ(l, nullptr); });
}
