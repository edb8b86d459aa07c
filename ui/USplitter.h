// A drag bar between two panes. While dragged it moves the hosting view's pane-size counter
// (the model) between a minimum and the counter's upper bound and tells the listener where
// the cursor is: HandleMessage(82, orientation, screen point y << 16 | x, splitter). The
// model stays the view's. User-interface thread only.
#pragma once

#include "ui/UControl.h"

class CBoundedCounter;

class USplitter : public UControl
{
public:
    static constexpr int32_t kMoved = 82;
    static constexpr int32_t kHorizontal = 1;   // a horizontal bar drags up and down
    static constexpr int32_t kGrabSlack = 26;

    USplitter(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t orientation);
    USplitter(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
              int32_t orientation);
    ~USplitter() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;

    virtual void SetModel(CBoundedCounter* counter);
    virtual void SetMinimum(int32_t value);

    bool IsDragging() const { return dragging; }
    bool IsHovered() const { return hover; }

protected:
    void SetSizeCursor();

    CBoundedCounter* model = nullptr;   // not owned
    int32_t orientation;
    int32_t minimum = 150;
    bool dragging = false;
    bool hover = false;
    int32_t grabOffset = 0;
    COLORREF colour = 0x444444;
};
