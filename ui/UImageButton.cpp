/*
 * Builds a button whose picture is handed in by the caller; drawing and states stay with UButton.
 */
#include "ui/UImageButton.h"

#include "core/CStringObject.h"

UImageButton::UImageButton(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           DWORD exStyle, CSkinBitmap* skin)
    : UButton(parent, id, x, y, width, height, exStyle)
{
    // With null the button keeps the skin UButton gave it.
    if (skin) ReplaceSkin(skin);
}

UImageButton::UImageButton(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           DWORD exStyle, CSkinBitmap* skin)
    : UButton(parent, id, x, y, width, height, exStyle)
{
    if (skin) ReplaceSkin(skin);
}

UImageButton::UImageButton(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height, DWORD exStyle, CSkinBitmap* skin)
    : UButton(instance, parent, id, x, y, width, height, exStyle)
{
    if (skin) ReplaceSkin(skin);
}

UImageButton::~UImageButton() = default;

void UImageButton::MakeTitleBarButton()
{
    // The caption is emptied before the window is created, and Subclass comes last because it
    // needs an existing window.
    SetText("");
    Create();
    Subclass(this);
}
