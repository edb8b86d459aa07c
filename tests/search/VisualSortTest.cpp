/*
 * Checks the parts of the visual sort that need no window: which grid cell a hue and brightness
 * fall into, how one thread hands entries to another, and the arithmetic of zoom, scrolling and
 * the overview frame. Steps within a test build on each other, because offsets, frames and read
 * positions carry over from one call to the next. Pairs of numbers travel packed in one word, the
 * row or height in the upper 16 bits and the column or width in the lower.
 */
#include "core/CHsvConverter.h"
#include "search/CVisualSortGrid.h"
#include "search/CVisualSortMapLayout.h"
#include "search/CVisualSortOverview.h"
#include "search/CVisualSortZoom.h"
#include "search/VisualSortRun.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// The caller owns the entry. The grid tests pass on only the raw pointer and keep the owner alive;
// the run tests move the owner into the run.
std::unique_ptr<VisualSortItem> Item(int32_t hue, int32_t brightness, int64_t fileId = 0)
{
    auto item = std::make_unique<VisualSortItem>();
    item->hue = hue;
    item->brightness = brightness;
    item->fileId = fileId;
    return item;
}

}  // namespace

TEST(CVisualSortGrid, PlacesByHueAndBrightnessAndTheFirstEntryKeepsItsCell)
{
    struct Case { int32_t hue, brightness, column, row; };
    // The expected cells agree with hue x 32 / 360 and brightness x 32 / 256, both cut down: hue
    // 11 gives 0.98 and column 0, hue 12 gives 1.07 and column 1, and 359 and 255 still end in
    // cell 31.
    const Case cases[] = {
        {359, 255, 31, 31}, {0, 0, 0, 0}, {180, 128, 16, 16}, {11, 7, 0, 0}, {12, 8, 1, 1},
    };
    for (const auto& c : cases) {
        int32_t column = -1, row = -1;
        CVisualSortGrid::CellOf(c.hue, c.brightness, 32, 32, &column, &row);
        EXPECT_EQ(column, c.column) << c.hue;
        EXPECT_EQ(row, c.row) << c.brightness;
    }
    CVisualSortGrid grid(32, 32);
    grid.Allocate();
    grid.Clear();
    auto a = Item(0, 100), b = Item(11, 100), c = Item(359, 255);
    EXPECT_TRUE(grid.Place(a.get()));
    EXPECT_FALSE(grid.Place(b.get()));   // hue 11 shares column 0
    EXPECT_TRUE(grid.Place(c.get()));
    EXPECT_FALSE(grid.Place(nullptr));
    EXPECT_EQ(grid.GetCount(), 2);
    EXPECT_EQ(grid.GetAt(0, 12), a.get());
    EXPECT_EQ(grid.GetAt(31, 31), c.get());
    EXPECT_EQ(grid.GetAt(32, 0), nullptr);
    EXPECT_EQ(grid.GetAt(0, -1), nullptr);

    auto table = grid.MakeCellTable();
    // The table runs row by row with two numbers per cell, hue before brightness, so cell (0, 12)
    // starts at 12 x 32 x 2 = 768. Indexes 2 and 3 are the empty cell (1, 0), marked by -1 because
    // 0 is a valid hue and brightness.
    EXPECT_EQ(table[(12 * 32 + 0) * 2], 0);
    EXPECT_EQ(table[(12 * 32 + 0) * 2 + 1], 100);
    EXPECT_EQ(table[(31 * 32 + 31) * 2], 359);
    EXPECT_EQ(table[2], -1);
    EXPECT_EQ(table[3], -1);

    grid.Clear();
    EXPECT_EQ(grid.GetCount(), 0);
    EXPECT_EQ(grid.GetAt(31, 31), nullptr);
}

