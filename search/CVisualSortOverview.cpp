/*
 * Computes the cell positions and colours of the small map picture and the frame that marks the
 * visible part. FollowMap sets the frame from the map's three packed words; in the other direction
 * BeginDrag and DragTo move it with the mouse and pack its new corner as a request. DragTo relies
 * on the grab point that a successful BeginDrag stored. The 2-pixel margin on each side explains
 * the recurring width - 4 and + 2.
 */
#include "search/CVisualSortOverview.h"

#include "core/CHsvConverter.h"

#include <algorithm>

CVisualSortOverview::CVisualSortOverview(int32_t width, int32_t height)
    : width(width), height(height)
{
}

void CVisualSortOverview::SetMapSize(int32_t columns, int32_t rows)
{
    mapColumns = columns;
    mapRows = rows;
}

void CVisualSortOverview::CellSize(int32_t* cellWidth, int32_t* cellHeight) const
{
    const float dx = mapColumns > 0 ? float(width - 4) / float(mapColumns) : 0.0f;
    const float dy = mapRows > 0 ? float(height - 4) / float(mapRows) : 0.0f;
    *cellWidth = static_cast<int32_t>(dx);
    *cellHeight = static_cast<int32_t>(dy);
}

void CVisualSortOverview::CellOrigin(int32_t column, int32_t row, int32_t* x, int32_t* y) const
{
    // The fraction is kept until the column is multiplied in, so errors do not add up. At width
    // 200 and 32 columns dx is 6.125 and column 31 starts at 191; whole steps of 6 would give 188.
    const float dx = mapColumns > 0 ? float(width - 4) / float(mapColumns) : 0.0f;
    const float dy = mapRows > 0 ? float(height - 4) / float(mapRows) : 0.0f;
    *x = static_cast<int32_t>(float(column) * dx) + 2;
    *y = static_cast<int32_t>(float(row) * dy) + 2;
}

int32_t CVisualSortOverview::CellColour(const CHsvConverter& converter, int32_t hue,
                                        int32_t brightness)
{
    // An empty cell's -1 cannot be mistaken for a colour, as packed colours use only the lower 24
    // bits.
    if (hue == -1 || brightness == -1)
        return -1;
    float r = 0, g = 0, b = 0;
    converter.HsvToRgb(float(hue), 0.8f, float(brightness) / 255.0f, &r, &g, &b);
    return (static_cast<int32_t>(r) & 0xFF) | (static_cast<int32_t>(g) & 0xFF) << 8
           | (static_cast<int32_t>(b) & 0xFF) << 16;
}

void CVisualSortOverview::FollowMap(uint32_t position, uint32_t mapSize, uint32_t visibleSize)
{
    const int32_t x = position & 0xFFFF, y = position >> 16;
    const int32_t columns = mapSize & 0xFFFF, rows = mapSize >> 16;
    // Returning before anything is assigned keeps the previous frame and avoids dividing by zero.
    if (columns == 0 || rows == 0)
        return;
    visibleColumns = std::max<int32_t>(visibleSize & 0xFFFF, 1);
    visibleRows = std::max<int32_t>(visibleSize >> 16, 1);
    const int32_t gw = width - 4, gh = height - 4;
    frame.left = static_cast<int32_t>(float(gw) * (float(x) / float(columns))) + 2;
    frame.top = static_cast<int32_t>(float(gh) * (float(y) / float(rows))) + 2;
    // With gw = 160, 32 columns, 8 visible and x = 4, left is 20 + 2 = 22 and right is 22 + 40 - 4
    // = 58.
    frame.right = frame.left + static_cast<int32_t>(float(gw) * (float(visibleColumns) / float(columns))) - 4;
    frame.bottom = frame.top + static_cast<int32_t>(float(gh) * (float(visibleRows) / float(rows))) - 4;
    frame.right = std::min(frame.right, gw);
    frame.bottom = std::min(frame.bottom, gh);
}

bool CVisualSortOverview::BeginDrag(int32_t x, int32_t y)
{
    if (x < frame.left || x >= frame.right || y < frame.top || y >= frame.bottom)
        return false;
    // Remembering where the frame was grabbed stops it from jumping to the mouse at the first
    // move.
    grabX = x - frame.left;
    grabY = y - frame.top;
    dragging = true;
    return true;
}

void CVisualSortOverview::DragTo(int32_t x, int32_t y, uint32_t* request, uint32_t* area)
{
    const int32_t w4 = width - 4, h4 = height - 4;
    // The size is taken before the corner moves, so the frame keeps it while being dragged.
    const int32_t fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    const int32_t px = x - grabX, py = y - grabY;
    // With w4 = 160 and a frame 36 wide, left stops at 124 and right then meets the edge at 160.
    frame.left = std::min(px <= 1 ? 2 : px, w4 - fw);
    frame.top = std::min(py <= 1 ? 2 : py, h4 - fh);
    frame.right = std::min(frame.left + fw, w4);
    frame.bottom = std::min(frame.top + fh, h4);
    // The horizontal value goes into the low half, as in the words FollowMap unpacks.
    if (request != nullptr)
        *request = (uint32_t(frame.top) & 0xFFFF) << 16 | (uint32_t(frame.left) & 0xFFFF);
    if (area != nullptr)
        *area = (uint32_t(h4) & 0xFFFF) << 16 | (uint32_t(w4) & 0xFFFF);
}
