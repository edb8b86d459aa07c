// A mix-in that passes a value on to a target control's record-removal operation
// (UControl::OnForwardedValue), for example to drop a record from a result view's list.
#pragma once

#include <cstdint>

class UControl;

class CNotifyForwarder
{
public:
    CNotifyForwarder() = default;
    CNotifyForwarder(const CNotifyForwarder&) = default;
    CNotifyForwarder& operator=(const CNotifyForwarder&) = default;
    virtual ~CNotifyForwarder();
    virtual void SetTarget(UControl* control);
    // Does nothing while no target is set.
    virtual void Forward(intptr_t value);

private:
    UControl* target = nullptr;   // not owned
};
