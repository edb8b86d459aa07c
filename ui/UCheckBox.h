// A skinned check box (11 x 11, the skin holds the unchecked box above the checked one). Any
// left-button release over it toggles it and reports (id, 1 when now checked else 0, 0, null).
#pragma once

#include "ui/UControl.h"

class UCheckBox : public UControl
{
public:
    static constexpr int32_t kSkinResource = 9010;

    UCheckBox(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool checked);
    UCheckBox(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool checked);
    UCheckBox(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
              bool checked);
    ~UCheckBox() override;

    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;

    // No notification.
    virtual void SetChecked(bool value);
    virtual bool IsChecked();
    virtual void Init();

protected:
    bool checked;
    CSkinBitmap* skin = nullptr;
};