TEST(CVisualSortGrid, RegridMovesEntriesOntoThe32By32Map)
{
    CVisualSortGrid grid(8, 8);
    grid.Allocate();
    grid.Clear();
    auto a = Item(359, 255), b = Item(0, 0);
    grid.Place(a.get());
    grid.Place(b.get());
    EXPECT_EQ(grid.GetAt(7, 7), a.get());
    // The size asked for is not the size that results: 5 by 5 gives 32 by 32. Entries are placed
    // anew by their colour, so the one at (7, 7) ends up at (31, 31).
    EXPECT_TRUE(grid.Regrid(5, 5));
    int32_t columns = 0, rows = 0;
    grid.GetSize(&columns, &rows);
    EXPECT_EQ(columns, 32);
    EXPECT_EQ(rows, 32);
    EXPECT_EQ(grid.GetAt(31, 31), a.get());
    EXPECT_EQ(grid.GetAt(0, 0), b.get());
    EXPECT_FALSE(grid.Regrid(32, 32));   // already that size
}

TEST(CVisualSortGrid, RowTailAndNeighbourQueries)
{
    CVisualSortGrid grid(4, 3);
    grid.Allocate();
    grid.Clear();
    auto last = Item(359, 0);   // column 3 of row 0
    grid.Place(last.get());
    EXPECT_EQ(grid.FillRowTail(0, 0, 1), 0);
    EXPECT_EQ(grid.GetAt(1, 0), last.get());
    EXPECT_EQ(grid.GetAt(2, 0), last.get());
    EXPECT_EQ(grid.GetAt(0, 0), nullptr);

    // Both queries return false, so the -1 set beforehand tells them apart: the first writes a
    // cell, the second leaves column untouched.
    int32_t column = -1, row = -1;
    EXPECT_FALSE(grid.HasFreeNeighbours(0, 2, &column, &row));
    EXPECT_EQ(column, 1);   // all four free: the cell to the right
    EXPECT_EQ(row, 2);
    column = row = -1;
    EXPECT_FALSE(grid.HasFreeNeighbours(1, 1, &column, &row));   // (1, 0) is taken
    EXPECT_EQ(column, -1);
    grid.SetFlag(true);
    EXPECT_TRUE(grid.GetFlag());
}

TEST(VisualSortRun, ReaderStaysOneBehindUntilTheRunIsComplete)
{
    VisualSortRun run(0.5f);
    EXPECT_FLOAT_EQ(run.Zoom(), 0.5f);
    std::vector<VisualSortItem*> taken;
    EXPECT_EQ(run.Take(false, taken), 0);

    run.Append(Item(1, 1, 1));
    EXPECT_EQ(run.Produced(), 0);   // one entry only: produced stays 0
    EXPECT_EQ(run.Take(false, taken), 0);

    run.Append(Item(2, 2, 2));
    run.Append(Item(3, 3, 3));
    EXPECT_EQ(run.Produced(), 2);
    // Take appends to the vector without clearing it, so these two entries and the one taken below
    // add up to three, in the order written.
    EXPECT_EQ(run.Take(false, taken), 2);
    EXPECT_EQ(run.Consumed(), 2);
    EXPECT_EQ(run.Take(false, taken), 0);   // the newest stays with the writer

    EXPECT_EQ(run.Take(true, taken), 1);    // complete: the rest, the last entry included
    ASSERT_EQ(taken.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(taken[i]->fileId, i + 1);
        EXPECT_EQ(taken[i]->consumed, 1);
    }
    EXPECT_EQ(run.Take(true, taken), 0);

    VisualSortRun single(0.25f);
    single.Append(Item(9, 9, 9));
    EXPECT_EQ(single.Take(true, taken), 1);   // a single entry shows after the end
}

TEST(VisualSortRun, WriterAndReaderOnTwoThreadsHandOverEveryEntryOnceInOrder)
{
    VisualSortRun run(1.0f);
    constexpr int kEntries = 3000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kEntries; ++i)
            run.Append(Item(i % 360, i % 256, i));
        done.store(true);
    });
    std::vector<VisualSortItem*> taken;
    while (!done.load())
        run.Take(false, taken);
    writer.join();
    // The loop can end with entries still waiting, the newest among them, which Take(false) holds
    // back. Only after the join is the run complete, and Take(true) may hand out the entry the
    // writer touched last.
    run.Take(true, taken);
    ASSERT_EQ(taken.size(), size_t(kEntries));
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(taken[i]->fileId, i);
}

