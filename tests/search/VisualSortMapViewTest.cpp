// The visual sort's result map: a run announced, streamed and completed; the map's pictures,
// hover, double click, wheel zoom, the overview's scroll request and the cell table that the
// overview draws.
#include "ui/UiTestEnv.h"
#include "core/BusCodes.h"

#include "core/CHsvConverter.h"
#include "imaging/CImageRecord.h"
#include "search/CVisualSortOverview.h"
#include "search/SwitchableVisualSortErgebnisView.h"
#include "search/VisualSortRun.h"
#include "search/VisualSortZoomArea.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "ui/CFloatRange.h"

#include "search/support/VisualSortTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

using uitest::Environment;
using visualsorttest::WaitUntil;

namespace {

// Bus messages seen by the test, from any thread. Takes the image record of message 154.
class BusLog : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord a, BusWord, BusWord c) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(code);
        if (code == bus::kCurrentImage && c != 0) {
            std::unique_ptr<CImageRecord> record(reinterpret_cast<CImageRecord*>(c));
            openedFile = record->filename;
            openedId = record->fileId;
            return true;
        }
        if (code == bus::kNewMap && c != 0) {
            const auto* table = reinterpret_cast<const int32_t*>(c);
            mapSize = uint32_t(a);
            cells.assign(table, table + 32 * 32 * 2);
        }
        return false;
    }
    bool Saw(int32_t code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    std::mutex mutex;
    std::vector<int32_t> codes;
    std::string openedFile;
    int64_t openedId = 0;
    uint32_t mapSize = 0;
    std::vector<int32_t> cells;
};


std::unique_ptr<VisualSortItem> Entry(int64_t id, int32_t hue, int32_t brightness, uint8_t r,
                                      uint8_t g, uint8_t b)
{
    auto item = std::make_unique<VisualSortItem>();
    item->fileId = id;
    item->mediumId = 3;
    item->hue = hue;
    item->brightness = brightness;
    item->width = item->height = 26;
    item->pixels = std::make_unique<uint8_t[]>(26 * 26 * 4);
    for (int i = 0; i < 26 * 26; ++i) {
        item->pixels[i * 3] = r;
        item->pixels[i * 3 + 1] = g;
        item->pixels[i * 3 + 2] = b;
    }
    item->fileName = "/photos/" + std::to_string(id) + ".jpg";
    return item;
}

class MapViewTest : public ::testing::Test
{
protected:
    MapViewTest()
        : view(nullptr, env.mainWindow, SwitchableVisualSortErgebnisView::kViewId, 0, 0, 700, 500, 0,
               false, &zoom),
          area(nullptr, env.mainWindow, 13651, 0, 0, 347, 261, 0)
    {
        view.Subclass(&view);
        view.SetupTitleBar(true);
        g_controler->AddListener(&log);
        g_controler->AddListener(&view);
        g_controler->AddListener(&area);
    }
    ~MapViewTest() override
    {
        g_controler->RemoveListener(&area);
        g_controler->RemoveListener(&view);
        g_controler->RemoveListener(&log);
    }

    // Announces a run with the entries, lets the view start it, then completes it.
    void StreamRun(std::vector<std::unique_ptr<VisualSortItem>> items)
    {
        auto* run = new VisualSortRun(zoom.GetValue());
        EXPECT_TRUE(view.HandleMessage(bus::kRunAnnounced, 0, 0,
                                       reinterpret_cast<BusWord>(new CDeferredMessage(bus::kBeginCollecting, 0, 0, run))));
        ASSERT_TRUE(WaitUntil([&] { return log.Saw(228); }));   // the collection may start
        for (auto& item : items)
            run->Append(std::move(item));
        view.HandleMessage(bus::kRunComplete, 0, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return !view.IsBusy() && view.State() == -1 && log.Saw(237); }));
    }

    Environment env;
    CFloatRange zoom{0.25f};
    BusLog log;
    SwitchableVisualSortErgebnisView view;
    VisualSortZoomArea area;
};

}  // namespace

