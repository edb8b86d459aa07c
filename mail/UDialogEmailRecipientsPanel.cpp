#include "mail/UDialogEmailRecipientsPanel.h"

#include "core/CIntPair.h"
#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"

UDialogEmailRecipientsPanel::UDialogEmailRecipientsPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x,
                                                         int32_t y, int32_t width, int32_t height)
    : UPanel(instance, parent, id, x, y, width, height, 0, true)
{
    // The inner window starts where the panel was placed, measured inside the panel, which left
    // an unpainted band as high as the panel's own top above the pages and clipped every page
    // but the first: it fills the panel from its corner and holds the four pages side by side.
    MoveClient(0, 0);
    if (UControl* pages = GetClientWindow()) pages->SetSize(4 * 800, height);
}

bool UDialogEmailRecipientsPanel::OnPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (paint == nullptr) return true;
    if (hwnd != GetClientHandle()) return UPanel::OnPaint(hwnd, paint);
    RECT client{};
    GetClientRect(hwnd, &client);
    // Drawn off screen first, then copied in one piece.
    CMemoryDCBitmap buffer(paint->hdc, client.right, client.bottom, 0);
    if (HDC dc = buffer.GetDC()) PaintPages(dc, client.bottom);
    return true;
}

void UDialogEmailRecipientsPanel::PaintPages(HDC hdc, int32_t height)
{
    constexpr COLORREF kBase = 0x292929;
    constexpr COLORREF kEditArea = 0x373737;
    constexpr COLORREF kPageFill = 0x3A3A3A;
    constexpr COLORREF kFrame = 0x444444;
    FillRect(hdc, kBase, CRectangle(0, 0, 4 * 800, height));
    FillRect(hdc, kEditArea, CRectangle(809, 0, 1589, height));
    FillFramedRect(hdc, kFrame, CRectangle(834, 49, 974, 189), kPageFill);
    FrameRect(hdc, kFrame, CRectangle(820, 20, 1580, 353));
    FillFramedRect(hdc, kFrame, CRectangle(1609, 0, 2389, height), kPageFill);
    FillFramedRect(hdc, kFrame, CRectangle(2409, 0, 3189, height), kPageFill);
    Line(hdc, CIntPair(2075, 20), CIntPair(2075, 350), kFrame, 1);
}
