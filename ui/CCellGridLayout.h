// The walk of a grid of equal cells: rows of cells from the left after a 1-pixel margin, the
// first row one pixel below a top edge (the title bar), a first shown row chosen by the scroll
// bar. The render, the loading of the visible pictures, the hit test and the scroll range of a
// grid all ask this one walk, so that they agree about where every cell is and how many a row
// holds (a count that disagreed with the placement left cells that no scrolling reached).
#pragma once

#include <algorithm>
#include <cstdint>

class CCellGridLayout
{
public:
    // What of the client area the cells go into.
    struct Viewport
    {
        int32_t width = 0;
        int32_t height = 0;
        int32_t top = 0;        // the first row starts one pixel below it
        int32_t firstRow = 0;   // the first shown row
    };

    constexpr CCellGridLayout(int32_t cellWidth, int32_t cellHeight) : cellWidth(cellWidth), cellHeight(cellHeight) {}

    constexpr int32_t CellWidth() const { return cellWidth; }
    constexpr int32_t CellHeight() const { return cellHeight; }

    // The cells a row of this width holds after the margin (at least one).
    constexpr int32_t Columns(int32_t width) const { return std::max(1, (width - 1) / cellWidth); }
    // The whole rows between the top edge and the bottom (at least one).
    constexpr int32_t VisibleRows(int32_t height, int32_t top) const
    {
        return std::max(1, (height - top) / cellHeight);
    }
    // The index of the first shown cell; a first row beyond the end shows the last cell at the top.
    constexpr int32_t FirstIndex(const Viewport& view, int32_t count) const
    {
        return std::min(Columns(view.width) * view.firstRow, count - 1);
    }

    // fn(index, x, y) for each shown cell of a list of count, in order; fn returns false to stop.
    template <typename Fn> void ForEachShown(const Viewport& view, int32_t count, Fn fn) const
    {
        if (count <= 0) return;
        int32_t x = 1;
        int32_t y = view.top + 1;
        for (int32_t i = FirstIndex(view, count); y < view.height && i < count; ++i) {
            if (!fn(i, x, y)) return;
            x += cellWidth;
            if (x + cellWidth > view.width) {
                x = 1;
                y += cellHeight;
            }
        }
    }

    // The index of the shown cell under a client point, -1 for none. A cell's last column and
    // row of pixels are the gap to the next one and belong to none.
    int32_t IndexAt(const Viewport& view, int32_t count, int32_t px, int32_t py) const
    {
        int32_t found = -1;
        ForEachShown(view, count, [&](int32_t index, int32_t x, int32_t y) {
            if (x <= px && px < x + cellWidth - 1 && y <= py && py < y + cellHeight - 1) {
                found = index;
                return false;
            }
            return true;
        });
        return found;
    }

private:
    int32_t cellWidth;
    int32_t cellHeight;
};
