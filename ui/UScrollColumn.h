// A column of controls that may be taller (or wider) than the room it is shown in. The column
// is the inner window of a panel that is the room: the controls are children of the inner
// window (GetClientWindow), which the panel clips. The owner places the scroll bars where it
// wants them and hands them over; the column keeps their ranges and pages to the room and the
// content, moves the inner window when a bar moves, and turns the wheel into the vertical
// bar's steps. A column that fits its room does not move.
#pragma once

#include "ui/UPanel.h"

class UScrollBar;

class UScrollColumn : public UPanel
{
public:
    UScrollColumn(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
                  bool createNow);
    UScrollColumn(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                  DWORD exStyle, bool createNow);

    // The bars that move the column (not owned; the horizontal one may be null).
    void SetScrollBars(UScrollBar* vertical, UScrollBar* horizontal);
    // The room changed: the bars' ranges follow and the column stays within them.
    void SetSize(int32_t width, int32_t height) override;
    // The column's own size (its content); the inner window is at least as large as the room.
    void SetClientSize(int32_t width, int32_t height) override;
    // A bar's position message (UScrollBar::kPositionChanged: orientation, position, bar):
    // moves the column; false when it came from another bar.
    bool OnScrolled(BusWord orientation, BusWord position, BusWord bar);
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    // Shows the column from `top` on (kept within the range), the vertical bar with it.
    void ScrollTo(int32_t top);

    int32_t GetTop() const { return top; }
    int32_t GetLeft() const { return left; }
    // How far the column can move down and sideways: 0 when it fits the room.
    int32_t GetVerticalRange() const;
    int32_t GetHorizontalRange() const;

private:
    void Fit();
    void Place();

    UScrollBar* verticalBar = nullptr;
    UScrollBar* horizontalBar = nullptr;
    int32_t top = 0;
    int32_t left = 0;
};
