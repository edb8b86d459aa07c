/*
 * Draws one of two stacked skin pictures over the control's own background.
 */
#include "ui/SkinStateDrawing.h"

#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControl.h"

namespace ui {

void DrawSkinState(UControl* control, HDC target, CSkinBitmap* skin, bool secondState)
{
    const int32_t w = control->GetWidth();
    const int32_t h = control->GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return;
    control->FillRect(dc, control->GetBackgroundColor(), CRectangle(0, 0, w, h));
    // The second picture starts one control height down: an 11 by 11 control reads it from y = 11.
    if (skin) skin->AlphaDraw(dc, 0, 0, w, h, 0, secondState ? h : 0, w, h);
}

}  // namespace ui
