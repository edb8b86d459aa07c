// The scrollable carrier of the side panel's image information form: a painted panel whose
// inner window (moved up and down by the side panel's scroll bar) holds the form.
#pragma once

#include "ui/UPanel.h"

class UImageControlPanel : public UPanel
{
public:
    UImageControlPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height);

    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;

private:
    int32_t keptWidth;
    int32_t keptHeight;
};
