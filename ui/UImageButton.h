// A push button that carries a picture of its own in place of the default button skin (view
// caption bars, tab and tool buttons). The picture holds the same four states.
#pragma once

#include "ui/UButton.h"

class UImageButton : public UButton
{
public:
    // A non-null skin (owned from now on) replaces the default one.
    UImageButton(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
                 CSkinBitmap* skin);
    UImageButton(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
                 CSkinBitmap* skin);
    UImageButton(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                 DWORD exStyle, CSkinBitmap* skin);
    ~UImageButton() override;

    // For an icon button placed on a view's title bar: no caption (the button's default text
    // would lie over its picture), and its own window that paints itself, since the title bar
    // draws only its own face.
    void MakeTitleBarButton();
};
