// How far a list's cell text reaches when drawn with room to spare: the test then compares
// that with the column's width, as the list would cut a text that does not fit.
#pragma once

#include "ui/SkinTestCanvas.h"
#include "ui/UListView.h"

#include <algorithm>
#include <utility>

// The leftmost and rightmost inked pixels (from the column's left edge) of a cell's text, drawn
// 300 pixels wider than its column; row -1 is the header. {-1, -1} when nothing was drawn.
inline std::pair<int, int> CellInk(UListView& list, int32_t row, int32_t column)
{
    constexpr int kHeight = 20;
    const int width = list.GetColumnWidth(column) + 300;
    TestCanvas canvas(width, kHeight, 0x000000);
    RECT cell{2, 0, width, kHeight - 1};   // the list's left cell margin
    if (row < 0)
        list.DrawHeaderCell(canvas.dc, &cell, column);
    else
        list.DrawCell(canvas.dc, &cell, row, column);
    int left = -1, right = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x)
            if (ColorDistance(canvas.At(x, y), 0x000000) > 60) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// The rightmost inked pixel of a left-aligned cell's text (see CellInk).
inline int RightmostCellInk(UListView& list, int32_t row, int32_t column) { return CellInk(list, row, column).second; }

// How wide a cell's text is drawn, whatever its alignment (see CellInk); 0 when nothing was drawn.
inline int CellInkWidth(UListView& list, int32_t row, int32_t column)
{
    const auto [left, right] = CellInk(list, row, column);
    return left < 0 ? 0 : right - left + 1;
}
