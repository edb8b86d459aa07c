// The client surface of a dialog: a control over the whole client area of its owner dialog
// that relays its controls' notifications to the dialog, paints the dialog's background, lets
// the user drag the captionless dialog by any free point and can slide itself sideways on
// the bus's 50 ms timer.
#pragma once

#include "ui/UControl.h"

class UDialogBaseView : public UControl
{
public:
    UDialogBaseView(UDialog* owner, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
                    bool createNow);
    ~UDialogBaseView() override;

    // Relays to the listener (normally the owner dialog) unchanged.
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;

    virtual int32_t SpareHookA(int32_t a, int32_t b, int32_t c);
    virtual int32_t SpareHookB(int32_t a, int32_t b, int32_t c);
    virtual int32_t SpareHookC(int32_t a, int32_t b, int32_t c);
    virtual int32_t SpareHookD(int32_t a, int32_t b, int32_t c);
    // The surface's fifth hook is the control's own (it does nothing here either).
    int32_t SpareHookE() override;
    virtual void SetValuePair(int32_t first, int32_t second);
    virtual void StartSlide(int32_t target, int32_t value);

    using UControl::SpareHookA;
    using UControl::SpareHookB;
    using UControl::SpareHookC;
    using UControl::SpareHookD;

    bool IsDragging() const { return dragging; }
    bool IsSliding() const { return slideActive; }
    int32_t GetOffset() const { return currentOffset; }
    UDialog* GetOwner() const { return owner; }

protected:
    bool dragging = false;
    int32_t grabX = 0;
    int32_t grabY = 0;
    RECT ownerRect{};
    POINT dragCursor{};
    UDialog* owner;
    int32_t valueFirst = 0;
    int32_t valueSecond = 0;
    bool slideActive = false;
    int32_t currentOffset = 0;
    int32_t targetOffset = 0;
    int32_t slideValue = 0;
};
