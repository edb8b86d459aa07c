// Panels painted as a filled frame: grey (frame 0x505050, fill 0x414141) and green (frame
// 0x50B450). A left click goes to the panel and then on to its parent control.
#pragma once

#include "ui/UPanel.h"

class UGreyFramePanel : public UPanel
{
public:
    UGreyFramePanel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
                    bool createNow);
    UGreyFramePanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
                    bool createNow);
    UGreyFramePanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                    DWORD exStyle, bool createNow);

    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;

protected:
    COLORREF frameColour = 0x505050;
    COLORREF fillColour = 0x414141;
};

class UGreenFramePanel : public UGreyFramePanel
{
public:
    UGreenFramePanel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
                     bool createNow);
    UGreenFramePanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     DWORD exStyle, bool createNow);
    UGreenFramePanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height, DWORD exStyle, bool createNow);
};