TEST_F(MapViewTest, RunIsPlacedDrawnAndHandedToTheOverview)
{
    std::vector<std::unique_ptr<VisualSortItem>> items;
    items.push_back(Entry(1, 0, 20, 255, 0, 0));      // cell (0, 2)
    items.push_back(Entry(2, 11, 20, 0, 255, 0));     // the same cell: not shown
    items.push_back(Entry(3, 100, 60, 0, 0, 255));    // cell (8, 7)
    items.push_back(Entry(4, 359, 255, 0, 0, 255));   // cell (31, 31), outside the view
    StreamRun(std::move(items));
    EXPECT_EQ(view.EntryCount(), 4);
    EXPECT_EQ(view.PlacedCount(), 3);

    // The cell table that went to the overview, row-major (hue, brightness) pairs.
    EXPECT_EQ(log.mapSize, (32u << 16) | 32u);
    ASSERT_EQ(log.cells.size(), 32u * 32u * 2u);
    EXPECT_EQ(log.cells[(2 * 32 + 0) * 2], 0);
    EXPECT_EQ(log.cells[(2 * 32 + 0) * 2 + 1], 20);
    EXPECT_EQ(log.cells[(31 * 32 + 31) * 2], 359);
    EXPECT_EQ(log.cells[(5 * 32 + 5) * 2], -1);
    CHsvConverter converter(0);
    int32_t x = 0, y = 0;
    area.Overview().CellOrigin(8, 7, &x, &y);
    EXPECT_EQ(area.GetBitmap()->GetPixel(x, y),
              COLORREF(CVisualSortOverview::CellColour(converter, 100, 60)));

    // Pitch 34 at zoom 0.25; the map starts below the 26-pixel title bar and one more line.
    const int32_t top = 27;
    EXPECT_EQ(view.DisplayPixel(17, top + 2 * 34 + 17), RGB(255, 0, 0));
    EXPECT_EQ(view.DisplayPixel(8 * 34 + 17, top + 7 * 34 + 17), RGB(0, 0, 255));
    EXPECT_EQ(view.DisplayPixel(5 * 34 + 17, top + 5 * 34 + 17), 0x303030u);
}

TEST_F(MapViewTest, HoverDoubleClickWheelAndScrollRequests)
{
    std::vector<std::unique_ptr<VisualSortItem>> items;
    items.push_back(Entry(1, 0, 20, 255, 0, 0));
    StreamRun(std::move(items));
    const HWND window = view.GetHwnd();
    const LPARAM onEntry = MAKELPARAM(17, 26 + 2 * 34 + 17);

    SendMessageA(window, WM_MOUSEMOVE, 0, onEntry);
    ASSERT_TRUE(WaitUntil([&] { return view.State() == -1 && view.DisplayPixel(3, 27 + 2 * 34 + 3) == 0x585858u; }));
    EXPECT_EQ(view.DisplayPixel(1, 27 + 2 * 34 + 1), 0x787878u);   // the hovered cell's frame

    SendMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, onEntry);
    EXPECT_TRUE(log.Saw(126));
    EXPECT_EQ(log.openedFile, "/photos/1.jpg");
    EXPECT_EQ(log.openedId, 1);
    log.openedId = 0;
    SendMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5 * 34, 26 + 5 * 34));   // empty
    EXPECT_EQ(log.openedId, 0);

    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_FLOAT_EQ(zoom.GetValue(), 0.28125f);
    EXPECT_TRUE(log.Saw(229));
    EXPECT_TRUE(log.Saw(235));
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(-120)), 0);
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(-120)), 0);
    EXPECT_FLOAT_EQ(zoom.GetValue(), 0.25f);

    // The overview asks for x = 16 of 64: column offset -8 (21 of 32 columns visible).
    EXPECT_EQ(view.GetWidth(), 700);
    EXPECT_EQ(view.GetHeight(), 500);
    EXPECT_TRUE(view.HandleMessage(bus::kScrollRequest, 16, (64 << 16) | 64, 0));
    EXPECT_EQ(view.ColumnOffset(), -8);
    EXPECT_EQ(view.RowOffset(), 0);
    // Dragging right from there moves back toward the top left and stops at 0.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 200));
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100 + 3 * 32, 200));
    EXPECT_EQ(view.ColumnOffset(), -5);
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(690, 490));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(690, 490));
    EXPECT_EQ(view.ColumnOffset(), 0);
    EXPECT_EQ(view.RowOffset(), 0);
}

TEST_F(MapViewTest, SingleEntryShowsOnlyAfterTheRunIsComplete)
{
    auto* run = new VisualSortRun(0.25f);
    view.HandleMessage(bus::kRunAnnounced, 0, 0, reinterpret_cast<BusWord>(new CDeferredMessage(bus::kBeginCollecting, 0, 0, run)));
    ASSERT_TRUE(WaitUntil([&] { return log.Saw(228); }));
    run->Append(Entry(1, 0, 20, 255, 0, 0));
    // The worker makes its passes meanwhile (this thread serving its window calls) and must
    // stay one behind the writer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    WaitUntil([&] { return std::chrono::steady_clock::now() > until; });
    int32_t count = -1;
    ASSERT_TRUE(WaitUntil([&] { return (count = view.EntryCount()) != -1; }));
    EXPECT_EQ(count, 0);
    view.HandleMessage(bus::kRunComplete, 0, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return view.EntryCount() == 1 && view.State() == -1; }));
    EXPECT_FALSE(view.HandleMessage(bus::kRunAnnounced, 0, 0, 0));   // without an object: ignored
}
