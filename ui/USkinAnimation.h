// A control that shows one frame of a vertical strip of frames from a skin picture and steps
// to the next frame on every bus tick while running (the owner makes it a timer client).
#pragma once

#include "ui/UControl.h"

class CGdiFont;
class CSkinBitmap;
class CStringObject;

class USkinAnimation : public UControl
{
public:
    // Takes over the strip.
    USkinAnimation(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                   CSkinBitmap* strip, int32_t frameCount);
    ~USkinAnimation() override;

    void OnTick() override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;

    virtual void Start();

    int32_t GetFrame() const { return frame; }
    bool IsRunning() const { return running; }

protected:
    CGdiFont* font;
    CStringObject* caption;
    CSkinBitmap* strip;
    bool running = false;
    int32_t frame = 0;
    int32_t frameCount;
};
