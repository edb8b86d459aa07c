// The geometry of the visual sort's overview control: where each map cell's small rectangle
// goes in the control, the frame that marks the part of the map the result view shows, and
// how dragging that frame becomes a request to scroll the map.
#pragma once

#include <cstdint>

class CHsvConverter;

struct OverviewFrame
{
    int32_t left = 2;
    int32_t top = 2;
    int32_t right = 341;
    int32_t bottom = 238;
};

class CVisualSortOverview
{
public:
    CVisualSortOverview(int32_t width, int32_t height);

    void SetMapSize(int32_t columns, int32_t rows);
    int32_t MapColumns() const { return mapColumns; }
    int32_t MapRows() const { return mapRows; }
    const OverviewFrame& Frame() const { return frame; }

    // The cell rectangle's size and the top-left corner of cell (column, row).
    void CellSize(int32_t* width, int32_t* height) const;
    void CellOrigin(int32_t column, int32_t row, int32_t* x, int32_t* y) const;
    // The colour of a cell (0x00BBGGRR), or -1 for an empty cell (hue or brightness -1).
    static int32_t CellColour(const CHsvConverter& converter, int32_t hue, int32_t brightness);

    // The map reports its position (the three packed words of the result view). A report
    // with a zero map size is ignored: it has no proportions to show.
    void FollowMap(uint32_t position, uint32_t mapSize, uint32_t visibleSize);

    // Dragging the frame. BeginDrag is true when the point lies in the frame.
    bool BeginDrag(int32_t x, int32_t y);
    bool IsDragging() const { return dragging; }
    // Moves the frame; `request` and `area` receive the scroll request's words (frame's top
    // left, and the drawing area's size, as low and high 16 bits).
    void DragTo(int32_t x, int32_t y, uint32_t* request, uint32_t* area);
    void EndDrag() { dragging = false; }

private:
    int32_t width;
    int32_t height;
    int32_t mapColumns = 0;
    int32_t mapRows = 0;
    int32_t visibleColumns = 32;
    int32_t visibleRows = 30;
    OverviewFrame frame;
    bool dragging = false;
    int32_t grabX = 0;
    int32_t grabY = 0;
};
