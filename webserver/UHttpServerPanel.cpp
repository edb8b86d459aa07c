/*
 * Paints the settings panel's form surface and its separator lines.
 */
#include "webserver/UHttpServerPanel.h"

bool UHttpServerPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    PaintForm(paint, 0, 0, {}, 8, 399, {129, 238, 362}, kLineColor);
    return true;
}
