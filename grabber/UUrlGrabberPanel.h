// The background panel of the URL grabber view: its inner window carries the view's controls
// on a framed box with lines between the groups (address entry, flag buttons, filing
// choices, download folder, switches, progress with start and stop), in a column that scrolls
// when the view is smaller than the controls.
#pragma once

#include "ui/UScrollColumn.h"

class UUrlGrabberPanel : public UScrollColumn
{
public:
    UUrlGrabberPanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
                     bool createNow);

    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
};
