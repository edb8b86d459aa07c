/*
 * Paints a panel as one framed, filled rectangle and passes left clicks on to a parent control.
 * The colours are members, so the green variant changes only frameColour and inherits all painting
 * and mouse handling. The constructors differ in which parent they record, and that decides
 * whether a click has somewhere to go.
 */
#include "ui/UGreyFramePanel.h"

#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/UDialog.h"

UGreyFramePanel::UGreyFramePanel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                 DWORD exStyle, bool createNow)
    : UPanel(parent ? parent->GetInstance() : nullptr, parent ? parent->GetHwnd() : nullptr, id, x, y, width, height,
             exStyle, createNow)
{
    // The base constructor receives only the raw handles here, so the dialog has to be recorded
    // separately.
    parentDialog = parent;
}

UGreyFramePanel::UGreyFramePanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                 DWORD exStyle, bool createNow)
    : UPanel(parent, id, x, y, width, height, exStyle, createNow)
{
    // OnLButtonDown forwards clicks to this control, so it must outlive the panel's use.
    parentControl = parent;
}

UGreyFramePanel::UGreyFramePanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                 int32_t height, DWORD exStyle, bool createNow)
    : UPanel(instance, parent, id, x, y, width, height, exStyle, createNow)
{
}

bool UGreyFramePanel::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (dc) FillFramedRect(dc, frameColour, CRectangle(0, 0, w, h), fillColour);
    return true;
}

bool UGreyFramePanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (paint) DrawItem(paint->hdc);
    return true;
}

bool UGreyFramePanel::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    // UControl's handler is named directly, so a UPanel version of it would be passed over.
    UControl::OnMouseMove(wParam, lParam);
    return true;
}

bool UGreyFramePanel::OnMouseLeave() { return UControl::OnMouseLeave(); }

bool UGreyFramePanel::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    UPanel::OnLButtonDown(wParam, lParam);
    // The panel handles the click first. lParam goes on unconverted: a click at (5, 5) in the
    // panel reaches the parent as (5, 5), whatever the panel's position.
    if (parentControl) parentControl->OnLButtonDown(wParam, lParam);
    return true;
}

// 180 is 0xB4, giving 0x50B450; red and blue are equal, so the COLORREF byte order makes no
// difference here.
static constexpr COLORREF kGreenFrame = RGB(80, 180, 80);

UGreenFramePanel::UGreenFramePanel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                   DWORD exStyle, bool createNow)
    : UGreyFramePanel(parent, id, x, y, width, height, exStyle, createNow)
{
    // The base's initialiser has already set the grey frame, so this assignment replaces it; the
    // fill stays grey.
    frameColour = kGreenFrame;
}

UGreenFramePanel::UGreenFramePanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                   int32_t height, DWORD exStyle, bool createNow)
    : UGreyFramePanel(parent, id, x, y, width, height, exStyle, createNow)
{
    frameColour = kGreenFrame;
}

UGreenFramePanel::UGreenFramePanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                   int32_t height, DWORD exStyle, bool createNow)
    : UGreyFramePanel(instance, parent, id, x, y, width, height, exStyle, createNow)
{
    frameColour = kGreenFrame;
}
