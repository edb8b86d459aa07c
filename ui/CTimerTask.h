// Tick-driven tasks bound to one control: they register with the message bus as timer
// clients and run on the main window's 50 ms bus timer, never on window timers of their own.
// CBlinkMarker is the busy marker a view puts on a button: a small bar at the button's right
// edge that lights up and goes dark every period (500 ms).
#pragma once

#include "core/CRootObject.h"
#include "platform/Gdi.h"

#include <cstdint>

class UControl;

class CTimerTask : public CRootObject
{
public:
    explicit CTimerTask(UControl* target);
    ~CTimerTask() override;

    void OnTick() override = 0;
    virtual void SetPeriod(int32_t milliseconds);
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual int32_t Paint(HDC hdc) = 0;

protected:
    int32_t reserved = 0;
    CRootObject* owned = nullptr;
    UControl* target;
    int32_t period = 500;
    uint32_t dueTime;
};

class CBlinkMarker : public CTimerTask
{
public:
    static constexpr COLORREF kColor = 0xFFBB77;

    explicit CBlinkMarker(UControl* target);
    ~CBlinkMarker() override;

    void OnTick() override;
    bool Start() override;
    // The marker stops (and the bar disappears) at the next tick.
    bool Stop() override;
    int32_t Paint(HDC hdc) override;

    bool IsLit() const { return lit != 0; }
    bool IsRunning() const { return running; }

protected:
    int32_t lit = 0;
    bool stopRequested = false;
    bool running = false;
    COLORREF color = kColor;
};
