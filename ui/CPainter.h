// The drawing mix-in of windows, controls and skin bitmaps: the few GDI steps that paint code
// repeats everywhere (gradient bars, solid boxes, one-pixel frames, focus rectangles, bevels,
// lines, polylines) and two colour operations.
//
// Each operation takes its rectangle as a value. Every pen or brush an operation makes is deleted
// before it returns, and the device context keeps the objects selected before.
#pragma once

#include "core/CIntPair.h"
#include "core/CRectangle.h"
#include "platform/Gdi.h"

#include <cstdint>

class CPainter
{
public:
    CPainter() = default;
    CPainter(const CPainter&) = default;
    CPainter& operator=(const CPainter&) = default;
    virtual ~CPainter();

    // Two-vertex gradient from (left, top) in the start colour to (right, bottom) in the end
    // colour; mode 0 runs left to right, mode 1 top to bottom.
    void GradientRect(HDC hdc, COLORREF startColor, COLORREF endColor, int mode, const CRectangle& rect);
    void FillRect(HDC hdc, COLORREF color, const CRectangle& rect);
    void FrameRect(HDC hdc, COLORREF color, const CRectangle& rect);
    void FocusRect(HDC hdc, const CRectangle& rect);
    // Light edge up the left side and across the top (to right itself); dark edge down the
    // inside of the right side (right - 1) and back along the bottom.
    void Bevel(HDC hdc, COLORREF light, COLORREF dark, const CRectangle& rect);
    // Fills the rectangle inset by one pixel, then frames the whole rectangle.
    void FillFramedRect(HDC hdc, COLORREF frameColor, const CRectangle& rect, COLORREF fillColor);

    virtual COLORREF Darken(COLORREF color, int amount);
    virtual COLORREF Lighten(COLORREF color, int amount);
    virtual void Line(HDC hdc, CIntPair from, CIntPair to, COLORREF color, int penWidth);
    // Returns the result of deleting the pen.
    virtual BOOL Polyline(HDC hdc, const POINT* points, int count, COLORREF color, int penWidth);
};
