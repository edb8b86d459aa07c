// A picture showing one of two states of a two-state skin picture (the off picture above the
// on picture, each as large as the control). It ignores clicks: the owner sets the state.
#pragma once

#include "ui/UControl.h"

class CSkinBitmap;

class UStateIcon : public UControl
{
public:
    // Each constructor takes over the picture.
    UStateIcon(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, CSkinBitmap* picture,
               bool on);
    UStateIcon(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               CSkinBitmap* picture, bool on);
    UStateIcon(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               CSkinBitmap* picture, bool on);
    ~UStateIcon() override;

    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;

    virtual void SetOn(bool value);
    virtual bool IsOn();
    virtual void Init();

protected:
    bool on;
    CSkinBitmap* picture;
};
