// The strip across the top of the main window: seven toggle buttons, one per view mode.
// Pressing one presses it alone and posts 126 (mode) so that the application switches; the
// application calls SelectButton when it switches for another reason. Five buttons carry a
// busy marker that blinks while the view of that mode reports work (13250, 13252 to 13255:
// value 1 busy, other values idle).
#pragma once

#include "ui/USwitchableView.h"

#include <array>

class CBlinkMarker;
class UImageButton;

class UViewTabBar : public USwitchableView
{
public:
    static constexpr int32_t kButtonCount = 7;
    static constexpr int32_t kFirstButtonId = 13242;

    UViewTabBar(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                DWORD exStyle, bool createNow);
    ~UViewTabBar() override;

    virtual int32_t SpareSlotA() { return 0; }
    virtual int32_t SpareSlotB() { return 0; }
    virtual int32_t SpareSlotC() { return 0; }
    virtual int32_t SpareSlotD() { return 0; }
    virtual void SpareSlotE() {}

    virtual void SelectButton(int32_t index);
    // Narrower than the seven tabs at their full width, the bar narrows them alike so that
    // the last one still ends inside it.
    void SetSize(int32_t width, int32_t height) override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;

    UImageButton* GetButton(int32_t index) const;
    // Null for the buttons without a marker.
    CBlinkMarker* GetMarker(int32_t index) const;

private:
    std::array<UImageButton*, kButtonCount> buttons{};
    std::array<CBlinkMarker*, kButtonCount> markers{};
};
