/*
 * Keeps one flag, `checked`, which selects the skin picture to draw and is flipped on the button's
 * release. The constructors differ in where the module instance for the skin comes from: the
 * parent dialog, if known, else the control itself.
 */
#include "ui/UCheckBox.h"

#include "ui/CSkinBitmap.h"
#include "ui/SkinStateDrawing.h"
#include "ui/UDialog.h"

UCheckBox::UCheckBox(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool checked)
    : UControl(parent, id, x, y, width, height, 0, true), checked(checked)
{
    Init();
}

UCheckBox::UCheckBox(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     bool checked)
    : UControl(parent, id, x, y, width, height, 0, false), checked(checked)
{
    // Must precede Init, which takes the instance from the dialog.
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    Init();
    Create();
}

UCheckBox::UCheckBox(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height, bool checked)
    : UControl(instance, parent, id, x, y, width, height, 0, false, 0), checked(checked)
{
    Init();
    Create();
}

UCheckBox::~UCheckBox() { delete skin; }

// Deletes the old skin first, so it can be called again. Though virtual, this version is the one
// the constructors run, even for a derived class.
void UCheckBox::Init()
{
    delete skin;
    skin = new CSkinBitmap(parentDialog ? parentDialog->GetInstance() : GetInstance(), kSkinResource, 0, true);
}

bool UCheckBox::DrawItem(HDC target)
{
    ui::DrawSkinState(this, target, skin, checked);
    return true;
}

bool UCheckBox::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

bool UCheckBox::OnLButtonDown(WPARAM, LPARAM) { return true; }

bool UCheckBox::OnLButtonUp()
{
    checked = !checked;
    Invalidate(false);
    // Called after the flip, so IsChecked already agrees with the reported value.
    if (listener) listener->HandleMessage(GetId(), checked ? 1 : 0, 0, 0);
    return true;
}

void UCheckBox::SetChecked(bool value)
{
    checked = value;
    Invalidate(false);
}

bool UCheckBox::IsChecked() { return checked; }
