// The image search view's form panel: three framed boxes (criteria, pattern search, progress)
// with separating lines between the criteria groups. It only paints; the form's controls lie
// on its inner client window, which the view slides when it is smaller than the form.
#pragma once

#include "ui/UPanel.h"

class UBildersuchePanel : public UPanel
{
public:
    static constexpr int32_t kFormWidth = 356;
    static constexpr int32_t kFormHeight = 786;

    UBildersuchePanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                      int32_t height);
    ~UBildersuchePanel() override;

    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
};
