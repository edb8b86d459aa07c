#include "webserver/UHttpServerPanel.h"

#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"

#include <algorithm>

bool UHttpServerPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return true;
    int32_t w = GetWidth();
    int32_t h = GetHeight();
    if (UControl* client = GetClientWindow()) {
        w = std::max(w, client->GetWidth());
        h = std::max(h, client->GetHeight());
    }
    CMemoryDCBitmap buffer(paint->hdc, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc)
        return true;
    FillRect(dc, kBackground, CRectangle(0, 0, w, h));
    for (int32_t y : {129, 238, 362})
        Line(dc, CIntPair(8, y), CIntPair(399, y), kLineColor, 1);
    return true;
}
