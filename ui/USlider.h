// A horizontal skinned slider over an integer value 0..100 (a vertical form exists and keeps
// its thumb where it is). The listener hears (id, 1, value, slider) for each change while the
// user works it and (id, 2, value, slider) when the user lets go or resets it to 50 with a
// Control-click.
#pragma once

#include "ui/UControl.h"

#include <vector>

class CBoundedCounter;

class USlider : public UControl
{
public:
    static constexpr int32_t kThumbSkin = 9026;
    static constexpr int32_t kHitNone = 0;
    static constexpr int32_t kHitThumb = 1;
    static constexpr int32_t kHitBefore = 2;
    static constexpr int32_t kHitAfter = 3;

    // A null thumb skin loads the default one; a given skin is owned from now on.
    USlider(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t orientation,
            CSkinBitmap* thumbSkin);
    USlider(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t orientation,
            CSkinBitmap* thumbSkin);
    USlider(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
            int32_t orientation, CSkinBitmap* thumbSkin);
    ~USlider() override;

    void OnTick() override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnSize(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    void Update() override;

    virtual CBoundedCounter* GetCounter();
    virtual void SetValue(int32_t value);
    virtual int32_t GetValue();
    virtual void SetPosition(int32_t value);
    virtual void SetOption(int32_t value);
    virtual void SetTicks(const int32_t* percentages, int32_t count);
    virtual void Init();
    // The point carries x in its low 16 bits and y in its high 16 bits.
    virtual int32_t HitTest(LPARAM point);
    virtual void UpdateThumb(int32_t ignored);
    virtual void ApplyDrag();
    using UControl::HitTest;

    int32_t GetThumbPosition() const { return thumbPosition; }
    int32_t GetThumbWidth() const { return thumbWidth; }
    int32_t GetHitState() const { return hitState; }
    bool IsDragging() const { return dragging; }

protected:
    void Notify(int32_t code);

    int32_t hitState = kHitNone;
    bool dragging = false;
    int32_t dragOffset = 0;
    int32_t requestedPosition = 0;
    int32_t thumbPosition = 0;
    int32_t thumbWidth = 0;
    int32_t thumbHeight = 0;
    int32_t horizontal;
    CSkinBitmap* thumbSkin = nullptr;
    CBoundedCounter* counter = nullptr;
    int32_t option = 1;
    std::vector<int32_t> ticks;
};
