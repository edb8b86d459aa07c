// How far a list's cell text reaches when drawn with room to spare: the test then compares
// that with the column's width, as the list would cut a text that does not fit.
#pragma once

#include "ui/SkinTestCanvas.h"
#include "ui/UListView.h"

#include <algorithm>

// The rightmost inked pixel (from the column's left edge) of a left-aligned cell's text, drawn
// 300 pixels wider than its column; row -1 is the header. -1 when nothing was drawn.
inline int RightmostCellInk(UListView& list, int32_t row, int32_t column)
{
    constexpr int kHeight = 20;
    const int width = list.GetColumnWidth(column) + 300;
    TestCanvas canvas(width, kHeight, 0x000000);
    RECT cell{2, 0, width, kHeight - 1};   // the list's left cell margin
    if (row < 0)
        list.DrawHeaderCell(canvas.dc, &cell, column);
    else
        list.DrawCell(canvas.dc, &cell, row, column);
    int right = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x)
            if (ColorDistance(canvas.At(x, y), 0x000000) > 60) right = std::max(right, x);
    return right;
}
