#include "search/UVisualSortPanel.h"

#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"

#include <algorithm>

UVisualSortPanel::UVisualSortPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                   int32_t width, int32_t height)
    : UPanel(instance, parent, id, x, y, width, height, 0, true)
{
}

UVisualSortPanel::~UVisualSortPanel() = default;

bool UVisualSortPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return true;
    const int32_t w = std::max(kDesignWidth, GetWidth());
    const int32_t h = std::max(kDesignHeight, GetHeight());
    CMemoryDCBitmap buffer(paint->hdc, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc)
        return true;
    FillRect(dc, 0x303030, CRectangle(0, 0, w, h));
    FillFramedRect(dc, 0x444444, CRectangle(4, 4, w - 4, h - 4), 0x383838);
    Line(dc, CIntPair(13, 284), CIntPair(360, 284), 0x444444, 1);
    return true;
}