TEST(CVisualSortZoom, SliderMapping)
{
    struct ToSlider { float setting; int32_t slider; };
    // Settings run from 0.25 to 1.0 over a slider of 0 to 100 and are limited to those ends. The
    // two directions are not exact inverses: slider 50 gives 0.25 + 50 x 0.0075 = 0.625, while
    // setting 0.625 gives 49.
    for (const auto& c : {ToSlider{0.25f, 0}, ToSlider{1.0f, 100}, ToSlider{0.625f, 49},
                          ToSlider{0.1f, 0}})
        EXPECT_EQ(CVisualSortZoom::SettingToSlider(c.setting), c.slider) << c.setting;
    struct ToSetting { int32_t slider; float setting; };
    for (const auto& c : {ToSetting{0, 0.25f}, ToSetting{50, 0.625f}, ToSetting{99, 0.9925f},
                          ToSetting{100, 1.0f}, ToSetting{120, 1.0f}, ToSetting{-5, 0.25f}})
        EXPECT_NEAR(CVisualSortZoom::SliderToSetting(c.slider), c.setting, 1e-6) << c.slider;
}

TEST(CVisualSortZoom, WheelStepsAndCellSizes)
{
    EXPECT_FLOAT_EQ(CVisualSortZoom::WheelStep(0.95f, 120), 1.0f);
    EXPECT_FLOAT_EQ(CVisualSortZoom::WheelStep(0.27f, -120), 0.25f);
    EXPECT_FLOAT_EQ(CVisualSortZoom::WheelStep(0.5f, 120), 0.5625f);
    EXPECT_FLOAT_EQ(CVisualSortZoom::WheelStep(0.5625f, -120), 0.5f);
    EXPECT_EQ(CVisualSortZoom::Pitch(0.25f), 34);
    EXPECT_EQ(CVisualSortZoom::Pitch(1.0f), 130);
    // The counts fit a division by the bare cell edge, not by the pitch: at 0.25 the edge is 32
    // and 700 / 32 = 21.9 gives 21, where the pitch of 34 would give 20. Rows lose 26 px first:
    // (500 - 26) / 32 = 14.8 gives 14.
    EXPECT_EQ(CVisualSortZoom::VisibleColumns(700, 0.25f), 21);
    EXPECT_EQ(CVisualSortZoom::VisibleRows(500, 26, 0.25f), 14);
    EXPECT_EQ(CVisualSortZoom::VisibleColumns(700, 0.5f), 10);
}

TEST(CVisualSortMapLayout, OffsetsStayOnTheMap)
{
    CVisualSortMapLayout layout(32, 32);
    layout.SetVisible(21, 14);
    layout.SetOffsets(-40, 5);
    // Offsets are zero or negative. The lowest value is visible cells minus map cells, 21 - 32 =
    // -11 for columns and 14 - 32 = -18 for rows, so -40 becomes -11 and 5 becomes 0.
    layout.LimitOffsets();
    EXPECT_EQ(layout.ColumnOffset(), -11);
    EXPECT_EQ(layout.RowOffset(), 0);
    EXPECT_EQ(layout.HorizontalBarPosition(), 100);
    EXPECT_EQ(layout.VerticalBarPosition(), 0);

    layout.ScrollVertical(50);
    EXPECT_EQ(layout.RowOffset(), -9);
    layout.ScrollHorizontal(0);
    EXPECT_EQ(layout.ColumnOffset(), 0);

    // Dragging right or down from the top left keeps the offsets at 0.
    layout.BeginDrag(100, 100);
    layout.ScrollVertical(0);
    layout.BeginDrag(100, 100);
    layout.DragTo(300, 250, 0.25f);
    EXPECT_EQ(layout.ColumnOffset(), 0);
    EXPECT_EQ(layout.RowOffset(), 0);
    // The distance counts from the press at (100, 100), not from the previous move, which would
    // give nine columns: (300 - 4) / 32 = 9.25.
    layout.DragTo(100 - 96, 100 - 64, 0.25f);   // three and two cells of 32 the other way
    EXPECT_EQ(layout.ColumnOffset(), -3);
    EXPECT_EQ(layout.RowOffset(), -2);

    // The overview asks for x = 16 of 64: column offset -8.
    layout.MoveToOverview(16, 0, 64, 64);
    EXPECT_EQ(layout.ColumnOffset(), -8);
    EXPECT_EQ(layout.RowOffset(), 0);
    layout.MoveToOverview(64, 64, 64, 64);   // past the end: limited
    EXPECT_EQ(layout.ColumnOffset(), -11);
    EXPECT_EQ(layout.RowOffset(), -18);

    EXPECT_EQ(layout.PositionWord(), (18u << 16) | 11u);
    EXPECT_EQ(layout.GridSizeWord(), (32u << 16) | 32u);
    EXPECT_EQ(layout.VisibleSizeWord(), (14u << 16) | 21u);

    int32_t column = 0, row = 0;
    layout.CellAt(34 * 2 + 5, 34 + 1, 0.25f, &column, &row);
    EXPECT_EQ(column, 2 + 11);
    EXPECT_EQ(row, 1 + 18);
}

