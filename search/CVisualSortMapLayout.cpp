/*
 * Keeps the map's scroll position as negated cell counts and converts bar positions, mouse points
 * and overview requests to and from it. The scrolling, dragging and overview methods finish with
 * LimitOffsets, whereas SetVisible and SetOffsets store their values as given, so a caller must
 * limit them itself. BeginDrag records the start that DragTo measures from.
 */
#include "search/CVisualSortMapLayout.h"

#include "search/CVisualSortZoom.h"

#include <algorithm>

namespace {

uint32_t Pack(int32_t low, int32_t high)
{
    // The masks keep a negative or oversized half from spilling into the other: Pack(5, 2) is
    // 0x00020005.
    return (uint32_t(high) & 0xFFFF) << 16 | (uint32_t(low) & 0xFFFF);
}

}  // namespace

CVisualSortMapLayout::CVisualSortMapLayout(int32_t gridColumns, int32_t gridRows)
    : gridColumns(gridColumns), gridRows(gridRows)
{
}

void CVisualSortMapLayout::SetVisible(int32_t columns, int32_t rows)
{
    visibleColumns = columns;
    visibleRows = rows;
}

void CVisualSortMapLayout::SetOffsets(int32_t column, int32_t row)
{
    columnOffset = column;
    rowOffset = row;
}

void CVisualSortMapLayout::LimitOffsets()
{
    // With 32 grid columns and 10 visible the range is -22 to 0. If more columns are visible than
    // exist, the outer min wins and the offset is 0.
    columnOffset = std::min(std::max(columnOffset, visibleColumns - gridColumns), 0);
    rowOffset = std::min(std::max(rowOffset, visibleRows - gridRows), 0);
}

int32_t CVisualSortMapLayout::VerticalBarPosition() const
{
    // The divisor 1 avoids a division by zero when all rows are visible. With 32 rows and 10
    // visible, offset -11 gives 1100 / 22 = 50.
    const int32_t d = gridRows == visibleRows ? 1 : gridRows - visibleRows;
    return rowOffset * -100 / d;
}

int32_t CVisualSortMapLayout::HorizontalBarPosition() const
{
    const int32_t d = gridColumns == visibleColumns ? 1 : gridColumns - visibleColumns;
    return columnOffset * -100 / d;
}

void CVisualSortMapLayout::ScrollVertical(int32_t position)
{
    // Multiplying before dividing keeps the integer fraction: 22 * 50 / 100 is 11, but 50 / 100
    // alone would be 0.
    rowOffset = -((gridRows - visibleRows) * position / 100);
    LimitOffsets();
}

void CVisualSortMapLayout::ScrollHorizontal(int32_t position)
{
    columnOffset = -((gridColumns - visibleColumns) * position / 100);
    LimitOffsets();
}

// Takes the point's share of the drawing as a share of 32 cells: x = 80 of a width of 160 gives
// column offset -16 before limiting.
void CVisualSortMapLayout::MoveToOverview(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // A zero-sized overview has no place to ask for.
    if (width > 0)
        columnOffset = -static_cast<int32_t>(32.0 * (double(x) / double(width)));
    if (height > 0)
        rowOffset = -static_cast<int32_t>(32.0 * (double(y) / double(height)));
    dragStartColumnOffset = dragStartRowOffset = 0;
    LimitOffsets();
}

void CVisualSortMapLayout::BeginDrag(int32_t x, int32_t y)
{
    dragStartX = x;
    dragStartY = y;
    dragStartColumnOffset = columnOffset;
    dragStartRowOffset = rowOffset;
}

void CVisualSortMapLayout::DragTo(int32_t x, int32_t y, float zoom)
{
    const int32_t s = static_cast<int32_t>(CVisualSortZoom::NavigationCell(zoom));
    // Measuring from the drag's start keeps small moves from being lost: at 20 pixels a cell, two
    // moves of 15 add up to one cell.
    columnOffset = std::min((x - dragStartX) / s + dragStartColumnOffset, 0);
    rowOffset = std::min((y - dragStartY) / s + dragStartRowOffset, 0);
    LimitOffsets();
}

void CVisualSortMapLayout::CellAt(int32_t x, int32_t y, float zoom, int32_t* column,
                                  int32_t* row) const
{
    // Cells lie 2 pixels apart. At a pitch of 22 and offset -5, x = 50 gives 2 + 5 = column 7. The
    // result is not checked against the grid.
    const int32_t pitch = static_cast<int32_t>(CVisualSortZoom::NavigationCell(zoom)) + 2;
    *column = x / pitch - columnOffset;
    *row = y / pitch - rowOffset;
}

uint32_t CVisualSortMapLayout::PositionWord() const
{
    return Pack(-columnOffset, -rowOffset);
}

uint32_t CVisualSortMapLayout::GridSizeWord() const
{
    return Pack(gridColumns, gridRows);
}

uint32_t CVisualSortMapLayout::VisibleSizeWord() const
{
    return Pack(visibleColumns, visibleRows);
}
