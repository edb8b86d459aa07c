#include "patterns/UMusterkonfigurationPanel.h"

#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"

#include <algorithm>

bool UMusterkonfigurationPanel::OnPaint(HWND, PAINTSTRUCT* paint)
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
    FillRect(dc, 0x303030, CRectangle(0, 0, w, h));
    for (const RECT& box : {RECT{4, 4, 289, 93}, RECT{4, 97, 289, 272}, RECT{4, 276, 289, 485}})
        FillFramedRect(dc, 0x444444, CRectangle(box.left, box.top, box.right, box.bottom), 0x383838);
    for (int32_t y : {360, 26, 122, 302})
        Line(dc, CIntPair(17, y), CIntPair(278, y), 0x444444, 1);
    return true;
}
