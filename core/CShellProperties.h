// Shows a file in the desktop's file manager, the nearest thing to a properties sheet.
// Nothing in the program creates it yet.
#pragma once

#include "platform/Windows.h"

class CStringObject;

class CShellProperties
{
public:
    explicit CShellProperties(HWND owner);
    // Takes over the path. A missing path or one longer than 520 characters sets the last
    // error to ERROR_INVALID_PARAMETER and shows nothing. The path goes to the shell as it
    // is (one argument; no quoting is needed, blanks or not).
    void Show(CStringObject* path);

private:
    HWND owner;
};
