// The adjustment sliders of the side panel: seven values (50 = neutral) with their labels and
// four buttons (reset, on/off, copy, paste). It does no image work: sliders and buttons report
// to the listener (the side panel), and the big preview's record of each shown picture (bus::kShowAdjustments)
// sets the sliders.
#pragma once

#include "ui/USwitchableView.h"

#include <array>

class ULabel;
class UImageButton;
class USlider;
struct ImageAdjustments;

class UImageControlView : public USwitchableView
{
public:
    static constexpr int32_t kFirstSliderId = 13041;
    static constexpr int32_t kFirstButtonId = 13051;
    static constexpr int32_t kSliderCount = 7;
    static constexpr int32_t kButtonCount = 4;
    static constexpr int32_t kHeight = 235;

    UImageControlView(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                      int32_t height, CRootObject* listener);
    ~UImageControlView() override;

    virtual void UpdateValueLabels();
    virtual void ResetValues();
    virtual void SetValues(const ImageAdjustments* values);

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    USlider* GetSlider(int32_t i) const { return sliders[size_t(i)]; }
    ULabel* GetLabel(int32_t i) const { return labels[size_t(i)]; }
    UImageButton* GetButton(int32_t i) const { return buttons[size_t(i)]; }
    // The record value a slider stands for (the third int has no slider).
    static int32_t* ValueOf(ImageAdjustments* values, int32_t slider);

private:
    CApplicationBase* application;
    CRootObject* listener;
    std::array<USlider*, kSliderCount> sliders{};
    std::array<UImageButton*, kButtonCount> buttons{};
    std::array<ULabel*, kSliderCount> labels{};
};
