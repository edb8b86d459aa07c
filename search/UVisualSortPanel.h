// The visual sort view's fixed panel: a framed area with a dividing line between the overview
// and the controls below it. It only paints; the controls lie on its inner client window,
// which the view slides when it is smaller than the panel's design size.
#pragma once

#include "ui/UPanel.h"

class UVisualSortPanel : public UPanel
{
public:
    static constexpr int32_t kDesignWidth = 372;
    static constexpr int32_t kDesignHeight = 542;

    UVisualSortPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height);
    ~UVisualSortPanel() override;

    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
};
