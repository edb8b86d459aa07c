// The steps that the program's dialogs share: placing the dialog from its saved position,
// making their buttons and labels, recolouring and tidying them away, painting the common
// background and saving the position.
#pragma once

#include "platform/Gdi.h"

#include <cstdint>
#include <initializer_list>

class CGdiFont;
class UButton;
class UCheckBox;
class UControl;
class UDialog;
class ULabel;
class UTextView;

namespace ui {

// The small dialogs' design size and client size.
constexpr int32_t kSmallDialogDesignWidth = 416;
constexpr int32_t kSmallDialogDesignHeight = 302;
constexpr int32_t kSmallDialogClientWidth = 410;
constexpr int32_t kSmallDialogClientHeight = 220;

// Translucency from the theme, the saved position (defaults 10 and 40 unless given), the layout
// rectangle (at 597, 218 in the design size unless given) and the client size. The window lies
// inside the screen's work area: a place kept from a larger screen moves in, and a dialog taller
// than the work area is made lower. Returns the client height.
int32_t PlaceDialog(UDialog* dialog, HWND hwnd, const char* leftKey, const char* topKey, int32_t designWidth,
                    int32_t designHeight, int32_t clientWidth, int32_t clientHeight, int32_t defaultLeft = 10,
                    int32_t defaultTop = 40, int32_t designLeft = 597, int32_t designTop = 218);

// PlaceDialog with the small dialogs' design and client size.
int32_t PlaceSmallDialog(UDialog* dialog, HWND hwnd, const char* leftKey, const char* topKey);

// The message of a small dialog (an alert, a question) in its box below the headline, wrapped.
// A text longer than the box makes the dialog higher by what it lacks, so that every line is
// read whole; `height` (the client height) grows with it.
ULabel* AddSmallDialogMessage(UDialog* dialog, int32_t id, const char* text, int32_t& height);

// Lets a wrapping label hold its whole text: the label grows to the height its lines need and
// the dialog's client area by as much; `height` (the client height) grows with it. Returns the
// growth, 0 when the label's box was high enough.
int32_t GrowForWrappedLabel(UDialog* dialog, ULabel* label, int32_t& height);

// Writes the window's left and top under the keys.
void SaveDialogPosition(UDialog* dialog, const char* leftKey, const char* topKey);

// A button with the dialog as listener, registered with the bus and in the child table.
UButton* AddDialogButton(UDialog* dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                         const char* caption);

// An 11 x 11 check box on the theme's background with the dialog as listener, registered like a
// button.
UCheckBox* AddDialogCheckBox(UDialog* dialog, int32_t id, int32_t x, int32_t y, bool checked);

// A disabled label (clicks reach the dialog, which drags itself), registered like a button.
// The font is owned by the label; null keeps the label's own. By default one line, left and
// vertically centred.
ULabel* AddDialogLabel(UDialog* dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char* text, const char* alignment = "left", const char* verticalAlignment = "middle",
                       bool wordWrap = false, CGdiFont* font = nullptr);

// A text field with the dialog as listener on the parent window (the dialog's own or one of
// its pages), limited to `limit` characters, in the edit style (ES_MULTILINE: several lines),
// shown and registered with the bus. The caller enters it in the table it keeps its
// controls in.
UTextView* AddDialogField(UDialog* dialog, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t limit, DWORD style);

// The headline font of the small dialogs.
CGdiFont* MakeHeadlineFont();

// Out of the bus listeners and the dialog's child table.
void RemoveDialogControl(UDialog* dialog, UControl* control);

// RemoveDialogControl for each control (null ones are passed over).
void RemoveDialogControls(UDialog* dialog, std::initializer_list<UControl*> controls);

// For a dialog's destructor: each control out of the bus and the child table, then deleted.
void DeleteDialogControls(UDialog* dialog, std::initializer_list<UControl*> controls);

// After a theme change: the theme's background colour for each control (null ones are passed
// over), then the dialog repaints.
void RecolorDialogControls(UDialog* dialog, std::initializer_list<UControl*> controls);

// The theme's background and the one-pixel frame in the highlight colour.
void PaintDialogFrame(UDialog* dialog, HDC hdc);

// The theme's background, the separator under the headline (at y kHeadlineSeparatorY) and
// the frame.
constexpr int32_t kHeadlineSeparatorY = 63;
void PaintSmallDialogBackground(UDialog* dialog, HDC hdc);

}  // namespace ui
