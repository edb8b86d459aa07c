/*
 * Paints the form's surface, frames and separators through PaintForm from constants alone, so the
 * panel keeps no state.
 */
#include "search/UBildersuchePanel.h"


UBildersuchePanel::UBildersuchePanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                     int32_t width, int32_t height)
    : UPanel(instance, parent, id, x, y, width, height, 0, true)
{
}

UBildersuchePanel::~UBildersuchePanel() = default;

// The surface is 786 + 20 = 806 high, past the last box's lower edge at 800.
bool UBildersuchePanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    // The boxes reach below the form's height: the surface covers them too.
    PaintForm(paint, kFormWidth, kFormHeight + 20,
              {CRectangle(4, 4, 352, 606), CRectangle(4, 615, 352, 722), CRectangle(4, 731, 352, 800)}, 342, 10,
              {318, 390, 480});
    return true;
}
