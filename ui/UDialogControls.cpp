/*
 * Places dialogs on the screen and makes, recolours and removes their controls, with no state of
 * its own beyond the dialog passed in. A dialog calls PlaceDialog first and lays its controls out
 * by the client height it returns, which can be less than it asked for. The Add functions hand out
 * new controls that the dialog has to delete; RemoveDialogControl only undoes their registration,
 * and DeleteDialogControls does both.
 */
#include "ui/UDialogControls.h"

#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "platform/Controls.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialog.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"

#include <algorithm>

namespace ui {

namespace {

// Moves the window into the screen's work area, first making it as low as the area where it is
// higher (the dialogs that can be that high scroll their content). The window's rectangle counts
// its caption, but a window manager may draw a border beyond it (openbox: 5 pixels below, 1
// beside), so the rectangle keeps that much room from the area's lower and side edges.
void KeepInsideWorkArea(UDialog* dialog, HWND hwnd)
{
    constexpr int32_t kOuterBorder = 8;
    RECT work{};
    RECT window{};
    // If either rectangle cannot be read, the window stays where it is.
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) || !GetWindowRect(hwnd, &window))
        return;
    work = RECT{work.left + kOuterBorder, work.top, work.right - kOuterBorder, work.bottom - kOuterBorder};
    if (work.right <= work.left || work.bottom <= work.top)
        return;
    const int32_t workHeight = work.bottom - work.top;
    if (window.bottom - window.top > workHeight) {
        // Takes the excess off the client height, so caption and frame keep their share: a window
        // 900 high with a client height of 870, in an area of 800, gets a client height of 770.
        dialog->SetClientSize(dialog->GetClientWidth(),
                              dialog->GetClientHeight() - (window.bottom - window.top - workHeight));
        // The size has changed, and the clamping below needs the new one.
        GetWindowRect(hwnd, &window);
    }
    const int32_t width = window.right - window.left, height = window.bottom - window.top;
    // std::clamp needs an upper bound that is not below the lower one, which std::max ensures. A
    // window 1300 wide in an area from 8 to 1272 would give -28 as its upper bound; it becomes 8,
    // so a window that is too wide lines up with the left edge.
    const int32_t left = std::clamp<int32_t>(window.left, work.left, std::max<int32_t>(work.left, work.right - width));
    const int32_t top = std::clamp<int32_t>(window.top, work.top, std::max<int32_t>(work.top, work.bottom - height));
    if (left != window.left || top != window.top)
        SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

int32_t PlaceDialog(UDialog* dialog, HWND hwnd, const char* leftKey, const char* topKey, int32_t designWidth,
                    int32_t designHeight, int32_t clientWidth, int32_t clientHeight, int32_t defaultLeft,
                    int32_t defaultTop, int32_t designLeft, int32_t designTop)
{
    const int32_t alpha = ThemeDialogAlpha();
    // An alpha of 0 or less leaves the dialog unlayered. Windows applies alpha only to layered
    // windows, hence the order of the two calls.
    if (alpha > 0) {
        dialog->SetLayered(true);
        dialog->SetAlpha(alpha);
    }
    CPrefsStore* prefs = dialog->GetPrefs();
    // The saved place is used as it was stored, even if it is off the screen; KeepInsideWorkArea
    // corrects it below.
    const int32_t left = prefs ? prefs->GetInt(leftKey, defaultLeft) : defaultLeft;
    const int32_t top = prefs ? prefs->GetInt(topKey, defaultTop) : defaultTop;
    dialog->SetLayoutRect(designLeft, designTop, designWidth, designHeight);
    SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog->SetClientSize(clientWidth, clientHeight);
    // Comes last because it needs both the final position and the final size.
    KeepInsideWorkArea(dialog, hwnd);
    // Read back from the dialog, since a low work area may have reduced clientHeight.
    return dialog->GetClientHeight();
}

int32_t PlaceSmallDialog(UDialog* dialog, HWND hwnd, const char* leftKey, const char* topKey)
{
    return PlaceDialog(dialog, hwnd, leftKey, topKey, kSmallDialogDesignWidth, kSmallDialogDesignHeight,
                       kSmallDialogClientWidth, kSmallDialogClientHeight);
}

ULabel* AddSmallDialogMessage(UDialog* dialog, int32_t id, const char* text, int32_t& height)
{
    constexpr int32_t kBoxHeight = 75;   // from 140 to 65 above the dialog's lower edge
    // At the standard client height of 220 the box runs from y 80 to 155. Its top is fixed before
    // any growth, so a long text extends downwards only.
    ULabel* label = AddDialogLabel(dialog, id, 49, height - 140, 314, kBoxHeight, text, "left", "middle", true);
    GrowForWrappedLabel(dialog, label, height);
    return label;
}

// A label 75 high that needs 105 lacks 30: it grows to 105 and a client height of 220 becomes 250.
// The width stays, so the line breaks behind NeededHeight still hold.
int32_t GrowForWrappedLabel(UDialog* dialog, ULabel* label, int32_t& height)
{
    const int32_t lacking = label->NeededHeight() - label->GetHeight();
    if (lacking <= 0)
        return 0;
    label->SetSize(label->GetWidth(), label->GetHeight() + lacking);
    dialog->SetClientSize(dialog->GetClientWidth(), height + lacking);
    KeepInsideWorkArea(dialog, dialog->GetHwnd());
    // Read back because the work area may have made the dialog lower again. `height` can therefore
    // grow by less than the returned value, and callers should place what follows by `height`.
    height = dialog->GetClientHeight();
    return lacking;
}

// Must run while the window still exists, as in the dialogs' OnDestroy. Only the position is kept,
// not the size.
void SaveDialogPosition(UDialog* dialog, const char* leftKey, const char* topKey)
{
    CPrefsStore* prefs = dialog->GetPrefs();
    if (!prefs) return;
    RECT window{};
    GetWindowRect(dialog->GetHwnd(), &window);
    prefs->SetInt(leftKey, window.left, 0);
    prefs->SetInt(topKey, window.top, 0);
}

// The button is shown last, once its caption, colours and listener are set. Without a controller
// it is still made, but it is not on the bus.
UButton* AddDialogButton(UDialog* dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                         const char* caption)
{
    auto* button = new UButton(dialog, id, x, y, width, height, 0);
    button->SetBackgroundColor(ThemeColor(1));
    button->Create();
    button->Subclass(button);
    button->SetListener(dialog);
    button->SetText(caption ? caption : "");
    button->SetTextColor(0xF0F0F0);
    if (g_controler) g_controler->AddListener(button);
    dialog->AddChild(button);
    button->Show();
    return button;
}

UCheckBox* AddDialogCheckBox(UDialog* dialog, int32_t id, int32_t x, int32_t y, bool checked)
{
    auto* box = new UCheckBox(dialog, id, x, y, 11, 11, checked);
    box->SetBackgroundColor(ThemeColor(1));
    box->Create();
    box->Subclass(box);
    box->SetListener(dialog);
    if (g_controler) g_controler->AddListener(box);
    dialog->AddChild(box);
    box->Show();
    return box;
}

ULabel* AddDialogLabel(UDialog* dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                       const char* text, const char* alignment, const char* verticalAlignment, bool wordWrap,
                       CGdiFont* font)
{
    // A label lower than its font's cell would cut the letters' lower parts (headlines).
    if (font && font->GetHeight() > height) height = font->GetHeight();
    // Made with an empty text; the real one is set after font, alignment and wrapping, so it is
    // laid out with these in force.
    auto* label = new ULabel(dialog, id, x, y, width, height, "");
    label->SetFont(font);
    label->SetAlignment(alignment);
    label->SetVerticalAlignment(verticalAlignment);
    if (wordWrap) label->SetWordWrap(true);
    label->SetText(text ? text : "");
    label->SetBackgroundColor(ThemeColor(1));
    label->Subclass(label);
    if (g_controler) g_controler->AddListener(label);
    dialog->AddChild(label);
    label->Show();
    label->Enable(false);
    return label;
}

UTextView* AddDialogField(UDialog* dialog, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t limit, DWORD style)
{
    // The listener is the dialog even where `parent` is another window, so the field's
    // notifications still reach the dialog.
    auto* field =
        new UTextView(dialog->GetInstance(), parent, id, x, y, width, height, 0, true, static_cast<int32_t>(style));
    field->SetListener(dialog);
    field->SetLimit(limit);
    if (style & ES_MULTILINE) field->SetMultiline(true);
    field->Show();
    if (g_controler) g_controler->AddListener(field);
    return field;
}

// Makes a new font on each call. A label owns its font, so two labels must not share one result.
CGdiFont* MakeHeadlineFont() { return new CGdiFont(32, "Arial", false); }

// Null is accepted so that a dialog can list controls it made only under some condition. A control
// may come here twice, first when a button closes the dialog and again from the destructor, so
// both removals have to accept a control that is already out.
void RemoveDialogControl(UDialog* dialog, UControl* control)
{
    if (!control) return;
    if (g_controler) g_controler->RemoveListener(control);
    dialog->RemoveChild(control);
}

void RemoveDialogControls(UDialog* dialog, std::initializer_list<UControl*> controls)
{
    for (UControl* control : controls) RemoveDialogControl(dialog, control);
}

// Unregisters before deleting, so that neither the bus nor the child table is left with a pointer
// to a deleted control. The list holds copies of the pointers: the dialog's own members are not
// cleared and must not be used afterwards.
void DeleteDialogControls(UDialog* dialog, std::initializer_list<UControl*> controls)
{
    for (UControl* control : controls) {
        RemoveDialogControl(dialog, control);
        delete control;
    }
}

void RecolorDialogControls(UDialog* dialog, std::initializer_list<UControl*> controls)
{
    const COLORREF color = ThemeColor(1);
    for (UControl* control : controls)
        if (control) control->SetBackgroundColor(color);
    // The repaint also brings the new theme colours into the background and frame that the dialog
    // paints itself.
    dialog->Invalidate();
}

void PaintDialogFrame(UDialog* dialog, HDC hdc)
{
    const int32_t w = dialog->GetClientWidth();
    const int32_t h = dialog->GetClientHeight();
    dialog->FillRect(hdc, ThemeColor(1), CRectangle(0, 0, w, h));
    dialog->FrameRect(hdc, ThemeHighlightColor(), CRectangle(0, 0, w, h - 1));
}

void PaintSmallDialogBackground(UDialog* dialog, HDC hdc)
{
    const int32_t w = dialog->GetClientWidth();
    const int32_t h = dialog->GetClientHeight();
    // The fill has to come first, as it would cover the separator and the frame.
    dialog->FillRect(hdc, ThemeColor(1), CRectangle(0, 0, w, h));
    dialog->Line(hdc, CIntPair(10, kHeadlineSeparatorY), CIntPair(w - 10, kHeadlineSeparatorY), 0x505050, 1);
    const COLORREF highlight = ThemeHighlightColor();
    // The same colour for both sides of the bevel gives a flat frame.
    dialog->Bevel(hdc, highlight, highlight, CRectangle(0, 0, w, h - 1));
}

}  // namespace ui
