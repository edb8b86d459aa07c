/*
 * Paints a caption bar off-screen from two theme pictures and repaints it as the mouse enters and
 * leaves. The mouse handlers only flip the hover flag and invalidate; DrawItem then picks the
 * picture by that flag. Colour and pictures are read from the theme once, in the constructor, so a
 * later theme change does not reach an existing header through this code.
 */
#include "ui/UGradientHeader.h"

#include "core/ApplicationGlobals.h"
#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "ui/BitmapHelpers.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"

#include <string>

UGradientHeader::UGradientHeader(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
    : UControl(parent, id, x, y, width, height, 0, true)
{
    const char* faceName = g_theme ? g_theme->GetFontName(1) : nullptr;
    font = new CGdiFont(15, faceName ? faceName : "Tahoma", true);
    caption = new CStringObject("");
    if (g_theme) {
        textColour = g_theme->GetContrastTextColor(0);
        face = g_theme->GetElementBitmap(4);
        hovered = g_theme->GetElementBitmap(5);
    }
    // The base gets a clone, because the theme's own bitmap is not this control's to hand over.
    if (face) SetFaceBitmap(face->Clone());
}

UGradientHeader::~UGradientHeader()
{
    delete font;
    delete caption;
}

bool UGradientHeader::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    CSkinBitmap* element = hover ? hovered : face;
    if (element && element->GetHandle()) {
        // The left 30 pixels are copied unscaled and only the part from x = 30 is stretched, so
        // the left end keeps its shape at any width. The stretched part runs past w and is clipped
        // by the buffer.
        BlitBitmapRect(dc, element->GetHandle(), 0, 0, 30, 21, SRCCOPY);
        StretchBitmapToDC(dc, element->GetHandle(), 30, 0, w + 40, h, 30, 0, 1000, h);
    }
    std::string text = caption->CStr();   // DrawTextA takes a writable text
    RECT area{18, 0, w - 8, h};
    HGDIOBJ previousFont = SelectObject(dc, font->GetHandle());
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = ::SetTextColor(dc, textColour);
    // DT_VCENTER works only together with DT_SINGLELINE.
    DrawTextA(dc, text.data(), -1, &area, DT_VCENTER | DT_SINGLELINE);
    ::SetTextColor(dc, previousColour);
    SetBkMode(dc, previousMode);
    // The font must leave the DC before the destructor may delete it.
    SelectObject(dc, previousFont);
    return true;
}

bool UGradientHeader::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

bool UGradientHeader::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    // Only the first move after entering repaints; further moves change nothing on screen.
    if (!hover) {
        hover = true;
        Invalidate(false);
    }
    return true;
}

bool UGradientHeader::OnMouseLeave()
{
    hover = false;
    Invalidate(false);
    return true;
}

bool UGradientHeader::OnLButtonDown(WPARAM, LPARAM) { return false; }
bool UGradientHeader::OnLButtonUp() { return false; }

void UGradientHeader::SetCaption(CStringObject* text) { SetCaption(std::string_view(TakeText(text))); }

void UGradientHeader::SetCaption(std::string_view text)
{
    // The std::string supplies the terminating null that a string_view need not have.
    caption->Assign(std::string(text).c_str());
    Invalidate(false);
}

void UGradientHeader::SpareHook() {}
