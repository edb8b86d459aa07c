// The visual sort's overview control: the map's cells and the frame in its bitmap, the frame
// following the result view, and the drag that asks the result view to scroll.
#include "ui/UiTestEnv.h"
#include "core/BusCodes.h"

#include "core/CHsvConverter.h"
#include "search/CVisualSortOverview.h"
#include "search/VisualSortZoomArea.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>

using uitest::Environment;
using uitest::Recorder;

namespace {

// The control is given env's main window, so the Environment must be declared before the fixture
// and outlive it.
struct ZoomAreaFixture {
    explicit ZoomAreaFixture(Environment& env) : area(nullptr, env.mainWindow, 13651, 13, 15, 347, 261, 0)
    {
        area.Subclass(&area);
    }
    COLORREF At(int32_t x, int32_t y) { return area.GetBitmap()->GetPixel(x, y); }
    VisualSortZoomArea area;
};

// A 64 x 64 map, empty but for the given cells.
int32_t* Map(std::initializer_list<std::array<int32_t, 4>> cells)
{
    // Each given cell is column, row, hue, brightness. The map runs row by row with two numbers
    // per cell, so (10, 10) lands at (10 x 64 + 10) x 2 = 1300 and 1301, and -1 marks a value that
    // is not there.
    auto* map = new int32_t[64 * 64 * 2];
    std::fill_n(map, 64 * 64 * 2, -1);
    for (const auto& c : cells) {
        map[(c[1] * 64 + c[0]) * 2] = c[2];
        map[(c[1] * 64 + c[0]) * 2 + 1] = c[3];
    }
    return map;
}

}  // namespace

TEST(VisualSortZoomArea, BeforeAnyMapOnlyBackgroundBevelAndFrame)
{
    Environment env;
    ZoomAreaFixture fixture(env);
    EXPECT_EQ(fixture.At(100, 100), 0x444444u);
    EXPECT_EQ(fixture.At(2, 2), 0x787878u);        // frame 2, 2, 341, 238
    // Right and bottom of the frame are exclusive: with 341 and 238 its last pixel is (340, 237).
    EXPECT_EQ(fixture.At(340, 237), 0x787878u);
    EXPECT_EQ(fixture.At(341, 239), 0x444444u);
    EXPECT_EQ(fixture.At(0, 100), 0x505050u);      // light edge
    EXPECT_EQ(fixture.At(346, 100), 0x282828u);    // dark edge
}

TEST(VisualSortZoomArea, NewMapDrawsOccupiedCellsInTheirColour)
{
    Environment env;
    ZoomAreaFixture fixture(env);
    const BusWord size = (64 << 16) | 64;
    EXPECT_TRUE(fixture.area.HandleMessage(bus::kNewMap, size, 0, reinterpret_cast<BusWord>(
        Map({{10, 10, 0, 255}, {11, 10, -1, 200}, {12, 10, 120, -1}}))));
    CHsvConverter converter(0);
    const COLORREF red = COLORREF(CVisualSortOverview::CellColour(converter, 0, 255));
    // Cell (10, 10) is the 5 x 4 rectangle at (55, 42).
    EXPECT_EQ(fixture.At(55, 42), red);
    EXPECT_EQ(fixture.At(59, 45), red);
    // Column 11 starts at 11 x 343 / 64 = 58.9, cut to 58, plus 2 = 60, directly after the pixels
    // 55 to 59 of column 10.
    EXPECT_EQ(fixture.At(60, 42), 0x444444u);      // cell (11, 10): hue -1, left empty
    EXPECT_EQ(fixture.At(66, 43), 0x444444u);      // cell (12, 10): brightness -1
    EXPECT_EQ(fixture.At(55, 46), 0x444444u);
    EXPECT_TRUE(fixture.area.HandleMessage(bus::kNewMap, size, 0, 0));   // no map: nothing changes
    EXPECT_EQ(fixture.At(55, 42), red);
    EXPECT_FALSE(fixture.area.HandleMessage(bus::kScrollRequest, 0, 0, 0));
}

TEST(VisualSortZoomArea, FrameFollowsTheResultViewAndDragsWithinTheArea)
{
    Environment env;
    ZoomAreaFixture fixture(env);
    Recorder bus;
    g_controler->AddListener(&bus);
    const BusWord grid = (32 << 16) | 32;
    fixture.area.HandleMessage(bus::kMapPosition, 0, grid, (10 << 16) | 10);   // frame 2, 2, 105, 78
    // Ten of 32 columns give 343 x 10 / 32 = 107, so right is 2 + 107 - 4 = 105 and x = 104 is the
    // frame's last column. The earlier frame's edge at 340 has to be painted over.
    EXPECT_EQ(fixture.At(104, 50), 0x787878u);
    EXPECT_EQ(fixture.At(340, 50), 0x444444u);

    SendMessageA(fixture.area.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
    SendMessageA(fixture.area.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(fixture.area.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(1000, 40));
    SendMessageA(fixture.area.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(1000, 40));
    SendMessageA(fixture.area.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(300, 40));   // no drag now
    const BusWord area = (257 << 16) | 343;
    // Two moves with the button held give two reports; press, release and the later move add none.
    // The grab point lies 10 px inside the frame, so (5, 5) is limited to (2, 2) and (1000, 40)
    // becomes (240, 30).
    EXPECT_EQ(bus.reports, (std::vector<Recorder::Report>{{236, (2 << 16) | 2, area, 0},
                                                          {236, (30 << 16) | 240, area, 0}}));
    EXPECT_EQ(fixture.area.Overview().Frame().left, 240);
    EXPECT_EQ(fixture.At(240, 30), 0x787878u);
    g_controler->RemoveListener(&bus);
}
