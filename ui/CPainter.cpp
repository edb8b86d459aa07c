/*
 * Wraps common GDI drawing steps so that each call makes its own pen or brush and cleans it up.
 * Pen work goes through WithPen and solid boxes through WithSolidBrush; the gradient and the focus
 * rectangle need neither. The colour methods share AddToChannels and touch no device context.
 */
#include "ui/CPainter.h"

#include <algorithm>
#include <memory>

namespace {


RECT ToRect(const CRectangle& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

// A COLORREF channel as a 16-bit gradient vertex channel.
COLOR16 VertexChannel(BYTE channel)
{
    // Moves the 8-bit channel into the high byte: 255 becomes 65280.
    return COLOR16(channel * 256);
}

COLORREF AddToChannels(COLORREF color, int amount)
{
    // Clamping makes a channel stop at its limit instead of wrapping: 250 plus 20 gives 255, and
    // 10 minus 20 gives 0.
    const auto shift = [amount](BYTE channel) { return std::clamp(int(channel) + amount, 0, 255) & 0xFF; };
    return RGB(BYTE(shift(GetRValue(color))), BYTE(shift(GetGValue(color))), BYTE(shift(GetBValue(color))));
}

// Runs fn with a solid pen of that width and colour selected, then restores and deletes it.
template <class Fn>
BOOL WithPen(HDC hdc, int width, COLORREF color, Fn fn)
{
    HPEN pen = CreatePen(PS_SOLID, width, color);
    HGDIOBJ previous = SelectObject(hdc, pen);
    fn();
    // The old pen goes back first, because a pen must not be deleted while it is selected.
    SelectObject(hdc, previous);
    return DeleteObject(pen);
}

// FillRect or FrameRect of the rectangle with a solid brush of the colour.
void WithSolidBrush(HDC hdc, COLORREF color, const CRectangle& rect, int (*operation)(HDC, const RECT*, HBRUSH))
{
    // The brush is passed to the operation and not selected here, so there is nothing to restore
    // before deleting it.
    HBRUSH brush = CreateSolidBrush(color);
    const RECT area = ToRect(rect);
    operation(hdc, &area, brush);
    DeleteObject(brush);
}

}  // namespace

CPainter::~CPainter() = default;

void CPainter::GradientRect(HDC hdc, COLORREF startColor, COLORREF endColor, int mode, const CRectangle& rect)
{
    TRIVERTEX vertices[2] = {
        {rect.left, rect.top, VertexChannel(GetRValue(startColor)), VertexChannel(GetGValue(startColor)),
         VertexChannel(GetBValue(startColor)), 0},
        {rect.right, rect.bottom, VertexChannel(GetRValue(endColor)), VertexChannel(GetGValue(endColor)),
         VertexChannel(GetBValue(endColor)), 0},
    };
    // The mesh names the vertices by index: 0 is the upper left corner, 1 the lower right.
    GRADIENT_RECT mesh{0, 1};
    ::GradientFill(hdc, vertices, 2, &mesh, 1, ULONG(mode));
}

void CPainter::FillRect(HDC hdc, COLORREF color, const CRectangle& rect)
{
    // The leading :: picks the Win32 function; the bare name would find this class's own method.
    WithSolidBrush(hdc, color, rect, ::FillRect);
}

void CPainter::FrameRect(HDC hdc, COLORREF color, const CRectangle& rect)
{
    WithSolidBrush(hdc, color, rect, ::FrameRect);
}

void CPainter::FocusRect(HDC hdc, const CRectangle& rect)
{
    const RECT area = ToRect(rect);
    // DrawFocusRect works by XOR, so a second call with the same rectangle erases the first.
    DrawFocusRect(hdc, &area);
}

void CPainter::Bevel(HDC hdc, COLORREF light, COLORREF dark, const CRectangle& rect)
{
    const POINT lightEdge[3] = {{rect.left, rect.bottom}, {rect.left, rect.top}, {rect.right, rect.top}};
    WithPen(hdc, 1, light, [&] { ::Polyline(hdc, lightEdge, 3); });
    // The dark line is drawn second and wins where the two meet. For 0, 0, 10, 10 it runs (9,0),
    // (9,10), (0,10), along y = bottom, one row below the area FillRect would cover.
    const POINT darkEdge[3] = {{rect.right - 1, rect.top}, {rect.right - 1, rect.bottom}, {rect.left, rect.bottom}};
    WithPen(hdc, 1, dark, [&] { ::Polyline(hdc, darkEdge, 3); });
}

void CPainter::FillFramedRect(HDC hdc, COLORREF frameColor, const CRectangle& rect, COLORREF fillColor)
{
    FillRect(hdc, fillColor, CRectangle(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1));
    FrameRect(hdc, frameColor, rect);
}

COLORREF CPainter::Darken(COLORREF color, int amount)
{
    return AddToChannels(color, -amount);
}

COLORREF CPainter::Lighten(COLORREF color, int amount)
{
    return AddToChannels(color, amount);
}

void CPainter::Line(HDC hdc, CIntPair from, CIntPair to, COLORREF color, int penWidth)
{
    WithPen(hdc, penWidth, color, [&] {
        MoveToEx(hdc, from.first, from.second, nullptr);
        // LineTo leaves the context's current position at the end point; the earlier position is
        // not restored.
        LineTo(hdc, to.first, to.second);
    });
}

BOOL CPainter::Polyline(HDC hdc, const POINT* points, int count, COLORREF color, int penWidth)
{
    return WithPen(hdc, penWidth, color, [&] { ::Polyline(hdc, points, count); });
}
