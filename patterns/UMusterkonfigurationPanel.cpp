/*
 * Paints the grouping frames at fixed coordinates, so moved controls need matching changes here.
 */
#include "patterns/UMusterkonfigurationPanel.h"

bool UMusterkonfigurationPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    PaintForm(paint, 0, 0, {CRectangle(4, 4, 289, 93), CRectangle(4, 97, 289, 272), CRectangle(4, 276, 289, 485)}, 17,
              278, {360, 26, 122, 302});
    return true;
}