TEST(CVisualSortOverview, CellRectanglesOfA64By64MapIn347By261)
{
    CVisualSortOverview overview(347, 261);
    EXPECT_EQ(overview.Frame().left, 2);
    EXPECT_EQ(overview.Frame().right, 341);
    EXPECT_EQ(overview.Frame().bottom, 238);
    overview.SetMapSize(64, 64);
    int32_t w = 0, h = 0, x = 0, y = 0;
    // The map area is 343 x 257, so a cell is 343 / 64 = 5.4 by 257 / 64 = 4.02, cut to 5 and 4.
    // Origins are scaled from the whole area instead of adding up cut widths: 10 x 343 / 64 = 53.6
    // gives 53, plus 2 is 55, where 10 x 5 + 2 would be 52.
    overview.CellSize(&w, &h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    overview.CellOrigin(10, 10, &x, &y);
    EXPECT_EQ(x, 55);
    EXPECT_EQ(y, 42);
    overview.CellOrigin(0, 0, &x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);

    CHsvConverter converter(0);
    EXPECT_EQ(CVisualSortOverview::CellColour(converter, -1, 100), -1);
    EXPECT_EQ(CVisualSortOverview::CellColour(converter, 10, -1), -1);
    // Red at saturation 0.8: green and blue are 0.2 x 255 in single precision, 50.99999, cut to 50.
    EXPECT_EQ(CVisualSortOverview::CellColour(converter, 0, 255), 0x3232FF);
}

TEST(CVisualSortOverview, FrameFollowsTheMapAndDragsWithinTheArea)
{
    CVisualSortOverview overview(347, 261);
    const uint32_t grid = (32u << 16) | 32u;
    overview.FollowMap((8u << 16) | 16u, grid, (8u << 16) | 8u);
    EXPECT_EQ(overview.Frame().left, 171 + 2);     // 343 x 16 / 32
    EXPECT_EQ(overview.Frame().top, 64 + 2);       // 257 x 8 / 32
    EXPECT_EQ(overview.Frame().right, 173 + 85 - 4);
    EXPECT_EQ(overview.Frame().bottom, 66 + 64 - 4);
    overview.FollowMap(0, grid, 0);                // visible 0 counts as 1
    EXPECT_EQ(overview.Frame().right, 2 + 10 - 4);
    overview.FollowMap(0, 0, 0);                   // no map size: ignored
    EXPECT_EQ(overview.Frame().right, 8);

    overview.FollowMap(0, grid, (10u << 16) | 10u);   // frame 2, 2, 105, 78
    EXPECT_FALSE(overview.BeginDrag(200, 200));
    ASSERT_TRUE(overview.BeginDrag(12, 12));            // grabbed 10 px inside
    uint32_t request = 0, area = 0;
    overview.DragTo(5, 5, &request, &area);             // past the left edge: x = 2
    EXPECT_EQ(overview.Frame().left, 2);
    EXPECT_EQ(area, (257u << 16) | 343u);
    // The grab distance of 10 px is kept: x = 1000 would put the left edge at 990, which is
    // limited to 343 - 103 = 240, while y = 40 gives 40 - 10 = 30.
    overview.DragTo(1000, 40, &request, &area);         // past the right edge
    EXPECT_EQ(overview.Frame().left, 343 - 103);
    EXPECT_EQ(overview.Frame().top, 30);
    EXPECT_EQ(request, (30u << 16) | 240u);
    overview.EndDrag();
    EXPECT_FALSE(overview.IsDragging());
}
