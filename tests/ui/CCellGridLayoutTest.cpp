// CCellGridLayout: the walk that places a grid's cells, counts its columns and finds the cell
// under a point; the render, the loading and the hit test of the thumbnail grids rely on all
// three agreeing.
#include "ui/CCellGridLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Placed {
    int32_t index, x, y;
};

std::vector<Placed> Walk(const CCellGridLayout& layout, const CCellGridLayout::Viewport& view, int32_t count)
{
    std::vector<Placed> placed;
    layout.ForEachShown(view, count, [&](int32_t index, int32_t x, int32_t y) {
        placed.push_back({index, x, y});
        return true;
    });
    return placed;
}

TEST(CCellGridLayout, ARowHoldsAsManyCellsAsTheColumnCountSays)
{
    // Widths around the multiples of the cell widths, where a count without the margin was one
    // too many and left cells that no scrolling reached.
    for (const auto& [cellWidth, cellHeight] : {std::pair{165, 223}, {140, 140}})
        for (int32_t width = cellWidth - 2; width < 6 * cellWidth + 3; ++width) {
            const CCellGridLayout layout(cellWidth, cellHeight);
            const auto placed = Walk(layout, {width, 2000, 26, 0}, 100);
            ASSERT_FALSE(placed.empty());
            int32_t firstRow = 0;
            for (const Placed& p : placed) firstRow += p.y == placed.front().y ? 1 : 0;
            EXPECT_EQ(firstRow, layout.Columns(width)) << cellWidth << " wide cells, width " << width;
        }
}

TEST(CCellGridLayout, CellsStartBelowTheTopAfterTheMarginAndStopAtTheBottom)
{
    const CCellGridLayout layout(165, 223);
    const auto placed = Walk(layout, {500, 26 + 1 + 223 + 10, 26, 0}, 100);
    // Three a row, the second row begun: it shows its top pixels.
    ASSERT_EQ(placed.size(), 6u);
    EXPECT_EQ(placed[0].x, 1);
    EXPECT_EQ(placed[0].y, 27);
    EXPECT_EQ(placed[2].x, 1 + 2 * 165);
    EXPECT_EQ(placed[3].x, 1);
    EXPECT_EQ(placed[3].y, 27 + 223);
    EXPECT_EQ(layout.VisibleRows(26 + 1 + 223 + 10, 26), 1);
}

TEST(CCellGridLayout, AFirstRowBeyondTheEndShowsTheLastCellAtTheTop)
{
    const CCellGridLayout layout(165, 223);
    const auto placed = Walk(layout, {500, 1000, 26, 40}, 7);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].index, 6);
    EXPECT_EQ(placed[0].y, 27);
    EXPECT_TRUE(Walk(layout, {500, 1000, 26, 0}, 0).empty());
}

TEST(CCellGridLayout, ThePointFindsTheShownCellButNotTheGapBetweenCells)
{
    const CCellGridLayout layout(140, 140);
    const CCellGridLayout::Viewport view{500, 600, 26, 1};   // the second row at the top
    struct Case {
        int32_t x, y, index;
    } cases[] = {
        {1, 27, 3},                 // the top left pixel of the first shown cell
        {0, 27, -1},                // the margin
        {1 + 138, 27, 3},           // the cell's last pixel
        {1 + 139, 27, -1},          // the gap
        {1 + 140, 27 + 139, -1},    // the gap below
        {1 + 140, 27 + 140, 7},     // next row, second cell
        {5, 20, -1},                // above the first row
        {1 + 2 * 140 + 5, 27 + 2 * 140 + 5, -1},   // beyond the last of ten
    };
    for (const Case& c : cases) EXPECT_EQ(layout.IndexAt(view, 10, c.x, c.y), c.index) << c.x << ", " << c.y;
}

}  // namespace
