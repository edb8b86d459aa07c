/*
 * Draws a picture according to the on flag, which SetOn changes and DrawItem hands to the shared
 * skin drawing.
 */
#include "ui/UStateIcon.h"

#include "ui/CSkinBitmap.h"
#include "ui/SkinStateDrawing.h"

UStateIcon::UStateIcon(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                       CSkinBitmap* picture, bool on)
    : UControl(parent, id, x, y, width, height, 0, true), on(on), picture(picture)
{
    Init();
}

UStateIcon::UStateIcon(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                       CSkinBitmap* picture, bool on)
    : UControl(parent, id, x, y, width, height, 0, false), on(on), picture(picture)
{
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    // Runs before the window exists. As a call from a constructor it reaches this class's empty
    // version, not a derived override.
    Init();
    Create();
}

UStateIcon::UStateIcon(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, CSkinBitmap* picture, bool on)
    : UControl(instance, parent, id, x, y, width, height, 0, false, 0), on(on), picture(picture)
{
    Init();
    Create();
}

// The icon owns the picture, so one picture must not be given to two icons.
UStateIcon::~UStateIcon() { delete picture; }

void UStateIcon::Init() {}

bool UStateIcon::DrawItem(HDC target)
{
    ui::DrawSkinState(this, target, picture, on);
    return true;
}

bool UStateIcon::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

// Both button handlers return true without calling the base class.
bool UStateIcon::OnLButtonDown(WPARAM, LPARAM) { return true; }
bool UStateIcon::OnLButtonUp() { return true; }

// Repaints even when the value is unchanged.
void UStateIcon::SetOn(bool value)
{
    on = value;
    Invalidate(false);
}

bool UStateIcon::IsOn() { return on; }
