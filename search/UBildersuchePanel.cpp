#include "search/UBildersuchePanel.h"

#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"

#include <algorithm>
#include <utility>

UBildersuchePanel::UBildersuchePanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                     int32_t width, int32_t height)
    : UPanel(instance, parent, id, x, y, width, height, 0, true)
{
}

UBildersuchePanel::~UBildersuchePanel() = default;

bool UBildersuchePanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return true;
    // The boxes reach below the form's height: the bitmap covers the larger of both sizes.
    const int32_t w = std::max(kFormWidth, GetWidth());
    const int32_t h = std::max(kFormHeight + 20, GetHeight());
    CMemoryDCBitmap buffer(paint->hdc, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc)
        return true;
    FillRect(dc, 0x303030, CRectangle(0, 0, w, h));
    for (const auto& [top, bottom] : {std::pair{4, 606}, std::pair{615, 722}, std::pair{731, 800}})
        FillFramedRect(dc, 0x444444, CRectangle(4, top, 352, bottom), 0x383838);
    for (int32_t y : {318, 390, 480})
        Line(dc, CIntPair(342, y), CIntPair(10, y), 0x444444, 1);
    return true;
}
