// The steps that the program's small dialogs (alert, question, rename) share: placing the
// dialog from its saved position, making their buttons and labels, tidying them away, painting
// the common background and saving the position.
#pragma once

#include "platform/Gdi.h"

#include <cstdint>

class CGdiFont;
class UButton;
class UControl;
class UDialog;
class ULabel;

namespace ui {

// The small dialogs' design size and client size.
constexpr int32_t kSmallDialogDesignWidth = 416;
constexpr int32_t kSmallDialogDesignHeight = 302;
constexpr int32_t kSmallDialogClientWidth = 410;
constexpr int32_t kSmallDialogClientHeight = 220;

// Translucency from the theme, the saved position (defaults 10 and 40), the layout rectangle
// and the client size. Returns the client height.
int32_t PlaceSmallDialog(UDialog* dialog, HWND hwnd, const char* leftKey, const char* topKey);

// Writes the window's left and top under the keys.
void SaveDialogPosition(UDialog* dialog, const char* leftKey, const char* topKey);

// A button with the dialog as listener, registered with the bus and in the child table.
UButton* AddDialogButton(UDialog* dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                         const char* caption);

// A disabled label (clicks reach the dialog, which drags itself), registered like a button.
// The font is owned by the label; null keeps the label's own.
ULabel* AddDialogLabel(UDialog* dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char* text, const char* alignment, const char* verticalAlignment, bool wordWrap,
                       CGdiFont* font);

// The headline font of the small dialogs.
CGdiFont* MakeHeadlineFont();

// Out of the bus listeners and the dialog's child table.
void RemoveDialogControl(UDialog* dialog, UControl* control);

// The theme's background, the separator under the headline and the frame.
void PaintSmallDialogBackground(UDialog* dialog, HDC hdc);

}  // namespace ui
