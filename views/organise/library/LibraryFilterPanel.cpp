/*
 * Paints the backing behind the filter lists and passes left presses to the parent control,
 * keeping no state beyond that pointer.
 */
#include "views/organise/library/LibraryFilterPanel.h"

#include "core/CRectangle.h"

#include <algorithm>

LibraryFilterPanel::LibraryFilterPanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                       int32_t height)
    : UPanel(parent, id, x, y, width, height, 0, true), owner(parent)
{
}

bool LibraryFilterPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    // The larger of control and client size is filled, so neither leaves a bare strip: 800 against
    // 1192 fills 1192.
    const int32_t width = std::max(GetWidth(), clientWidth);
    const int32_t height = std::max(GetHeight(), clientHeight);
    FillRect(paint->hdc, kFill, CRectangle(0, 0, width, height));
    return true;
}

bool LibraryFilterPanel::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    return true;
}

bool LibraryFilterPanel::OnMouseLeave()
{
    UControl::OnMouseLeave();
    return false;
}

bool LibraryFilterPanel::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    Focus();
    // The coordinates go on unconverted; the filter view ignores them and only takes the focus,
    // after the panel has.
    if (owner) owner->OnLButtonDown(wParam, lParam);
    return true;
}
