/*
 * Drags a pane's size by moving a bar. A press records the grip and captures the mouse; each move
 * while dragging converts the pointer to the parent's coordinates, limits the result and writes it
 * to the model. The listener is told after the model is set, so it can read the new size there.
 * Without a model the bar still highlights but moves nothing.
 */
#include "ui/USplitter.h"

#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"

#include <cstdint>

USplitter::USplitter(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t orientation)
    : UControl(parent, id, x, y, width, height, 0, true), orientation(orientation)
{
}

USplitter::USplitter(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t orientation)
    : UControl(instance, parent, id, x, y, width, height, 0, false, 0), orientation(orientation)
{
}

USplitter::~USplitter() = default;

bool USplitter::HandleMessage(int32_t code, BusWord, BusWord, BusWord)
{
    if (code == bus::kColoursChanged) Invalidate(false);
    // False for every code, even after the repaint.
    return false;
}

void USplitter::SetSizeCursor()
{
    // The cursor's arrows run across the bar: up and down for a horizontal one.
    SetCursor(LoadCursorA(nullptr, orientation == kHorizontal ? IDC_SIZENS : IDC_SIZEWE));
}

bool USplitter::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    // The highlight stays during a drag even if hover has been cleared.
    FillRect(dc, hover || dragging ? 0xFFB977 : colour, CRectangle(0, 0, w, h));
    if (orientation == kHorizontal) {
        Line(dc, CIntPair(0, 0), CIntPair(0, h), 0x5E5E5E, 1);
        Line(dc, CIntPair(w - 1, 0), CIntPair(w - 1, h), 0x282828, 1);
    } else {
        Line(dc, CIntPair(0, 0), CIntPair(w, 0), 0x5E5E5E, 1);
        Line(dc, CIntPair(0, h - 1), CIntPair(w, h - 1), 0x282828, 1);
    }
    return true;
}

bool USplitter::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

bool USplitter::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    SetSizeCursor();
    hover = true;
    UControl::OnMouseMove(wParam, lParam);
    if (!dragging) {
        Invalidate(false);
        return true;
    }
    if (!model) return true;
    // The signed casts matter under capture, where a pointer left of or above the bar gives
    // negative coordinates.
    POINT point{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    ClientToScreen(GetHwnd(), &point);
    const POINT screen = point;
    HWND parent = parentControl ? parentControl->GetHwnd() : parentWindow;
    if (!parent) parent = GetParent(GetHwnd());
    ScreenToClient(parent, &point);
    const int32_t along = orientation == kHorizontal ? point.y : point.x;
    // Kept as a 16-bit value: a pane dragged past the parent's edge wraps to a large number.
    int32_t pos = static_cast<uint16_t>(along - grabOffset);
    // With along at 20 and grabOffset at 31 the difference -11 wraps to 65525, which counts as
    // past the start and becomes the minimum.
    if (pos > 20000) pos = minimum;
    if (pos > model->GetUpper()) pos = model->GetUpper();
    // Tested last, so the minimum wins here over a smaller upper bound.
    if (pos < minimum) pos = minimum;
    // Read before Set, so that a move which leaves the size alone sends no message.
    const int32_t previous = model->Get();
    model->Set(pos);
    if (listener && pos != previous) {
        // The mask on x stops the sign bits of a negative x from overwriting y in the upper half.
        const BusWord packed = static_cast<BusWord>((static_cast<uint32_t>(screen.y) << 16) |
                                                    (static_cast<uint32_t>(screen.x) & 0xFFFF));
        listener->HandleMessage(kMoved, orientation, packed, reinterpret_cast<BusWord>(this));
    }
    return true;
}

bool USplitter::OnMouseLeave()
{
    hover = false;
    Invalidate(false);
    return true;
}

bool USplitter::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    SetSizeCursor();
    dragging = true;
    hover = true;
    UControl::OnLButtonDown(wParam, lParam);
    const int32_t along = orientation == kHorizontal ? static_cast<int16_t>(HIWORD(lParam))
                                                     : static_cast<int16_t>(LOWORD(lParam));
    // A grip at 4 gives 30, so a pointer at 330 in the parent asks for a size of 300.
    grabOffset = along + kGrabSlack;
    SetCapture(GetHwnd());
    return true;
}

bool USplitter::OnLButtonUp()
{
    dragging = false;
    hover = false;
    ReleaseCapture();
    return true;
}

// The model must outlive its use here, or be replaced with null.
void USplitter::SetModel(CBoundedCounter* counter) { model = counter; }
// Applies from the next drag move; the model's present value is not adjusted.
void USplitter::SetMinimum(int32_t value) { minimum = value; }
