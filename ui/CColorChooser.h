// The colour picker: starts from the given colour with the program's sixteen custom colours
// (set afresh for every call) and stores the choice only when the dialog was closed with OK.
#pragma once

#include "core/CRootObject.h"
#include "platform/Shell.h"

class CColorChooser : public CRootObject
{
public:
    static constexpr int kCustomColors = 16;

    CColorChooser() = default;
    ~CColorChooser() override = default;

    // True and the chosen colour in `color` on OK; false and `color` unchanged otherwise.
    virtual bool Choose(HWND owner, COLORREF* color);

    // The custom colours the dialog is offered.
    static void FillCustomColors(COLORREF (&colors)[kCustomColors]);
};
