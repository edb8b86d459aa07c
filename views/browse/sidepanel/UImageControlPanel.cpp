#include "views/browse/sidepanel/UImageControlPanel.h"

#include "core/CRectangle.h"

#include <algorithm>

UImageControlPanel::UImageControlPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                       int32_t width, int32_t height)
    : UPanel(instance, parent, id, x, y, width, height, 0, true), keptWidth(width), keptHeight(height)
{
}

void UImageControlPanel::SetSize(int32_t width, int32_t height)
{
    keptWidth = width;
    keptHeight = height;
    UPanel::SetSize(width, height);
}

bool UImageControlPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    // The inner window paints through the panel too; it may be taller than the panel. One
    // colour straight into the window's own picture: the fill is clipped to what needs it,
    // where a buffer of the whole form was made, filled and copied at every paint.
    const int32_t w = std::max(keptWidth, GetWidth());
    const int32_t h = std::max(keptHeight, GetHeight());
    FillRect(paint->hdc, 0x373737, CRectangle(0, 0, w, h));
    return true;
}
