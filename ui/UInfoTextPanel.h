// The text panel of the program's information window: a background picture, an animated
// sprite in its lower right corner (16 bus ticks, then it stops; a click afterwards plays it
// again) and a block of word-wrapped text.
#pragma once

#include "ui/UControl.h"

#include <string_view>

class CGdiFont;
class CStringObject;

class UInfoTextPanel : public UControl
{
public:
    static constexpr int32_t kSpriteResource = 9011;
    static constexpr int32_t kBackgroundResource = 8006;
    static constexpr int32_t kLastFrame = 15;

    // The owner calls Create.
    UInfoTextPanel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    ~UInfoTextPanel() override;

    void OnTick() override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;

    // Takes the text over.
    virtual void SetText(CStringObject* text);
    // Copies the text.
    void SetText(std::string_view text);
    virtual void StartAnimation();

    int32_t GetFrame() const { return frame; }
    bool IsRunning() const { return running; }

protected:
    CGdiFont* font;
    CStringObject* text;
    CSkinBitmap* sprites;
    CSkinBitmap* background;
    bool running = false;
    int32_t frame = 0;
};
