#include "grabber/UUrlGrabberPanel.h"

#include "core/CIntPair.h"
#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"

#include <algorithm>

UUrlGrabberPanel::UUrlGrabberPanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                   DWORD exStyle, bool createNow)
    : UScrollColumn(parent, id, x, y, width, height, exStyle, createNow)
{
}

bool UUrlGrabberPanel::OnPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!paint)
        return true;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int32_t width = std::max<int32_t>(client.right, clientWidth);
    const int32_t height = std::max<int32_t>(client.bottom, clientHeight);
    CMemoryDCBitmap buffer(paint->hdc, width, height, 0);
    if (HDC dc = buffer.GetDC())
        PaintBackground(dc, width, height);
    return true;
}

void UUrlGrabberPanel::PaintBackground(HDC hdc, int32_t width, int32_t height)
{
    constexpr COLORREF kLine = 0x444444;
    FillRect(hdc, 0x303030, CRectangle(0, 0, width, height));
    FillFramedRect(hdc, kLine, CRectangle(4, 4, clientWidth - 4, clientHeight - 4), 0x383838);
    for (int32_t y : {67, 143, 338, 403, 459})
        Line(hdc, CIntPair(16, y), CIntPair(337, y), kLine, 1);
}
