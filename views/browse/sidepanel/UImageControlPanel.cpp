#include "views/browse/sidepanel/UImageControlPanel.h"

#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"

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
    // The inner window paints through the panel too; it may be taller than the panel.
    const int32_t w = std::max(keptWidth, GetWidth());
    const int32_t h = std::max(keptHeight, GetHeight());
    CMemoryDCBitmap buffer(paint->hdc, w, h, 0);
    if (HDC dc = buffer.GetDC()) FillRect(dc, 0x373737, new CRectangle(0, 0, w, h));
    return true;
}
