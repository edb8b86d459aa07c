// Which part of the visual sort map a view shows: the grid cell at its top left (kept as two
// offsets that are never above 0), the number of visible cells, and how scroll bars, drags,
// the overview's requests and the cursor translate into cells.
#pragma once

#include <cstdint>

class CVisualSortMapLayout
{
public:
    CVisualSortMapLayout(int32_t gridColumns, int32_t gridRows);

    void SetVisible(int32_t columns, int32_t rows);
    int32_t VisibleColumns() const { return visibleColumns; }
    int32_t VisibleRows() const { return visibleRows; }
    int32_t ColumnOffset() const { return columnOffset; }
    int32_t RowOffset() const { return rowOffset; }
    void SetOffsets(int32_t column, int32_t row);

    // Keeps the visible part on the map: offsets between (visible - grid) and 0.
    void LimitOffsets();
    // Scroll bar positions 0..100 for the current offsets.
    int32_t VerticalBarPosition() const;
    int32_t HorizontalBarPosition() const;
    // A scroll bar moved to position p (0..100).
    void ScrollVertical(int32_t position);
    void ScrollHorizontal(int32_t position);
    // The overview asks for the part whose top left is (x, y) of a map drawn width x height.
    void MoveToOverview(int32_t x, int32_t y, int32_t width, int32_t height);

    // Dragging with the mouse (points in client coordinates below the title bar).
    void BeginDrag(int32_t x, int32_t y);
    void DragTo(int32_t x, int32_t y, float zoom);

    // The grid cell under a point (client coordinates below the title bar).
    void CellAt(int32_t x, int32_t y, float zoom, int32_t* column, int32_t* row) const;

    // The three words with which the map reports its position to the overview: the top-left
    // cell, the grid size and the visible size, each as low and high 16 bits.
    uint32_t PositionWord() const;
    uint32_t GridSizeWord() const;
    uint32_t VisibleSizeWord() const;

private:
    int32_t gridColumns;
    int32_t gridRows;
    int32_t visibleColumns = 0;
    int32_t visibleRows = 0;
    int32_t columnOffset = 0;
    int32_t rowOffset = 0;
    int32_t dragStartX = 0;
    int32_t dragStartY = 0;
    int32_t dragStartColumnOffset = 0;
    int32_t dragStartRowOffset = 0;
};
