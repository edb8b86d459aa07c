// An application object for the control tests whose main window is a plain top-level window
// of a class with the given window procedure.
#pragma once

#include "platform/Window.h"
#include "ui/CApplicationBase.h"

class WindowedApplication : public CApplicationBase
{
public:
    explicit WindowedApplication(WNDPROC procedure, const char* className) : CApplicationBase(nullptr)
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = procedure;
        wc.lpszClassName = className;
        RegisterClassA(&wc);
        CreateMainWindow(className, 0, 0, 640, 480);
    }
    ~WindowedApplication() override
    {
        if (GetMainWindow()) DestroyWindow(GetMainWindow());
    }
};
