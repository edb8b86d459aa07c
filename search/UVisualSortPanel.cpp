/*
 * Paints the visual sort's panel as one frame with a dividing line, at no less than its design
 * size.
 */
#include "search/UVisualSortPanel.h"

#include <algorithm>

UVisualSortPanel::UVisualSortPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                   int32_t width, int32_t height)
    : UPanel(instance, parent, id, x, y, width, height, 0, true)
{
}

UVisualSortPanel::~UVisualSortPanel() = default;

bool UVisualSortPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    // The framed area grows with the panel.
    const int32_t w = std::max(kDesignWidth, GetWidth());
    const int32_t h = std::max(kDesignHeight, GetHeight());
    // 13 and 360 match the edges of the view's wide controls (13 + 347); 284 lies between the
    // overview's end at 276 and the caption at 299.
    PaintForm(paint, w, h, {CRectangle(4, 4, w - 4, h - 4)}, 13, 360, {284});
    return true;
}
