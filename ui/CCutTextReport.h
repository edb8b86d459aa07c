// A diagnostic of texts drawn cut, for the program tests that check every text is shown whole:
// off unless the environment variable TOVIX_CUT_TEXTS names a file. Then each label, button,
// caption, list column title and list cell whose text needs more room than its box gives adds
// one line to that file (once per text and box width):
// "<needed width>x<needed height> in <box width>x<box height>: <text>".
#pragma once

#include "platform/Gdi.h"

class CCutTextReport
{
public:
    // dc: the font the text is drawn in is selected; format: the DrawTextA flags of the drawing.
    static void Check(HDC dc, const char* text, const RECT& box, UINT format);
};
