/*
 * Hands a value straight to the control set as target.
 */
#include "ui/CNotifyForwarder.h"

// The record-removal call needs the control base (UControl::OnForwardedValue).
#if __has_include("ui/UControl.h")
#include "ui/UControl.h"
// Defined just when the header is found; otherwise Forward still compiles and drops the value.
#define TOVIX_HAVE_CONTROL_BASE 1
#endif

CNotifyForwarder::~CNotifyForwarder() = default;

void CNotifyForwarder::SetTarget(UControl* control)
{
    target = control;
}

void CNotifyForwarder::Forward(intptr_t value)
{
#ifdef TOVIX_HAVE_CONTROL_BASE
    if (target) target->OnForwardedValue(value);
#else
    (void)value;
#endif
}
