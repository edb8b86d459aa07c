// A painted panel that owns an inner client window, which it can slide sideways. The slide is
// an animation on the bus's 50 ms timer (the panel is a timer client while it runs); at its
// end the inner window sits exactly at the target and the panel tells its slide listener, or
// posts its slide message.
#pragma once

#include "core/CRectangle.h"
#include "ui/UControl.h"

#include <initializer_list>

class UPanel : public UControl
{
public:
    // The look of the forms that views lay on a panel's inner window: a dark surface, framed
    // group boxes and thin lines between the groups.
    static constexpr COLORREF kFormSurface = 0x303030;
    static constexpr COLORREF kFormBoxFrame = 0x444444;
    static constexpr COLORREF kFormBoxFill = 0x383838;
    static constexpr COLORREF kFormLine = 0x444444;

    UPanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
           bool createNow);
    UPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
           DWORD exStyle, bool createNow);
    ~UPanel() override;

    void OnTick() override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    void Update() override;

    virtual void OnCreated();
    virtual HWND GetClientHandle();
    virtual void MoveClient(int32_t x, int32_t y);
    virtual void InvalidateAll();
    virtual UControl* GetClientWindow();
    virtual void SetClientSize(int32_t width, int32_t height);
    // Slides the inner window to the offset; at the end posts (code, 1, target, 0).
    virtual void SlideToPost(int32_t target, int32_t value, int32_t messageCode);
    // Slides the inner window to the offset; at the end the listener gets (id, 1, 0, null).
    virtual void SlideToNotify(int32_t target, int32_t value, CRootObject* slideListener);
    virtual void SetLinearSlide(int32_t linear);

    bool IsSliding() const { return slideActive; }
    int32_t GetOffset() const { return currentOffset; }

protected:
    // Paints a form behind the inner window's controls, for the panel and for its inner window
    // alike: the surface over the form's size (grown to the panel's and the inner window's), the
    // group boxes, then a line from x `lineFrom` to `lineTo` at each of `lineRows`. Drawn
    // off-screen in one go, so that a scrolling form does not flicker.
    void PaintForm(PAINTSTRUCT* paint, int32_t formWidth, int32_t formHeight, std::initializer_list<CRectangle> boxes,
                   int32_t lineFrom, int32_t lineTo, std::initializer_list<int32_t> lineRows,
                   COLORREF lineColor = kFormLine);

    void StartSlide(int32_t target, int32_t value);
    void EndSlide();

    UControl* clientWindow = nullptr;
    int32_t clientWidth;
    int32_t clientHeight;
    CRootObject* slideListener = nullptr;
    bool slideActive = false;
    bool slideForward = true;
    int32_t linearSlide = 1;
    int32_t targetOffset = 0;
    int32_t slideValue = 0;
    int32_t currentOffset = 0;
    int32_t slideMessage = 0;
    int32_t slideSpeed = 10;

private:
    void MakeClientWindow();
};
