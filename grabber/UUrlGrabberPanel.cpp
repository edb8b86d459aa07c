/*
 * Draws the panel's form through PaintForm, with a box four pixels inside each client edge that
 * follows the client size, while the five listed positions stay fixed.
 */
#include "grabber/UUrlGrabberPanel.h"

UUrlGrabberPanel::UUrlGrabberPanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                   DWORD exStyle, bool createNow)
    : UScrollColumn(parent, id, x, y, width, height, exStyle, createNow)
{
}

bool UUrlGrabberPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    PaintForm(paint, clientWidth, clientHeight, {CRectangle(4, 4, clientWidth - 4, clientHeight - 4)}, 16, 337,
              {67, 143, 338, 403, 459});
    return true;
}
