// A painted panel that owns an inner client window, which it can slide sideways. The slide is
// an animation on the bus's 50 ms timer (the panel is a timer client while it runs); at its
// end the inner window sits exactly at the target and the panel tells its slide listener, or
// posts its slide message.
#pragma once

#include "ui/UControl.h"

class UPanel : public UControl
{
public:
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
