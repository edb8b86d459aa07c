// The dark panel behind the metadata form: its sliding client window holds the form, which the
// dialog's scroll bar moves. It only paints; a click focuses it and goes to its mouse target.
#pragma once

#include "ui/UPanel.h"

class UMetadataScrollPanel : public UPanel
{
public:
    static constexpr COLORREF kFillColor = 0x414141;

    UMetadataScrollPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                         int32_t height);

    void SetContentSize(int32_t width, int32_t height);
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;

private:
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
};
