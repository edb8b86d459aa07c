// The panel under the library filter's columns: one dark fill, mouse presses passed on to the
// filter view.
#pragma once

#include "ui/UPanel.h"

class LibraryFilterPanel : public UPanel
{
public:
    static constexpr COLORREF kFill = 0x414141;

    LibraryFilterPanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;

private:
    UControl* owner;
};
