// The drawing that the two-state skinned controls (check box, state icon) share: the skin
// holds the first state's picture above the second's, each as large as the control.
#pragma once

#include "platform/Gdi.h"

class CSkinBitmap;
class UControl;

namespace ui {

// Paints the control's background and the skin's picture of the state onto the target through
// an off-screen buffer; a null skin leaves only the background.
void DrawSkinState(UControl* control, HDC target, CSkinBitmap* skin, bool secondState);

}  // namespace ui
