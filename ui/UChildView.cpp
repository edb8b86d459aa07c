/*
 * Passes three kinds of parent on to UControl and stores the owner pointer, which it neither
 * checks nor deletes, so the owner must live as long as a derived view uses it.
 */
#include "ui/UChildView.h"

UChildView::UChildView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                       CRootObject* owner)
    : UControl(parent, id, x, y, width, height, 0, true), owner(owner)
{
}

UChildView::UChildView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                       CRootObject* owner)
    : UControl(parent, id, x, y, width, height, 0, true), owner(owner)
{
}

UChildView::UChildView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, CRootObject* owner)
    : UControl(instance, parent, id, x, y, width, height, 0, true, 0), owner(owner)
{
}

bool UChildView::OnSize(WPARAM wParam, LPARAM lParam)
{
    // The base class's result is dropped; true is returned regardless.
    UControl::OnSize(wParam, lParam);
    return true;
}
